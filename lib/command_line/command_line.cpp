#include "lib/command_line/command_line.h"

#include <charconv>
#include <limits>
#include <optional>

#include "lib/file_names/file_names.h"
#include "lib/platform/console.h"
#include "lib/platform/folder.h"
#include "lib/platform/paths.h"
#include "lib/platform/process.h"
#include "lib/startup/startup.h"

namespace {

// The two characters that start an option word.
bool InParamDelimiterSet(char c) { return c == '-' || c == '/'; }

// A parameter that is an option. A "/" word is one only when it cannot be a path: a second "/"
// or an existing entry of the root folder makes it a file argument (/md5, /tmp, /srv/a.zip).
bool IsOptionWord(std::string_view word) {
  if (word.empty()) return false;
  if (word[0] == '-') return true;
  return word[0] == '/' && word.find('/', 1) == std::string_view::npos && !platform::EntryExists(word);
}


// The last line of the hidden reaction: which module answered, and in which revision.
const char kRevisionLine[] = "Command line module, revision 1.0";

std::uint8_t Grown(std::uint8_t counter) {
  // Words added to a full text are cut away, but a count running over must not fall back to 0.
  return counter == std::numeric_limits<std::uint8_t>::max() ? counter : static_cast<std::uint8_t>(counter + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The whole of `text` as a decimal number: blanks and tabs in front, an optional sign, digits,
// optionally "." and digits, optionally an exponent. Anything else is no number at all.
std::optional<double> DecimalNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  text.remove_prefix(i);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::size_t n = 0;
  auto digits = [&] {
    std::size_t start = n;
    while (n < text.size() && IsDigit(text[n])) ++n;
    return n > start;
  };
  if (!digits()) return std::nullopt;
  if (n < text.size() && text[n] == '.') {
    ++n;
    if (!digits()) return std::nullopt;
  }
  if (n < text.size() && (text[n] == 'E' || text[n] == 'e')) {
    ++n;
    if (n < text.size() && (text[n] == '+' || text[n] == '-')) ++n;
    if (!digits()) return std::nullopt;
  }
  if (n != text.size()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + n, value, std::chars_format::general);
  if (error != std::errc() || end != text.data() + n) return std::nullopt;
  return negative ? -value : value;
}

// 0-based position of the separator of an option value: the first "=", else the first ":".
std::size_t ValueSeparator(const Str255& word) {
  std::size_t p = word.Find('=');
  return p != Str255::npos ? p : word.Find(':');
}

}  // namespace

std::vector<Str255> QuotedWords(const Str255& text) {
  std::vector<Str255> words;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || (text[i] == ' ' && !quoted)) {
      words.push_back(text.Sub(start, i - start));
      start = i + 1;
    } else if (text[i] == '"') {
      quoted = !quoted;
    }
  }
  return words;
}

CommandLinePtr CommandLine::Init() {
  std::optional<std::string> environment = platform::GetEnv(FileSplit(ProgramFile()));
  return Init(environment ? Str255(*environment) : Str255(), platform::ProgramArguments());
}

CommandLinePtr CommandLine::Init(const Str255& environment_text, const std::vector<std::string>& parameters) {
  CommandLinePtr self(new CommandLine());
  self->options_ = std::make_unique<Str255>();
  Str255& text = *self->options_;

  // The environment variable carries settings, so only its option words are taken. A word there
  // that is no option is dropped, never taken for a file: a name left in the environment would
  // otherwise be worked on by every run, `describe -get` included. A lone "--" there is an option
  // word that nothing asks about: the environment cannot end the command line's options.
  // The option text holds 255 characters; what it drops beyond them is told, never lost unseen.
  std::size_t wanted = 0;
  for (const Str255& word : QuotedWords(TrimTrailing(environment_text))) {
    if (!IsOptionWord(word.view())) continue;
    text += word;
    text += ' ';
    wanted += word.size() + 1;
  }
  bool options_ended = false;
  for (const std::string& parameter : parameters) {
    if (!options_ended && parameter == "--") {
      options_ended = true;
    } else if (options_ended || !IsOptionWord(parameter)) {
      self->file_arguments_.push_back(parameter);
    } else {
      const std::string_view word = std::string_view(parameter).substr(0, parameter.find_last_not_of(" \t\xFF") + 1);
      text += TrimTrailing(Str255(parameter));
      text += ' ';
      wanted += word.size() + 1;
    }
  }
  text = TrimLeading(TrimTrailing(text));
  if (text.empty()) return self;
  // The blank put in front below takes one more; the last word's blank goes with the trim.
  if (wanted > Str255::kCapacity) {
    platform::ErrorWriteLine(ProgramName() +
                             ": the options are longer than 255 characters; the rest of them is ignored");
  }

  // The blank in front makes every word, the first one included, start after a blank; like every
  // other step it cuts at 255. The last character is never examined: after the trim it cannot be
  // a blank that starts a word.
  text.Insert(0, " ");
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (i > 0 && InParamDelimiterSet(text[i]) && text[i - 1] == ' ') text[i] = '-';
    if (text[i] == '"') {
      std::size_t closing = text.Find('"', i + 1);
      if (closing == Str255::npos) break;
      i = closing;
      continue;
    }
    if (text[i] == ' ') {
      ++self->word_count_;
      char next = text[i + 1];
      if (!InParamDelimiterSet(next) && next != ' ') ++self->string_count_;
    }
  }
  text = TrimLeading(TrimTrailing(text));

  if (self->IsOption("HACKER") || self->IsOption("CRACK")) {
    platform::PlaySound(1000, 3000);
    platform::ConsoleWriteLine(Headline("VELDWORK ruleZ u dudeZ! But not bad 4 ya' :-)").view());
    platform::PlaySound(2000, 3000);
    platform::ConsoleWriteLine("Entering the secret area ...");
    platform::ConsoleWriteLine(kRevisionLine);
    platform::Sleep(5555);
    return nullptr;
  }
  return self;
}

void CommandLine::SetUpper(bool upper) { upper_ = upper; }

bool CommandLine::IsOption(const Str255& what) const {
  Str255 w = UpperText(Join("-", what));
  Str255 t = UpperText(Text());
  bool given = t.Contains(w);
  if (t.Contains(Join(w, "-"))) given = false;
  if (t.Contains(Join(w, "+"))) given = true;
  return given;
}

void CommandLine::Done() {
  options_.reset();
  word_count_ = 0;
  string_count_ = 0;
  file_arguments_.clear();
}

bool CommandLine::IsItem(const Str255& what) const {
  Str255 t = Join(" ", UpperText(Text()));
  return t.Contains(UpperText(Join(" ", what)));
}

void CommandLine::AddOption(const Str255& what) {
  if (IsOption(what)) return;
  Str255 option = upper_ ? UpperText(what) : what;
  options_ = std::make_unique<Str255>(TrimLeading(Join(Text(), " -", option)));
  word_count_ = Grown(word_count_);
}

void CommandLine::AddItem(const Str255& what) {
  Str255 item = upper_ ? UpperText(what) : what;
  options_ = std::make_unique<Str255>(TrimLeading(Join(Text(), " ", item)));
  word_count_ = Grown(word_count_);
  // An empty word has no marker, so it counts as a string.
  if (item.empty() || !InParamDelimiterSet(item[0])) string_count_ = Grown(string_count_);
}

bool CommandLine::HasDrives() const { return !FirstPath().empty(); }

Str255 CommandLine::FirstPath() const {
  Str255 result;
  for (int i = string_count_; i >= 1; --i) {
    Str255 s = ParamString(static_cast<std::uint8_t>(i));
    // The folder names expand to full paths; on a platform without drive letters these never
    // take the drive form, so only a string typed as such is found.
    if (s == "." || s == "..") s = Str255(platform::FullPath(s.view()));
    if (upper_) s = UpperText(s);
    if (s.size() >= 2 && s[1] == ':' && IsLetter(s[0])) {
      result = s;
      if (result.size() == 2) result += '\\';
    }
  }
  return result;
}

Str255 CommandLine::PartStr(std::uint8_t n) const {
  Str255 s = Join(Text(), " ");
  int drops = n == 0 ? 255 : n - 1;
  std::size_t start = 0;
  for (int k = 0; k < drops; ++k) {
    std::size_t blank = s.Find(' ', start);
    // Without a blank left, nothing more is dropped and the word below comes out empty.
    if (blank == Str255::npos) break;
    start = blank + 1;
  }
  std::size_t end = s.Find(' ', start);
  if (end == Str255::npos) return Str255();
  Str255 word = s.Sub(start, end - start);
  return upper_ ? UpperText(word) : word;
}

Str255 CommandLine::ParamString(std::uint8_t n) const {
  if (n == 0) return Str255();
  int counted = 0;
  for (int i = 1; i <= 255; ++i) {
    Str255 word = PartStr(static_cast<std::uint8_t>(i));
    if (word.empty()) return Str255();
    if (InParamDelimiterSet(word[0])) continue;
    if (++counted == n) return word;
  }
  return Str255();
}

double CommandLine::GetValueReal(const Str255& search) const {
  if (!IsOption(search)) return 0;
  Str255 key = UpperText(search);
  Str255 word;
  for (int i = 1; i <= word_count_ + 1 && i <= 255; ++i) {
    Str255 candidate = PartStr(static_cast<std::uint8_t>(i));
    if (UpperText(candidate).Contains(key)) {
      word = candidate;
      break;
    }
  }
  std::size_t p = ValueSeparator(word);
  std::string_view rest = p == Str255::npos ? word.view() : word.view().substr(p + 1);
  return DecimalNumber(rest).value_or(0);
}

std::int32_t CommandLine::GetValue(const Str255& search) const {
  double value = GetValueReal(search);
  // A value beyond the 32-bit range is held at its nearest end instead of overflowing.
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

Str255 CommandLine::GetString(const Str255& search) const {
  if (!IsOption(search)) return Str255();
  Str255 with_colon = UpperText(Join(search, ":"));
  Str255 with_equals = UpperText(Join(search, "="));
  Str255 word;
  for (int i = 1; i <= word_count_ + 1 && i <= 255; ++i) {
    Str255 candidate = PartStr(static_cast<std::uint8_t>(i));
    Str255 upper = UpperText(candidate);
    // The key must follow the marker directly: -at=5 carries no value for the key t.
    if (upper.Find(with_colon) == 1 || upper.Find(with_equals) == 1) {
      word = candidate;
      break;
    }
  }
  if (upper_) word = UpperText(word);
  std::size_t p = ValueSeparator(word);
  if (p == Str255::npos || p + 1 <= 2) return Str255();
  return word.Sub(p + 1);
}
