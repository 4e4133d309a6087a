/*
 * Runs the platform layer against the real file system, environment and kernel, and cross-checks
 * several results with plain POSIX calls that know nothing of its case folding. The file tests
 * share a fixture that supplies WriteFile, ReadFile and Here, and they use relative names, so they
 * depend on the current folder. Two helpers run a folder search to its end: one returns names with
 * their attributes, the other the set of names a listing sees, which shows that no temporary or
 * lock file appears. Tests that change TZ, an environment variable or the current folder put it
 * back before they end.
 */
#include "lib/platform/file.h"
#include "lib/platform/folder.h"
#include "lib/platform/paths.h"
#include "lib/platform/process.h"
#include "lib/platform/replace.h"
#include "lib/platform/faulty_file_system.h"
#include "lib/platform/scratch_folder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace {

// The names a search of the current folder delivers, with their attributes: every name, or the
// one name given.
std::map<std::string, std::uint8_t> Search(const std::string& only, std::uint8_t set) {
  std::map<std::string, std::uint8_t> found;
  platform::Folder folder = platform::Folder::OpenCurrent(nullptr);
  platform::NameFilter filter;
  // For "*" the filter stays empty, which rejects no name. The lambda holds its own copy of the
  // name and compares it exactly, without folding case.
  if (only != "*") filter = [only](std::string_view name) { return name == only; };
  platform::FolderSearch search(folder, filter, set);
  platform::FolderEntry entry;
  while (search.Next(entry)) found[entry.name] = entry.attributes;
  return found;
}

// TEST_F pastes the fixture's name into the names it generates, so it cannot take a qualified one;
// this gives the fixture a plain name here, which is also the suite name in reports.
class ScratchFolder : public platform::testing::ScratchFolder {};

TEST(Names, Folding) {
  EXPECT_TRUE(platform::SameNameFolded("descript.ion", "DESCRIPT.ION"));
  EXPECT_FALSE(platform::SameNameFolded("a", "ab"));
  // A byte above 127 comes back unchanged. Both sides are cast because char may be signed, and a
  // negative char would never equal the int 0xFC.
  EXPECT_EQ(platform::FoldChar(static_cast<char>(0xFC)), static_cast<char>(0xFC));
}

TEST_F(ScratchFolder, FullPathIsLexical) {
  std::string cwd = platform::CurrentFolder();
  EXPECT_EQ(platform::FullPath("a/./b/../c"), cwd + "/a/c");
  EXPECT_EQ(platform::FullPath("/x//y/../z/"), "/x/z/");
  EXPECT_EQ(platform::FullPath("/.."), "/");
  EXPECT_EQ(platform::FullPath("."), cwd);
  // The parent of /usr is "/", so a version that followed the link would give "/" here instead of
  // the current folder.
  ASSERT_EQ(symlink("/usr", "link"), 0);
  EXPECT_EQ(platform::FullPath("link/.."), cwd);  // no link is resolved
}

TEST_F(ScratchFolder, CaseBlindNamesUseTheExistingEntry) {
  WriteFile("DESCRIPT.ION", "old\r\n");
  ASSERT_EQ(mkdir("Sub", 0755), 0);
  WriteFile("Sub/File.TXT", "inner");

  EXPECT_EQ(platform::ResolveName("descript.ion"), "DESCRIPT.ION");
  EXPECT_EQ(platform::ResolveName("sub/file.txt"), "Sub/File.TXT");
  // The folder part takes the spelling found on disk, while a last part that does not exist keeps
  // the spelling it was given.
  EXPECT_EQ(platform::ResolveName("sub/new.txt"), "Sub/new.txt");
  EXPECT_TRUE(platform::EntryExists("Descript.Ion"));
  EXPECT_TRUE(platform::IsRegularFile("SUB/FILE.TXT"));
  EXPECT_FALSE(platform::IsRegularFile("sub"));

  int error = 0;
  platform::File in = platform::File::OpenRead("descript.ion", &error);
  ASSERT_TRUE(in.IsOpen()) << error;
  char buffer[16];
  // "old\r\n" is 5 bytes, as is "inner" below, so a 16-byte request returns the short count that
  // is there.
  EXPECT_EQ(in.Read(buffer, sizeof(buffer), &error), 5);
  platform::File inner = platform::File::OpenRead("sub/file.txt", &error);
  ASSERT_TRUE(inner.IsOpen()) << error;
  EXPECT_EQ(inner.Read(buffer, sizeof(buffer), &error), 5);

  // Creating the lower-case name rewrites the existing file instead of adding a second one.
  {
    platform::File out = platform::File::Create("descript.ion", &error);
    EXPECT_EQ(out.Write("new\r\n", 5), 0);
    EXPECT_EQ(out.Close(), 0);
  }
  EXPECT_EQ(ReadFile("DESCRIPT.ION"), "new\r\n");
  EXPECT_FALSE(platform::EntryExists("x/descript.ion"));
  // access asks the kernel for this exact spelling, without folding, so -1 proves that no second,
  // lower-case entry was created.
  EXPECT_EQ(access("descript.ion", F_OK), -1);
  EXPECT_EQ(Here().Remove("Descript.ion"), 0);
  EXPECT_FALSE(platform::EntryExists("DESCRIPT.ION"));
}

TEST_F(ScratchFolder, FolderEntryCarriesSizeAndTime) {
  WriteFile("f", "abc");
  struct tm local = {};
  // tm_year counts from 1900 and tm_mon from 0, so this is 9 January 2006, 09:05:07 local time;
  // tm_isdst of -1 leaves the daylight saving question to mktime.
  local.tm_year = 2006 - 1900;
  local.tm_mon = 0;
  local.tm_mday = 9;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 7;
  local.tm_isdst = -1;
  time_t t = mktime(&local);
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "f", times, 0), 0);
  platform::Folder here = platform::Folder::OpenCurrent(nullptr);
  platform::FolderSearch search(
      here, [](std::string_view name) { return name == "f"; }, 0);
  platform::FolderEntry entry;
  ASSERT_TRUE(search.Next(entry));
  EXPECT_EQ(entry.size, 3u);
  // The time is packed as years since 1980, month, day, hour, minute and two-second units: 2006
  // gives 26, and second 7 gives 7 / 2 = 3, so the odd second is lost.
  EXPECT_EQ(entry.time, (26u << 25) | (1u << 21) | (9u << 16) | (9u << 11) | (5u << 5) | 3u);

  // Dates before 1980 are clamped to its first day.
  struct timespec old_times[2] = {{0, 0}, {0, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "f", old_times, 0), 0);
  // The first search has already moved past "f", so the new time needs a new search; the open
  // folder can serve both.
  platform::FolderSearch again(
      here, [](std::string_view name) { return name == "f"; }, 0);
  ASSERT_TRUE(again.Next(entry));
  // Year 0, month 1, day 1 and a zero time of day: midnight on 1 January 1980.
  EXPECT_EQ(entry.time, (1u << 21) | (1u << 16));
}

TEST(UtcOffset, FollowsTheZoneAndItsSummerTime) {
  const char* zone = std::getenv("TZ");
  // The value is copied because setenv may invalidate what getenv returned. After that the pointer
  // is only tested for null, to tell whether TZ was set at all.
  const std::string old_zone = zone ? zone : "";
  // POSIX zone strings count hours west of UTC, so -1 is one hour ahead, 3600 seconds. Summer time
  // adds another hour from the last Sunday of March to the last Sunday of October, which makes
  // July 7200.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  platform::LocalTime winter;
  winter.year = 2026;
  winter.month = 12;
  winter.day = 24;
  platform::LocalTime summer = winter;
  summer.month = 7;
  EXPECT_EQ(platform::UtcOffsetAt(winter), 3600);
  EXPECT_EQ(platform::UtcOffsetAt(summer), 7200);
  // Here the positive 9:30 means behind UTC, hence the negative result, and without a summer rule
  // the July date gets the same offset.
  setenv("TZ", "<-0930>9:30", 1);
  tzset();
  EXPECT_EQ(platform::UtcOffsetAt(summer), -(9 * 3600 + 30 * 60));
  if (zone) {
    setenv("TZ", old_zone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // The C library keeps the zone it last read, so it must be told again after the variable is
  // restored, or later tests in this process could run in the wrong zone.
  tzset();
}

TEST_F(ScratchFolder, SizeOfAFileBeyond32Bits) {
  int error = 0;
  {
    platform::File f = platform::File::Create("big", &error);
    ASSERT_TRUE(f.IsOpen());
  }
  // Growing the file with truncate sets its size without writing 5 GiB. The size needs more than
  // 32 bits: cut to 32 it would read as 1 GiB, 1073741824.
  if (truncate("big", 5LL << 30) != 0) GTEST_SKIP() << "no sparse files here";
  platform::Folder here = platform::Folder::OpenCurrent(nullptr);
  platform::FolderSearch search(
      here, [](std::string_view name) { return name == "big"; }, 0);
  platform::FolderEntry entry;
  ASSERT_TRUE(search.Next(entry));
  EXPECT_EQ(entry.size, 5368709120ull);
}

TEST_F(ScratchFolder, AttributesRoundTrip) {
  WriteFile("f", "x");
  EXPECT_EQ(Here().Attributes("f"), std::uint8_t{0});
  EXPECT_EQ(Here().Attributes("missing"), std::nullopt);

  ASSERT_TRUE(Here().SetAttributes("f", kAttrReadOnly));
  struct stat st;
  ASSERT_EQ(stat("f", &st), 0);
  EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(Here().Attributes("F"), kAttrReadOnly);
  ASSERT_TRUE(Here().SetAttributes("f", 0));
  EXPECT_EQ(Here().Attributes("f"), std::uint8_t{0});

  // The checks above need only the mode bits; those below store attributes in an extended
  // attribute, which not every file system offers.
  if (!XattrsWork()) GTEST_SKIP() << "no user extended attributes on this file system";
  ASSERT_TRUE(Here().SetAttributes("f", kAttrHidden | kAttrArchive));
  EXPECT_EQ(Here().Attributes("f"), kAttrHidden | kAttrArchive);
  char value[16] = {};
  // getxattr adds no terminating zero, so one byte of the zeroed buffer is held back to end the
  // string for the comparison.
  ASSERT_GT(getxattr("f", "user.DOSATTRIB", value, sizeof(value) - 1), 0);
  EXPECT_STREQ(value, "0x22");
  // Bits written by other tools survive our changes.
  ASSERT_EQ(setxattr("f", "user.DOSATTRIB", "0x120", 5, 0), 0);
  EXPECT_EQ(Here().Attributes("f"), kAttrArchive);
  // Of the stored 0x120, the archive bit 0x20 is replaced by the system bit 0x04 and the unknown
  // 0x100 is kept, giving 0x104.
  ASSERT_TRUE(Here().SetAttributes("f", kAttrSystem));
  std::fill(std::begin(value), std::end(value), '\0');
  ASSERT_GT(getxattr("f", "user.DOSATTRIB", value, sizeof(value) - 1), 0);
  EXPECT_STREQ(value, "0x104");
  // Read-only, folder and volume label stored by another tool do not count: the file system says
  // what the entry is.
  ASSERT_EQ(setxattr("f", "user.DOSATTRIB", "0x3d", 4, 0), 0);
  // 0x3d is 0x20 + 0x10 + 0x08 + 0x04 + 0x01; without folder, volume label and read-only, 0x24
  // remains, which is archive and system.
  EXPECT_EQ(Here().Attributes("f"), kAttrSystem | kAttrArchive);
  EXPECT_EQ(Search("f", kAttrSystem | kAttrArchive).size(), 1u);
  // A hidden entry is skipped by a search without the hidden bit.
  ASSERT_TRUE(Here().SetAttributes("f", kAttrHidden));
  EXPECT_TRUE(Search("*", kAttrArchive).empty());
  // A leading dot alone makes an entry hidden, with no attribute stored for it.
  WriteFile(".dot", "");
  EXPECT_EQ(Here().Attributes(".dot"), kAttrHidden);
}

TEST_F(ScratchFolder, OpenReadNeverBlocksAndRefusesNonFiles) {
  // Nothing ever opens this pipe for writing, so an ordinary blocking open for reading would hang
  // the test here.
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  ASSERT_EQ(mkdir("folder", 0755), 0);
  int error = 0;
  EXPECT_FALSE(platform::File::OpenRead("pipe", &error).IsOpen());
  EXPECT_EQ(error, EINVAL);
  EXPECT_FALSE(platform::File::OpenRead("folder", &error).IsOpen());
  EXPECT_EQ(error, EISDIR);
  EXPECT_FALSE(platform::File::OpenRead("missing", &error).IsOpen());
  EXPECT_EQ(error, ENOENT);
}

TEST_F(ScratchFolder, ReadFailureOfTheFaultyFileSystemStrikesTheNthReadOnce) {
  // Five one-byte reads succeed in this test, so six bytes keep the end of the file, where a read
  // returns 0, out of reach.
  WriteFile("f", "abcdef");
  int error = 0;
  platform::File f = platform::File::OpenRead("f", &error);
  char byte;
  {
    platform::testing::FaultyFileSystem faults;
    faults.FailRead(2, EIO);
    EXPECT_EQ(f.Read(&byte, 1, &error), 1);
    EXPECT_EQ(f.Read(&byte, 1, &error), -1);
    EXPECT_EQ(error, EIO);
    EXPECT_EQ(f.Read(&byte, 1, &error), 1);
    EXPECT_EQ(byte, 'b');  // the failed read took nothing
    faults.FailRead(2, EIO);
    // This call cancels the failure armed just before; otherwise the second read of the loop would
    // fail.
    faults.FailRead(0, 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(f.Read(&byte, 1, &error), 1);
    // This failure is still pending when the scope ends, so the read after it succeeds only if the
    // destructor disarms it.
    faults.FailRead(1, EIO);
  }
  // Gone with the object, and the real file system back in place.
  EXPECT_EQ(f.Read(&byte, 1, &error), 1);
}

TEST_F(ScratchFolder, SameFileFollowsLinksAndCase) {
  WriteFile("Data.txt", "same");
  WriteFile("other.txt", "same");
  ASSERT_EQ(symlink("Data.txt", "link"), 0);
  ASSERT_EQ(link("Data.txt", "hard"), 0);
  EXPECT_TRUE(Here().SameFile("data.TXT", "Data.txt"));
  EXPECT_TRUE(Here().SameFile("link", platform::FullPath("Data.txt")));
  EXPECT_TRUE(Here().SameFile("hard", "Data.txt"));
  // The two files have equal contents, so the answer must come from the files' identity and not
  // from comparing bytes.
  EXPECT_FALSE(Here().SameFile("other.txt", "Data.txt"));
  EXPECT_FALSE(Here().SameFile("missing", "missing"));
}

// The folder as a listing sees it, hidden names included.
std::set<std::string> ListedNames() {
  std::set<std::string> names;
  platform::Folder here = platform::Folder::OpenCurrent(nullptr);
  // An empty filter and all these attribute bits let hidden and system entries through too, so a
  // stray temporary file with a dot name would be noticed.
  platform::FolderSearch search(here, platform::NameFilter(),
                                kAttrHidden | kAttrSystem | kAttrArchive | kAttrReadOnly | kAttrFolder);
  platform::FolderEntry entry;
  while (search.Next(entry)) {
    if (entry.name != "." && entry.name != "..") names.insert(entry.name);
  }
  return names;
}

TEST_F(ScratchFolder, ReplacementFileKeepsOldUntilCommitAndShowsNothingMeanwhile) {
  WriteFile("page.html", "old");
  // A mode other than the usual 0644 shows, after Commit, that the new file takes over the mode of
  // the one it replaces.
  ASSERT_EQ(chmod("page.html", 0640), 0);
  platform::ReplacementFile replacement;
  ASSERT_EQ(replacement.Open("PAGE.HTML"), 0);
  ASSERT_EQ(replacement.Write("new content"), 0);
  EXPECT_EQ(ReadFile("page.html"), "old");
  EXPECT_EQ(ListedNames(), std::set<std::string>{"page.html"}) << "the new content has no name before Commit";
  ASSERT_EQ(replacement.Commit(), 0);
  EXPECT_EQ(ReadFile("page.html"), "new content");
  struct stat st;
  ASSERT_EQ(stat("page.html", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  {
    // Leaving the scope without Commit must discard the written half and leave the old file as it
    // was.
    platform::ReplacementFile abandoned;
    ASSERT_EQ(abandoned.Open("page.html"), 0);
    abandoned.Write("half");
  }
  EXPECT_EQ(ReadFile("page.html"), "new content");
  EXPECT_EQ(ListedNames(), std::set<std::string>{"page.html"}) << "no temporary file is left behind";

  platform::ReplacementFile fresh;
  ASSERT_EQ(fresh.Open("new.txt"), 0);
  // Commit without any Write is valid and creates an empty file under the new name.
  ASSERT_EQ(fresh.Commit(), 0);
  EXPECT_EQ(ListedNames(), (std::set<std::string>{"new.txt", "page.html"}));

  platform::ReplacementFile nowhere;
  EXPECT_EQ(nowhere.Open("missing-folder/x"), ENOENT);
  platform::ReplacementFile folder;
  ASSERT_EQ(mkdir("sub", 0755), 0);
  EXPECT_EQ(folder.Open("sub"), EISDIR);
}

TEST_F(ScratchFolder, ReplacementFileNeverWritesThroughALink) {
  ASSERT_EQ(mkdir("real", 0755), 0);
  WriteFile("real/data", "before");
  ASSERT_EQ(symlink("real/data", "alias"), 0);
  ASSERT_EQ(symlink("real/missing", "dangling"), 0);
  for (const char* link : {"alias", "ALIAS", "dangling"}) {
    platform::ReplacementFile through;
    EXPECT_EQ(through.Open(link), ELOOP) << link;
    // After a refused Open the object holds no file, so Write and Commit report EBADF instead of
    // appearing to succeed.
    EXPECT_EQ(through.Write("after"), EBADF);
    EXPECT_EQ(through.Commit(), EBADF);
  }
  struct stat link_stat;
  // lstat looks at the link itself, where stat would follow it; a link replaced by a regular file
  // would show up here.
  ASSERT_EQ(lstat("alias", &link_stat), 0);
  EXPECT_TRUE(S_ISLNK(link_stat.st_mode));
  EXPECT_EQ(ReadFile("real/data"), "before");
  EXPECT_FALSE(platform::EntryExists("real/missing"));
  EXPECT_EQ(platform::ErrorText(ELOOP), "it is a symbolic link");
  EXPECT_EQ(platform::ErrorText(EACCES), "Permission denied");
}

// The second taker waits until the first lets go; a lock leaves nothing on disk.
TEST_F(ScratchFolder, FolderLockExcludesOtherProcesses) {
  ASSERT_EQ(mkdir("site", 0755), 0);
  // The child starts before the lock is taken: one inherited with the parent's descriptor would
  // be the child's own.
  int held[2];
  ASSERT_EQ(pipe(held), 0);
  pid_t child = fork();
  if (child == 0) {
    char byte = 0;
    // The child blocks here until the parent, already holding the lock, sends a byte. Its exit
    // codes tell the outcomes apart: 0 lock obtained, 1 lock refused, 2 no byte received.
    if (read(held[0], &byte, 1) != 1) _exit(2);
    platform::FolderLock second;
    // _exit keeps the child from running the exit handlers and flushing the buffered output it
    // inherited from the test program.
    _exit(second.Lock("site/") == 0 ? 0 : 1);
  }
  platform::FolderLock first;
  ASSERT_EQ(first.Lock("site"), 0);
  EXPECT_TRUE(first.IsLocked());
  ASSERT_EQ(write(held[1], "x", 1), 1);
  close(held[0]);
  close(held[1]);
  // Gives the child time to reach its own Lock call. With WNOHANG, a result of 0 below means that
  // it is still running, hence still waiting.
  usleep(200 * 1000);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the second lock was had while the first was held";
  first.Unlock();
  EXPECT_FALSE(first.IsLocked());
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ListedNames(), std::set<std::string>{"site"});
  ASSERT_EQ(chdir("site"), 0);
  EXPECT_TRUE(ListedNames().empty());
  // An empty name locks the current folder, and an object that has been unlocked can lock again.
  EXPECT_EQ(first.Lock(""), 0);
  ASSERT_EQ(chdir(".."), 0);

  platform::FolderLock missing;
  EXPECT_EQ(missing.Lock("no-such-folder"), ENOENT);
  EXPECT_FALSE(missing.IsLocked());
}

TEST(Process, EnvironmentIsCaseBlind) {
  setenv("VtProbeVariable", "value", 1);
  // This spelling is not in the environment, so it is found by the scan that ignores case; the
  // original spelling below is found by the direct lookup.
  EXPECT_EQ(platform::GetEnv("VTPROBEVARIABLE"), "value");
  EXPECT_EQ(platform::GetEnv("VtProbeVariable"), "value");
  EXPECT_EQ(platform::GetEnv("VT_NOT_SET_ANYWHERE"), std::nullopt);
  unsetenv("VtProbeVariable");
}

TEST(Process, AThreadWithItsOwnDescriptorTable) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "under ThreadSanitizer the threads keep the shared table";
#endif
  // Before the call the thread shares the table: what it had stays open in its copy, and what it
  // opens or closes afterwards is its own.
  const int before = open("/dev/null", O_RDONLY);
  ASSERT_GE(before, 0);
  int result = -1;
  int opened = -1;
  bool before_open_in_thread = false;
  // The immediate join makes the captured references safe to use and ends the thread, and with it
  // its private table, before the checks below.
  std::thread([&] {
    result = platform::UnshareDescriptorTable();
    before_open_in_thread = fcntl(before, F_GETFD) != -1;
    // open takes the lowest free number, so it must come before the close: the other way round it
    // could reuse the number of `before`, and the two checks on the parent's table would
    // contradict each other.
    opened = open("/dev/null", O_RDONLY);
    close(before);
  }).join();
  ASSERT_EQ(result, 0);
  EXPECT_TRUE(before_open_in_thread);
  EXPECT_NE(fcntl(before, F_GETFD), -1) << "closed in the thread's copy only";
  ASSERT_GE(opened, 0);
  ASSERT_NE(opened, before);
  EXPECT_EQ(fcntl(opened, F_GETFD), -1) << "opened in the thread's table alone";
  close(before);
}

TEST(Process, ProgramPathAndArguments) {
  EXPECT_NE(platform::ProgramPath().find("platform_test"), std::string::npos);
  EXPECT_EQ(platform::ProgramPath().front(), '/');
  int major = 0, minor = 0;
  ASSERT_TRUE(platform::OsVersion(&major, &minor));
  // Only the major number is checked, since a minor number of 0 is valid; OsVersion returns true
  // only when both were parsed.
  EXPECT_GT(major, 0);
}

}  // namespace
