/*
 * Checks the support routines through their results: fitted and split paths, headline, date and
 * time texts, the configuration search and the deletion of a file. The text tests need no set-up
 * and compare with literal or computed texts. The search tests share a fixture that points
 * szParam0, the current folder and the environment into a scratch tree and afterwards restores
 * szParam0 and the saved variables. The deletion test makes a folder of its own under /tmp.
 */
#include "lib/support/support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "lib/platform/paths.h"
#include "lib/platform/scratch_folder.h"

namespace {

TEST(Support, PathFit) {
  std::string name58(58, 'n');
  EXPECT_EQ(PathFit(Str255(name58), 58), name58);
  // 3 + 50 + 6 = 59 characters, one more than the width, is the shortest text that has to be cut.
  std::string name59 = "abc" + std::string(50, 'm') + "TAIL59";
  Str255 fitted = PathFit(Str255(name59), 58);
  EXPECT_EQ(fitted.size(), 58u);
  // The result is 3 characters, ".." and the last 53, so the tail starts at position 59 - 53 = 6.
  EXPECT_EQ(fitted, "abc.." + name59.substr(59 - 53));
  EXPECT_EQ(PathFit(Str255(std::string(100, 'x')), 7), std::string(100, 'x'));

  // A folder boundary near the start of the tail starts the tail, when the tail is long enough.
  std::string path = std::string(20, 'a') + "/folder/" + std::string(60, 'b');
  std::string tail = path.substr(path.size() - 54);  // the last 58 - 4 characters
  // Makes sure that the sample fits its purpose: its "/" characters lie before the tail, so the
  // last check of this test meets the plain cut without a folder boundary.
  ASSERT_EQ(tail.find('/'), std::string::npos);
  std::string with_slash = std::string(10, 'p') + "/q/" + std::string(50, 'r');  // 63 characters
  // The last 54 characters "p/q/rrr..." hold "/" as their second character: the tail starts there.
  EXPECT_EQ(PathFit(Str255(with_slash), 58), "ppp../q/" + std::string(50, 'r'));
  // A "/" as the very first character of the tail does not count.
  std::string first = std::string(9, 'p') + "/q/" + std::string(51, 'r');
  // The 54-character tail starts with "/", which is passed over; the cut to 53 then drops that "/"
  // and leaves "q/" in front.
  EXPECT_EQ(PathFit(Str255(first), 58), "ppp..q/" + std::string(51, 'r'));
  EXPECT_EQ(PathFit(Str255(path), 58), Str255(path).Sub(0, 3).str() + ".." + path.substr(path.size() - 53));
}

TEST(Support, PathSplitting) {
  // The less plain rows: only the last dot counts, a dot in the folder part does not, "\" and ":"
  // belong to the name, and a path ending in "/" has an empty name.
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
    EXPECT_EQ(FileSplit(Str255(c.path)), c.file) << c.path;
    EXPECT_EQ(ExtSplit(Str255(c.path)), c.ext) << c.path;
    EXPECT_EQ(FileNameSplit(Str255(c.path)), c.name) << c.path;
  }
  EXPECT_EQ(DirSplit(Str255("/a/b/readme.txt")), "/a/b/");
  // A bare name is made a full path first, so its folder is the current one and not an empty text.
  EXPECT_EQ(DirSplit(Str255("x")), platform::CurrentFolder() + "/");
  EXPECT_EQ(DirSplit(Str255("/a/b/")), "/a/b/");
}

TEST(Support, Headline) {
  Str255 line = GuruHeadline(Str255("Options"));
  // The frame takes 7 + 4 characters and the text 7, which leaves 78 - 18 = 60 for the dashes.
  EXPECT_EQ(line, "----=[ Options ]=-" + std::string(60, '-'));
  EXPECT_EQ(line.size(), 78u);
  std::string long_text(80, 'x');
  // 80 + 11 = 91 characters are past 78 already, so no dash is added and nothing is cut.
  EXPECT_EQ(GuruHeadline(Str255(long_text)), "----=[ " + long_text + " ]=-");
}

TEST(Support, DatesAndTimes) {
  platform::LocalTime t;
  t.year = 2006;
  t.month = 1;
  t.day = 9;
  t.hour = 9;
  t.minute = 5;
  t.second = 7;
  EXPECT_EQ(Datum(t), "09.01.2006");
  EXPECT_EQ(Time(t), "09:05:06");  // seconds in steps of two
  t.second = 58;
  EXPECT_EQ(Time(t), "09:05:58");
  // The same moment packed: 26 is 2006 - 1980, and the last 3 stands for 6 seconds.
  PackedDateTime packed = (26u << 25) | (1u << 21) | (9u << 16) | (9u << 11) | (5u << 5) | 3u;
  EXPECT_EQ(Wandle_Datum(packed), "09.01.2006");
  EXPECT_EQ(Wandle_Time(packed), "09:05:06");
  EXPECT_EQ(Minimum(-3, 2), -3);
  EXPECT_EQ(Maximum(-3, 2), 2);
}

// The configuration search in a scratch tree: the current folder, the program's folder, PATH,
// then the second list.
class SearchPaths : public platform::testing::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    for (const char* dir : {"/cwd", "/prog", "/path1", "/path2", "/xdg", "/win"}) {
      ASSERT_EQ(mkdir((dir_ + dir).c_str(), 0755), 0);
    }
    ASSERT_EQ(chdir((dir_ + "/cwd").c_str()), 0);
    old_param0_ = szParam0;
    // DirSplit takes the program's folder from this text; no file named vitrine has to exist in
    // prog.
    szParam0 = Str255(dir_ + "/prog/vitrine");
    Save("PATH");
    Save("XDG_CONFIG_HOME");
    Save("windir");
    // path1 stands without a trailing "/" and path2 with one, so a wrong join would show in the
    // expected paths.
    setenv("PATH", (dir_ + "/path1:" + dir_ + "/path2/").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/xdg").c_str(), 1);
    setenv("windir", (dir_ + "/win").c_str(), 1);
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      // A variable that was unset before the test is removed again, since setting it to an empty
      // text would leave it present in the environment.
      if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }
    szParam0 = old_param0_;
    ScratchFolder::TearDown();
  }
  void Save(const std::string& name) {
    const char* v = getenv(name.c_str());
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  void Put(const std::string& dir) { std::ofstream(dir_ + dir + "/vitrine.ini") << "[vitrine]\r\n"; }
  std::string Found() {
    std::string path;
    // The prefix keeps a miss apart from a hit and still shows the path text, so one comparison
    // checks both the result and the unchanged name.
    return ExistOnPath("vitrine.ini", &path) ? path : "not found: " + path;
  }
  Str255 old_param0_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SearchPaths, FirstHitInOrder) {
  EXPECT_EQ(Found(), "not found: vitrine.ini");
  // Planting goes backwards through the search order, with the earlier files left in place.
  // Between xdg and win the search also tries /etc, so the test relies on no vitrine.ini being
  // there.
  Put("/win");
  EXPECT_EQ(Found(), dir_ + "/win/vitrine.ini");
  Put("/xdg");
  EXPECT_EQ(Found(), dir_ + "/xdg/vitrine.ini");
  Put("/path2");
  EXPECT_EQ(Found(), dir_ + "/path2/vitrine.ini");
  Put("/path1");
  EXPECT_EQ(Found(), dir_ + "/path1/vitrine.ini");
  Put("/prog");
  EXPECT_EQ(Found(), dir_ + "/prog/vitrine.ini");
  Put("/cwd");
  EXPECT_EQ(Found(), dir_ + "/cwd/vitrine.ini");
}

TEST_F(SearchPaths, FoldersAndWildcardsNeverCount) {
  // Folders with the file's name stand in the two places searched first; the hit in path2 shows
  // that they are passed over.
  ASSERT_EQ(mkdir((dir_ + "/cwd/vitrine.ini").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir_ + "/prog/vitrine.ini").c_str(), 0755), 0);
  Put("/path2");
  EXPECT_EQ(Found(), dir_ + "/path2/vitrine.ini");
  std::string path;
  EXPECT_FALSE(ExistOnPath("vitrine.*", &path));
  EXPECT_EQ(path, "vitrine.*");
  EXPECT_FALSE(Exists(Str255("*")));
  EXPECT_TRUE(Exists(Str255("vitrine.ini")));  // a folder is an entry all the same
  // Capitals find the entry made in small letters: the lookup is expected to ignore case.
  EXPECT_TRUE(Exists(Str255("VITRINE.INI")));
  // The leading ":" makes an empty first piece, the current folder, which holds only a folder of
  // that name.
  EXPECT_EQ(SearchList("vitrine.ini", ":" + dir_ + "/path2"), dir_ + "/path2/vitrine.ini");
}

TEST(Support, UnlinkClearsReadOnlyFirst) {
  // A writable array, because mkdtemp puts the name it chose in place of the X characters.
  char pattern[] = "/tmp/support-unlink-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::ofstream(std::string(pattern) + "/locked") << "x";
  const platform::Folder folder = platform::Folder::Open(pattern, nullptr);
  ASSERT_TRUE(folder.SetAttributes("locked", kAttrReadOnly));
  EXPECT_TRUE(Exists(folder, "LOCKED"));
  EXPECT_FALSE(Exists(folder, "lock*"));
  // Another spelling of the name has to reach the same file, both to clear its attributes and to
  // remove it.
  Unlink(folder, "Locked");
  EXPECT_FALSE(Exists(folder, "locked"));
  Unlink(folder, "locked");  // a missing file is no error
  // rmdir takes only an empty folder, so this works because Unlink has removed the one file in it.
  rmdir(pattern);
}

}  // namespace
