#include "lib/platform/spawn.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

constexpr char kBytes[] = "a \"quoted\" $word; and\nmore\0bytes";

TEST(SpawnTest, HandsMemoryFilesOverAndTellsHowTheProgramEnded) {
  const std::string bytes(kBytes, sizeof kBytes - 1);
  platform::MemoryFile in;
  platform::MemoryFile out;
  ASSERT_EQ(in.Create("in"), 0);
  ASSERT_EQ(out.Create("out"), 0);
  ASSERT_EQ(in.Assign(bytes), 0);
  // Each argument is one whole word for the program: a shell would have split or expanded them.
  const platform::ProgramResult copied =
      platform::RunProgram({"cp", platform::MemoryPath(0), platform::MemoryPath(1)}, {&in, &out});
  EXPECT_TRUE(copied.Succeeded()) << copied.error << " " << copied.error_output;
  std::string content;
  ASSERT_EQ(out.ReadAll(&content), 0);
  EXPECT_EQ(content, bytes);
  // Assign replaces the whole content, a longer one before it included.
  ASSERT_EQ(in.Assign("short"), 0);
  ASSERT_EQ(in.ReadAll(&content), 0);
  EXPECT_EQ(content, "short");

  const platform::ProgramResult failed = platform::RunProgram({"ls", "/nonexistent folder; rm -rf /"});
  EXPECT_EQ(failed.error, 0);
  EXPECT_NE(failed.exit_code, 0);
  EXPECT_FALSE(failed.Succeeded());
  EXPECT_NE(failed.error_output.find("/nonexistent folder; rm -rf /"), std::string::npos) << failed.error_output;

  const platform::ProgramResult missing = platform::RunProgram({"no-such-program-of-vitrine"});
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_FALSE(missing.Succeeded());
}

}  // namespace
