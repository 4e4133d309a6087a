#include "vitrine/folder_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/platform/faulty_file_system.h"
#include "lib/platform/scratch_folder.h"

namespace {

class FolderCheckTest : public platform::testing::ScratchFolder {};

std::string Sha256Line(const std::string& content, const std::string& name) {
  return DigestText(DigestsOfText(content, DigestSet(DigestAlgorithm::kSHA256)).Of(DigestAlgorithm::kSHA256)).str() +
         "  " + name + "\n";
}

// A read that the disk fails is UNREADABLE with its reason, EIO named; the other files of the
// folder are still checked, and nothing is taken for a mismatch.
TEST_F(FolderCheckTest, AReadErrorIsUnreadableAndNamesEio) {
  std::filesystem::create_directory("pub");
  WriteFile("pub/a.bin", "first file");
  WriteFile("pub/b.bin", "second file");
  WriteFile("pub/SHA256SUMS", Sha256Line("first file", "a.bin") + Sha256Line("second file", "b.bin"));
  int error = 0;
  const platform::Folder top = platform::Folder::Open(dir_, &error);
  const platform::Folder folder = platform::Folder::Open(dir_ + "/pub", &error);
  ASSERT_TRUE(folder.IsOpen());
  FolderCheck check(1, false);
  check.Plan(folder, "pub/", Exclusions());
  EXPECT_EQ(check.FilesToRead(), 2u);
  EXPECT_EQ(check.BytesToRead(), 21u);

  std::vector<CheckResult> results;
  {
    platform::testing::FaultyFileSystem disk;
    disk.FailRead(1, EIO);  // the first file's first read: one thread reads them in order
    check.Verify(top, {}, [&](std::vector<CheckResult> given) { results = std::move(given); });
  }
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].outcome, CheckOutcome::kUnreadable);
  EXPECT_EQ(results[0].path, "pub/a.bin");
  EXPECT_EQ(results[0].actual.size, 0);
  EXPECT_NE(results[0].reason.find("(EIO)"), std::string::npos) << results[0].reason;
  EXPECT_EQ(results[1].outcome, CheckOutcome::kOK);
  EXPECT_EQ(results[1].path, "pub/b.bin");
}

}  // namespace
