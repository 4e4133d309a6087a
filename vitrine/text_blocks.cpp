#include "vitrine/text_blocks.h"

#include "lib/support/support.h"

namespace {

constexpr std::string_view kIncludePrefix = "INCLUDE=";
// Include files are small text files; their lines are read through a buffer of this size.
constexpr std::size_t kIncludeBufferSize = 4096;
// Editors that save UTF-8 may put this before the first line; it is no text of the line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

IncludeProblem ReadIncludeFile(const platform::Folder& folder, const Str255& name, TextBlock* block) {
  // A name with "?" or "*" names no file.
  if (name.Find('?') != Str255::npos || name.Find('*') != Str255::npos || !folder.Exists(name.view())) {
    return IncludeProblem::kNotFound;
  }
  int error = 0;
  platform::File file = folder.OpenRead(name.view(), nullptr, &error);
  if (!file.IsOpen()) return IncludeProblem::kNotOpened;
  LineReader reader(file, kIncludeBufferSize);
  char line[Str255::kCapacity];
  std::size_t length = 0;
  bool first = true;
  while (reader.ReadLine(line, sizeof(line), &length, &error) == LineReader::Result::kLine) {
    std::string_view text(line, length);
    if (first && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    first = false;
    if (text.empty()) continue;
    block->push_back(TextLine{TextLine::Source::kIncluded, std::string(text)});
  }
  file.Close();
  return IncludeProblem::kNone;
}

}  // namespace

TextBlockResult ReadTextBlock(const TextBlockValues& values, const platform::Folder& folder) {
  TextBlockResult result;
  for (const Str255& configured : values) {
    Str255 value = TrimLeading(configured);
    if (UpperText(value).StartsWith(kIncludePrefix)) {
      Str255 name = value.Sub(value.Find('=') + 1);
      result.problem = ReadIncludeFile(folder, name, &result.block);
      if (result.problem != IncludeProblem::kNone) {
        result.file = name.str();
        return result;
      }
    } else if (!value.empty()) {
      result.block.push_back(TextLine{TextLine::Source::kValue, value.str()});
    }
  }
  return result;
}
