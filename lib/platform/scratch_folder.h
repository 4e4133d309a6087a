// For tests only: a scratch folder of the test's own, made the current folder, and the small file
// helpers the tests of the platform and the modules above it share. Header only.
#ifndef LIB_PLATFORM_SCRATCH_FOLDER_H_
#define LIB_PLATFORM_SCRATCH_FOLDER_H_

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace platform::testing {

// Each test runs in a fresh folder under /tmp, its current folder; the folder and all in it go
// at the end, whatever the test made of its permissions.
class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/platform-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_ = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(old_.c_str()), 0);
    std::string command = "chmod -R u+rwx '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static void Write(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary) << data;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // True when the scratch folder's file system keeps user extended attributes.
  static bool XattrsWork() {
    Write("xattr-probe", "");
    bool ok = setxattr("xattr-probe", "user.probe", "1", 1, 0) == 0;
    unlink("xattr-probe");
    return ok;
  }
  std::string dir_;  // absolute
  std::string old_;
};

}  // namespace platform::testing

#endif  // LIB_PLATFORM_SCRATCH_FOLDER_H_
