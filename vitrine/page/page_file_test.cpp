#include "vitrine/page/page_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "lib/platform/faulty_file_system.h"
#include "lib/platform/scratch_folder.h"

namespace {

using PageFileTest = platform::testing::ScratchFolder;

// A page whose write fails on the way (a full disk) is never put in place: the old page stays,
// and no temporary file is left beside it; with unnamed temporary files and with named ones.
TEST_F(PageFileTest, FailedWriteKeepsTheOldPage) {
  WriteFile("index.html", "old page\r\n");
  for (const bool unnamed : {true, false}) {
    for (const unsigned failing : {1u, 2u}) {
      platform::testing::FaultyFileSystem faults;
      if (!unnamed) faults.RefuseUnnamedFiles();
      PageFile page;
      ASSERT_EQ(page.Create(Here(), "index.html"), 0);
      faults.FailWrite(failing, ENOSPC);
      page.WriteLine(std::string(300000, 'x'));
      page.WriteLine("end");
      EXPECT_EQ(page.Close(), ENOSPC) << unnamed << failing;
      EXPECT_EQ(ReadFile("index.html"), "old page\r\n") << unnamed << failing;
      EXPECT_EQ(Names(), std::set<std::string>{"index.html"}) << unnamed << failing;
    }
  }
}

}  // namespace
