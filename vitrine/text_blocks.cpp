#include "vitrine/text_blocks.h"

#include "lib/support/support.h"
#include "vitrine/page_text.h"

namespace {

constexpr std::string_view kIncludePrefix = "INCLUDE=";
// Include files are small text files; their lines are read through a buffer of this size.
constexpr std::size_t kIncludeBufferSize = 4096;
// Editors that save UTF-8 may put this before the first line; it is no text of the line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void WriteIncludeFile(ListingRun& run, const Str255& name) {
  if (!Exists(name)) FatalError(run, Join("Include file ", name, " not found!"));
  int error = 0;
  platform::File file = platform::File::OpenRead(name.view(), &error);
  if (!file.IsOpen()) FatalError(run, Join("Can not open include file ", name));
  LineReader reader(file, kIncludeBufferSize);
  char line[Str255::kCapacity];
  std::size_t length = 0;
  bool first = true;
  // A read failure ends the file as far as it could be read.
  while (reader.ReadLine(line, sizeof(line), &length, &error) == LineReader::Result::kLine) {
    std::string_view text(line, length);
    if (first && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    first = false;
    if (text.empty()) continue;
    run.page.Write("  ");
    run.page.WriteLine(PageText(text));
  }
  file.Close();
}

}  // namespace

void WriteConfigLine(ListingRun& run, const Str255& key) {
  Str255 value = TrimLeading(run.configuration->GetItem(key));
  if (UpperText(value).StartsWith(kIncludePrefix)) {
    WriteIncludeFile(run, value.Sub(value.Find('=') + 1));
  } else if (!value.empty()) {
    run.page.Write("\t");
    run.page.WriteLine(PageText(value));
  }
}

void WriteConfigBlock(ListingRun& run, std::string_view prefix) {
  for (std::uint32_t digit = 0; digit < 16; ++digit) WriteConfigLine(run, Join(prefix, HexText(digit, 1)));
}
