// The command line on any environment text and parameters: the option text stays within its 255
// characters, the file arguments are exactly the parameters that are no options, whole and in
// order, and they never change what the option questions answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lib/command_line/command_line.h"
#include "lib/platform/folder.h"
#include "lib/text/text.h"

namespace {

// The hidden reaction ends the process, which would end the fuzzing run with it.
bool HoldsHiddenOption(std::string_view input) {
  std::string upper(input);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return UpperChar(c); });
  return upper.find("HACKER") != std::string::npos || upper.find("CRACK") != std::string::npos;
}

void AskEverything(CommandLine& line) {
  for (std::string_view what : {"md5", "Dir", "Get", "Batch", "?", "h", "log", "n"}) {
    line.IsOption(what);
    line.IsItem(what);
    line.GetValue(what);
    line.GetString(what);
  }
  for (int n = 0; n <= line.WordCount() + 1 && n <= 255; ++n) {
    line.PartStr(static_cast<std::uint8_t>(n));
    line.ParamString(static_cast<std::uint8_t>(n));
  }
  line.FirstPath();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (HoldsHiddenOption(input)) return 0;
  // NUL separates the environment text and the parameters, as it separates them in the process.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t zero = input.find('\0', start);
    pieces.emplace_back(input.substr(start, zero - start));
    if (zero == std::string_view::npos) break;
    start = zero + 1;
  }
  Str255 environment(pieces.front());
  std::vector<std::string> parameters(pieces.begin() + 1, pieces.end());

  CommandLinePtr line = CommandLine::Init(environment, parameters);
  if (!line->OptionText() || line->OptionText()->size() > Str255::kCapacity) std::abort();

  // The file arguments are the parameters that are no options, in order: every one after a lone
  // "--", and before it every one that no marker starts and every "/" word that is a path.
  std::vector<std::string> options_only;
  std::size_t next_file = 0;
  bool ended = false;
  for (const std::string& parameter : parameters) {
    // A "/" word is a path when it holds a second "/" or names an entry.
    bool path = !parameter.empty() && parameter[0] == '/' &&
                (parameter.find('/', 1) != std::string::npos || platform::EntryExists(parameter));
    bool plain = parameter.empty() || (parameter[0] != '-' && parameter[0] != '/') || path;
    bool is_file =
        (plain || ended) && next_file < line->FileArguments().size() && line->FileArguments()[next_file] == parameter;
    if ((plain || ended) && !is_file && !(parameter == "--" && !ended)) std::abort();
    if (parameter == "--" && !ended && !is_file) {
      ended = true;
      options_only.push_back(parameter);
      continue;
    }
    if (is_file) {
      ++next_file;
    } else {
      options_only.push_back(parameter);
    }
  }
  if (next_file != line->FileArguments().size()) std::abort();

  CommandLinePtr without_files = CommandLine::Init(environment, options_only);
  if (without_files->OptionText()->view() != line->OptionText()->view()) std::abort();
  if (without_files->WordCount() != line->WordCount()) std::abort();

  AskEverything(*line);
  line->AddOption("extra");
  line->AddItem("word");
  AskEverything(*line);
  line->Done();
  return 0;
}
