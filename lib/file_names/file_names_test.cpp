#include "lib/file_names/file_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/platform/paths.h"

namespace {

TEST(FileNames, PathFit) {
  std::string name58(58, 'n');
  EXPECT_EQ(PathFit(Str255(name58), 58), name58);
  std::string name59 = "abc" + std::string(50, 'm') + "TAIL59";
  Str255 fitted = PathFit(Str255(name59), 58);
  EXPECT_EQ(fitted.size(), 58u);
  EXPECT_EQ(fitted, "abc.." + name59.substr(59 - 53));
  EXPECT_EQ(PathFit(Str255(std::string(100, 'x')), 7), std::string(100, 'x'));

  // A folder boundary near the start of the tail starts the tail, when the tail is long enough.
  std::string path = std::string(20, 'a') + "/folder/" + std::string(60, 'b');
  std::string tail = path.substr(path.size() - 54);  // the last 58 - 4 characters
  ASSERT_EQ(tail.find('/'), std::string::npos);
  std::string with_slash = std::string(10, 'p') + "/q/" + std::string(50, 'r');  // 63 characters
  // The last 54 characters "p/q/rrr..." hold "/" as their second character: the tail starts there.
  EXPECT_EQ(PathFit(Str255(with_slash), 58), "ppp../q/" + std::string(50, 'r'));
  // A "/" as the very first character of the tail does not count.
  std::string first = std::string(9, 'p') + "/q/" + std::string(51, 'r');
  EXPECT_EQ(PathFit(Str255(first), 58), "ppp..q/" + std::string(51, 'r'));
  EXPECT_EQ(PathFit(Str255(path), 58), Str255(path).Sub(0, 3).str() + ".." + path.substr(path.size() - 53));
}

TEST(FileNames, PathSplitting) {
  struct Case {
    const char* path;
    const char* file;
    const char* ext;
    const char* name;
  } cases[] = {
      {"/a/b/readme.txt", "readme", ".txt", "readme.txt"},
      {"archive.tar.gz", "archive.tar", ".gz", "archive.tar.gz"},
      {"dir.d/noext", "noext", "", "noext"},
      {"c:\\x.txt", "c:\\x", ".txt", "c:\\x.txt"},
      {"/usr/bin/vitrine", "vitrine", "", "vitrine"},
      {"folder/", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileSplit(c.path), c.file) << c.path;
    EXPECT_EQ(ExtSplit(c.path), c.ext) << c.path;
    EXPECT_EQ(FileNameSplit(c.path), c.name) << c.path;
  }
  EXPECT_EQ(DirSplit("/a/b/readme.txt"), "/a/b/");
  EXPECT_EQ(DirSplit("x"), platform::CurrentFolder() + "/");
  EXPECT_EQ(DirSplit("/a/b/"), "/a/b/");
  // No bound: a folder deeper than 255 bytes stays whole.
  const std::string deep = "/" + std::string(300, 'd') + "/";
  EXPECT_EQ(DirSplit(deep + "vitrine"), deep);
  EXPECT_EQ(FileSplit(deep + std::string(300, 'n') + ".ini"), std::string(300, 'n'));
}

TEST(FileNames, UnlinkClearsReadOnlyFirst) {
  char pattern[] = "/tmp/support-unlink-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::ofstream(std::string(pattern) + "/locked") << "x";
  const platform::Folder folder = platform::Folder::Open(pattern, nullptr);
  ASSERT_TRUE(folder.SetAttributes("locked", kAttrReadOnly));
  EXPECT_TRUE(Exists(folder, "LOCKED"));
  EXPECT_FALSE(Exists(folder, "lock*"));
  Unlink(folder, "Locked");
  EXPECT_FALSE(Exists(folder, "locked"));
  Unlink(folder, "locked");  // a missing file is no error
  rmdir(pattern);
}

}  // namespace
