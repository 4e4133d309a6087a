#include "lib/kommando/known_options.h"

#include "lib/platform/console.h"
#include "lib/text/text.h"

namespace {

// The words of the option text, split at the blanks outside quotes as Init counts them, so that a
// quoted value with blanks stays one word with its option.
std::vector<Str255> Words(const Str255& text) {
  std::vector<Str255> words;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || (text[i] == ' ' && !quoted)) {
      if (i > start) words.push_back(text.Sub(start, i - start));
      start = i + 1;
    } else if (text[i] == '"') {
      quoted = !quoted;
    }
  }
  return words;
}

bool Covered(const Str255& word, std::span<const std::string_view> known) {
  const Str255 upper_word = UpperText(word);
  for (std::string_view what : known) {
    if (upper_word.Contains(UpperText(Join("-", what)).view())) return true;
  }
  return false;
}

}  // namespace

InfoRequest InfoRequestOf(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    const Str255 upper = UpperText(Str255(argument));
    if (upper == "--VERSION") return InfoRequest::kVersion;
    if (upper == "--HELP") return InfoRequest::kHelp;
  }
  return InfoRequest::kNone;
}

std::vector<std::string> UnknownOptionLines(const TKommandoZeile& kommando, std::string_view program,
                                            std::span<const std::string_view> known, bool takes_files) {
  std::vector<std::string> lines;
  if (!kommando.Params) return lines;
  // Init stores every option word with "-" in front; the other words are pieces of a value.
  for (const Str255& word : Words(*kommando.Params)) {
    if (word[0] != '-' || Covered(word, known)) continue;
    lines.push_back(std::string(program) + ": unknown option " + word.str() + " (ignored)");
  }
  if (!takes_files) {
    for (const std::string& name : kommando.FileArguments) {
      lines.push_back(std::string(program) + ": unexpected argument " + name + " (ignored)");
    }
  }
  return lines;
}

void TellUnknownOptions(const TKommandoZeile& kommando, std::string_view program,
                        std::span<const std::string_view> known, bool takes_files) {
  for (const std::string& line : UnknownOptionLines(kommando, program, known, takes_files)) {
    platform::ErrorWriteLine(line);
  }
}
