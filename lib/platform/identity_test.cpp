/*
 * Checks what a file's identity reveals, which files a folder opens for reading, how a lock
 * behaves when its file is replaced, how missing folders are made and where the cache folder lies.
 * The fixture tests set up files by absolute path with the standard library or system calls, then
 * compare them with what the platform functions report. The cache folder test instead changes two
 * environment variables of the whole process and puts them back at its end.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/platform/file.h"
#include "lib/platform/folder.h"
#include "lib/platform/process.h"
#include "lib/platform/replace.h"
#include "lib/platform/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Paths are spelled out from the scratch folder's own (absolute) path, dir_.
class IdentityTest : public platform::testing::ScratchFolder {
 protected:
  // The temporary stream is closed at the end of the statement, so the data is in the file before
  // the next step looks at it.
  void WriteFile(const std::string& name, const std::string& data) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << data;
  }
};

TEST_F(IdentityTest, FolderOpensRegularFilesOnlyAndNeverBlocks) {
  WriteFile("file", "12345");
  fs::create_directory(dir_ + "/sub");
  // Nobody opens this FIFO for writing, so a blocking open for reading would hang the test here.
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  fs::create_symlink("file", dir_ + "/link");
  // Starts at -1 so that the 0 checked below must have been stored by Open.
  int error = -1;
  platform::Folder folder = platform::Folder::Open(dir_, &error);
  ASSERT_EQ(error, 0);

  struct Case {
    const char* name;
    int error;
  };
  // A link is followed, so it opens as the five-byte file it leads to. The FIFO does open, but is
  // turned down by its type with EINVAL.
  const Case cases[] = {{"file", 0}, {"link", 0}, {"sub", EISDIR}, {"fifo", EINVAL}, {"missing", ENOENT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FileIdentity identity;
    platform::File file = folder.OpenRead(c.name, &identity, &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(file.IsOpen(), c.error == 0);
    if (c.error != 0) continue;
    EXPECT_TRUE(identity.regular);
    EXPECT_EQ(identity.size, 5u);
    // The open file, the name and a fresh look all agree; reads work although the open did
    // not wait for anything.
    platform::FileIdentity again;
    EXPECT_EQ(platform::Identify(file, &again), 0);
    EXPECT_EQ(again, identity);
    EXPECT_EQ(folder.Identify(c.name, &again), 0);
    EXPECT_EQ(again, identity);
    char buffer[16];
    EXPECT_EQ(file.Read(buffer, sizeof buffer, &error), 5);
  }
  platform::FileIdentity identity;
  EXPECT_EQ(folder.Identify("missing", &identity), ENOENT);
}

TEST_F(IdentityTest, IdentityShowsAChangeThatKeepsSizeAndLastWrite) {
  WriteFile("file", "12345");
  int error = 0;
  platform::Folder folder = platform::Folder::Open(dir_, &error);
  platform::FileIdentity before;
  ASSERT_EQ(folder.Identify("file", &before), 0);
  const std::string path = dir_ + "/file";
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The time is one count of nanoseconds: 2 seconds and 5 nanoseconds give 2000000005.
  EXPECT_EQ(before.modified_ns, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec);

  // Lets the clock move past the step of the file system's timestamps; otherwise both change times
  // could be equal.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Opening for both input and output does not truncate, so five bytes overwrite five and the size
  // stays.
  std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "54321";
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  // Puts the last write time back. The call itself moves the change time, which a program cannot
  // set, and that is what gives the edit away.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  platform::FileIdentity after;
  ASSERT_EQ(folder.Identify("file", &after), 0);
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.modified_ns, before.modified_ns);
  EXPECT_GT(after.changed_ns, before.changed_ns);
  EXPECT_NE(after, before);
}

TEST_F(IdentityTest, LockExcludesOthersAndFollowsTheReplacedFile) {
  const std::string path = dir_ + "/cache";
  platform::LockedFile first;
  // The file does not exist yet; taking the lock creates it.
  ASSERT_EQ(first.TryLock(path), 0);
  EXPECT_TRUE(fs::is_regular_file(path));
  platform::LockedFile second;
  // The lock belongs to the open file, not the process, so a second open in the same process is
  // refused too, at once and without waiting.
  EXPECT_EQ(second.TryLock(path), EWOULDBLOCK);
  EXPECT_FALSE(second.IsLocked());

  // A new file renamed over the locked one is a file of its own, free to lock.
  WriteFile("new", "content");
  ASSERT_EQ(std::rename((dir_ + "/new").c_str(), path.c_str()), 0);
  // `first` still holds the old file, which no longer has a name. `second` opens the path anew,
  // gets the renamed file and finds it unlocked.
  ASSERT_EQ(second.TryLock(path), 0);
  std::string content;
  EXPECT_EQ(second.ReadAll(&content), 0);
  EXPECT_EQ(content, "content");
  second.Unlock();
  first.Unlock();
  EXPECT_EQ(second.TryLock(path), 0);
  // No file of the lock's own is left beside the locked one.
  second.Unlock();
  // "new" was renamed to "cache", so one entry is all that should remain.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(IdentityTest, MakeFoldersCreatesMissingParentsPrivately) {
  const std::string path = dir_ + "/a/b/c";
  EXPECT_EQ(platform::MakeFolders(path), 0);
  EXPECT_TRUE(fs::is_directory(path));
  // Folders are made with mode 0700; the umask can only take bits away from that.
  EXPECT_EQ(fs::status(dir_ + "/a/b").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(platform::MakeFolders(path + "/"), 0);
  WriteFile("plain", "");
  // Here mkdir reports that the name exists, which is passed over, and the final check finds no
  // folder. For plain/x below, mkdir itself fails with ENOTDIR.
  EXPECT_EQ(platform::MakeFolders(dir_ + "/plain"), ENOTDIR);
  EXPECT_EQ(platform::MakeFolders(dir_ + "/plain/x"), ENOTDIR);
}

TEST(CacheHome, FollowsTheCacheFolderConvention) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/var/cache/me", "/home/me", "/var/cache/me"},
      {nullptr, "/home/me", "/home/me/.cache"},
      {"relative/cache", "/home/me", "/home/me/.cache"},
      {"", "/home/me", "/home/me/.cache"},
      {nullptr, nullptr, ""},
  };
  const char* old_xdg = std::getenv("XDG_CACHE_HOME");
  const char* old_home = std::getenv("HOME");
  // Copies are needed because setenv and unsetenv may invalidate the text getenv pointed to. The
  // old pointers are later tested only for null.
  const std::string saved_xdg = old_xdg ? old_xdg : "";
  const std::string saved_home = old_home ? old_home : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Null means the variable is unset, which is a case apart from the empty string.
    c.xdg ? setenv("XDG_CACHE_HOME", c.xdg, 1) : unsetenv("XDG_CACHE_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(platform::CacheHome(), c.expected);
  }
  // A variable that was unset before is removed again, not left behind empty.
  old_xdg ? setenv("XDG_CACHE_HOME", saved_xdg.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
  old_home ? setenv("HOME", saved_home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
