#include "vitrine/check/folder_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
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

// A writer that strikes while the file is read: the read sees the change, and the file is
// CHANGED, with the reason, never CORRUPT.
class WriterDuringRead : public platform::FileSystem {
 public:
  explicit WriterDuringRead(std::string path)
      : path_(std::move(path)), previous_(platform::PutFileSystemInPlace(this)) {}
  ~WriterDuringRead() override { platform::PutFileSystemInPlace(previous_); }
  long Read(int fd, void* buffer, std::size_t n) override {
    if (!written_) {
      written_ = true;
      std::fstream(path_, std::ios::in | std::ios::out | std::ios::binary) << "WRITTEN";
    }
    return FileSystem::Read(fd, buffer, n);
  }

 private:
  std::string path_;
  bool written_ = false;
  platform::FileSystem* previous_;
};

TEST_F(FolderCheckTest, AFileWrittenWhileItIsReadIsChanged) {
  WriteFile("a.bin", "the first content");
  WriteFile("SHA256SUMS", Sha256Line("the first content", "a.bin"));
  int error = 0;
  const platform::Folder folder = platform::Folder::Open(dir_, &error);
  FolderCheck check(1, true);
  check.Plan(folder, "", Exclusions());
  std::vector<CheckResult> results;
  {
    WriterDuringRead writer(dir_ + "/a.bin");
    check.Verify(folder, {}, [&](std::vector<CheckResult> given) { results = std::move(given); });
  }
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, CheckOutcome::kChanged);
  EXPECT_EQ(results[0].reason, "it changed while it was read");
}

}  // namespace
