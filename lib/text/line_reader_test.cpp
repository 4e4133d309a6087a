/*
 * Writes one file with mixed line ends and collects its lines until ReadLine returns anything but
 * kLine.
 */
#include "lib/text/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/platform/scratch_folder.h"

namespace {

class LineReaderTest : public platform::testing::ScratchFolder {};

TEST_F(LineReaderTest, HandlesBothLineEndsAndLongLines) {
  std::string long_line(300, 'L');
  WriteFile("t", "one\r\ntwo\n\r\n" + long_line + "\r\nend\rx\nlast");
  int error = 0;
  platform::File f = platform::File::OpenRead("t", &error);
  LineReader reader(f, 7);  // a small buffer: lines cross its edge
  std::vector<std::string> lines;
  char line[255];
  std::size_t length = 0;
  while (reader.ReadLine(line, sizeof(line), &length, &error) == LineReader::Result::kLine) {
    lines.emplace_back(line, length);
  }
  // The 300 L's fill the 255-byte array and the rest is skipped, CR included; the CR in end\rx
  // stays because no LF follows it.
  std::vector<std::string> expected = {"one", "two", "", std::string(255, 'L'), "end\rx", "last"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
