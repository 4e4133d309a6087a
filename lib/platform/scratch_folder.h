// For tests only: a scratch folder of the test's own, made the current folder, and the small file
// helpers that the tests of every module share. Header only.
#ifndef LIB_PLATFORM_SCRATCH_FOLDER_H_
#define LIB_PLATFORM_SCRATCH_FOLDER_H_

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "lib/platform/folder.h"

namespace platform::testing {

// Each test runs in a fresh folder under the temporary folder, its current folder meanwhile, as
// the folder a program works on is; the folder and all in it go at the end, whatever the test made
// of its permissions.
class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vitrine-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    old_ = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_.c_str()), 0);
    std::string command = "chmod -R u+rwx '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // The current folder, opened now: the handle a program hands its modules.
  static Folder Here() { return Folder::OpenCurrent(nullptr); }

  static void WriteFile(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << data;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Every name in the current folder, hidden ones included.
  static std::set<std::string> Names() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename());
    return names;
  }
  // True when the scratch folder's file system keeps user extended attributes.
  static bool XattrsWork() {
    WriteFile("xattr-probe", "");
    bool ok = setxattr("xattr-probe", "user.probe", "1", 1, 0) == 0;
    unlink("xattr-probe");
    return ok;
  }

  std::string dir_;  // absolute
  std::string old_;
};

}  // namespace platform::testing

#endif  // LIB_PLATFORM_SCRATCH_FOLDER_H_
