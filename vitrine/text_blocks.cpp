#include "vitrine/text_blocks.h"

#include <vector>

#include "lib/support/support.h"

namespace {

constexpr std::string_view kIncludePrefix = "INCLUDE=";
// Include files are small text files; their lines are read through a buffer of this size.
constexpr std::size_t kIncludeBufferSize = 4096;
// Editors that save UTF-8 may put this before the first line; it is no text of the line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool NamesNoFile(std::string_view name) { return name.find_first_of("?*") != std::string_view::npos; }

void ReadLines(platform::File& file, TextBlock* block) {
  LineReader reader(file, kIncludeBufferSize);
  char line[Str255::kCapacity];
  std::size_t length = 0;
  int error = 0;
  bool first = true;
  while (reader.ReadLine(line, sizeof(line), &length, &error) == LineReader::Result::kLine) {
    std::string_view text(line, length);
    if (first && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    first = false;
    if (text.empty()) continue;
    block->push_back(TextLine{TextLine::Source::kIncluded, std::string(text)});
  }
  file.Close();
}

IncludeProblem ReadIncludeFile(const platform::Folder& folder, const std::string& name, TextBlock* block) {
  if (NamesNoFile(name) || !folder.Exists(name)) return IncludeProblem::kNotFound;
  int error = 0;
  platform::File file = folder.OpenRead(name, nullptr, &error);
  if (!file.IsOpen()) return IncludeProblem::kNotOpened;
  ReadLines(file, block);
  return IncludeProblem::kNone;
}

}  // namespace

TextBlockResult ReadTextBlock(const TextBlockValues& values, const platform::Folder& folder) {
  TextBlockResult result;
  for (std::size_t key = 0; key < values.size(); ++key) {
    const std::string& configured = values[key];
    // Leading blanks as TrimLeading takes them: spaces and the console's non-breaking space.
    std::size_t blanks = 0;
    while (blanks < configured.size() && (configured[blanks] == ' ' || configured[blanks] == '\xFF')) ++blanks;
    const std::string value = configured.substr(blanks);
    if (UpperName(value.substr(0, kIncludePrefix.size())) == kIncludePrefix) {
      const std::string name = value.substr(value.find('=') + 1);
      result.problem = ReadIncludeFile(folder, name, &result.block);
      if (result.problem != IncludeProblem::kNone) {
        result.file = name;
        return result;
      }
    } else if (!value.empty()) {
      result.block.push_back(TextLine{TextLine::Source::kValue, value});
    }
  }
  return result;
}
