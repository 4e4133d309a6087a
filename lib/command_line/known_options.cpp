#include "lib/command_line/known_options.h"

#include "lib/platform/console.h"
#include "lib/platform/paths.h"
#include "lib/text/text.h"

namespace {

// The option words of the option text, as Init counts them (QuotedWords), the empty ones left out.
std::vector<Str255> Words(const Str255& text) {
  std::vector<Str255> words;
  for (Str255& word : QuotedWords(text)) {
    if (word.size() > 0) words.push_back(std::move(word));
  }
  return words;
}

// The options of `known` whose question answers true for `word`, marker in front.
std::vector<std::string_view> Covering(const Str255& word, std::span<const std::string_view> known) {
  std::vector<std::string_view> covering;
  const Str255 upper_word = UpperText(word);
  for (std::string_view what : known) {
    if (what.starts_with('=')) {
      if (upper_word == UpperText(Join("-", what.substr(1)))) covering.push_back(what);
    } else if (upper_word.Contains(UpperText(Join("-", what)).view())) {
      covering.push_back(what);
    }
  }
  return covering;
}

// True when `word` is the option `what` in one of the forms its question is meant for: any letter
// case, a trailing "-" or "+", a value after "=" or ":", and the long form with "--".
bool SaysJust(const Str255& word, std::string_view what) {
  if (what.starts_with('=')) return UpperText(word) == UpperText(Join("-", what.substr(1)));
  std::string typed = UpperText(word).str();
  if (const std::size_t value = typed.find_first_of("=:"); value != std::string::npos) typed.resize(value);
  if (typed.size() > 1 && (typed.back() == '-' || typed.back() == '+')) typed.pop_back();
  if (typed.starts_with("--") && !what.starts_with("-")) typed.erase(0, 1);
  return typed == UpperText(Join("-", what)).str();
}

}  // namespace

bool SaysWholeWord(const CommandLine& command_line, std::string_view what) {
  if (!command_line.OptionText()) return false;
  const Str255 wanted = UpperText(Join("-", what));
  for (const Str255& word : Words(*command_line.OptionText())) {
    if (UpperText(word) == wanted) return true;
  }
  return false;
}

InfoRequest InfoRequestOf(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    // An argument is any length: folded whole, never cut to a bounded text first.
    if (platform::SameNameFolded(argument, "--VERSION")) return InfoRequest::kVersion;
    if (platform::SameNameFolded(argument, "--HELP")) return InfoRequest::kHelp;
  }
  return InfoRequest::kNone;
}

std::vector<std::string> OptionWordLines(const CommandLine& command_line, std::string_view program,
                                         std::span<const std::string_view> known, std::size_t files_taken) {
  std::vector<std::string> lines;
  if (!command_line.OptionText()) return lines;
  // Init stores every option word with "-" in front; the other words are pieces of a value.
  for (const Str255& word : Words(*command_line.OptionText())) {
    if (word[0] != '-') continue;
    const std::vector<std::string_view> covering = Covering(word, known);
    if (covering.empty()) {
      lines.push_back(std::string(program) + ": unknown option " + word.str() + " (ignored)");
      continue;
    }
    bool just = false;
    for (std::string_view what : covering) just = just || SaysJust(word, what);
    if (just) continue;
    std::string line = std::string(program) + ": " + word.str() + " taken as";
    for (std::size_t i = 0; i < covering.size(); ++i) {
      line += (i == 0 ? " -" : " and -") + std::string(covering[i]);
    }
    lines.push_back(line);
  }
  for (std::size_t i = files_taken; i < command_line.FileArguments().size(); ++i) {
    lines.push_back(std::string(program) + ": unexpected argument " + command_line.FileArguments()[i] + " (ignored)");
  }
  return lines;
}

void TellOptionWords(const CommandLine& command_line, std::string_view program, std::span<const std::string_view> known,
                     std::size_t files_taken) {
  for (const std::string& line : OptionWordLines(command_line, program, known, files_taken)) {
    platform::ErrorWriteLine(line);
  }
}
