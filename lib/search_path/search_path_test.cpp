/*
 * Checks in which order a configuration file is found, by planting vitrine.ini in folders of a
 * scratch tree and asking ExistOnPath where it is. The search depends on process-wide state: the
 * current folder, the stored program path and the environment. SetUp therefore points these into
 * the tree, and TearDown puts the program path and the saved variables back.
 */
#include "lib/search_path/search_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/file_names/file_names.h"
#include "lib/platform/scratch_folder.h"
#include "lib/startup/startup.h"

namespace {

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
    old_program_ = ProgramFile();
    SetProgramFile(dir_ + "/prog/vitrine");
    Save("PATH");
    Save("XDG_CONFIG_HOME");
    Save("windir");
    // One folder stands without a trailing "/" and one with it, so both ways of joining are
    // covered: path1 gets a "/" added, path2/ does not.
    setenv("PATH", (dir_ + "/path1:" + dir_ + "/path2/").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/xdg").c_str(), 1);
    setenv("windir", (dir_ + "/win").c_str(), 1);
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    SetProgramFile(old_program_);
    ScratchFolder::TearDown();
  }
  void Save(const std::string& name) {
    const char* v = getenv(name.c_str());
    // A variable that was not set is kept as nullopt, apart from an empty one, so that TearDown
    // unsets it again instead of leaving it empty.
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  void Put(const std::string& dir) { std::ofstream(dir_ + dir + "/vitrine.ini") << "[vitrine]\r\n"; }
  std::string Found() {
    std::string path;
    return ExistOnPath("vitrine.ini", &path) ? path : "not found: " + path;
  }
  std::string old_program_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SearchPaths, FirstHitInOrder) {
  EXPECT_EQ(Found(), "not found: vitrine.ini");
  // The files are planted from the last place searched to the first and none is removed, so each
  // new one has to win over those already there.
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
  ASSERT_EQ(mkdir((dir_ + "/cwd/vitrine.ini").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir_ + "/prog/vitrine.ini").c_str(), 0755), 0);
  Put("/path2");
  EXPECT_EQ(Found(), dir_ + "/path2/vitrine.ini");
  std::string path;
  EXPECT_FALSE(ExistOnPath("vitrine.*", &path));
  EXPECT_EQ(path, "vitrine.*");
  EXPECT_FALSE(Exists("*"));
  EXPECT_TRUE(Exists("vitrine.ini"));  // a folder is an entry all the same
  EXPECT_TRUE(Exists("VITRINE.INI"));
  // The empty piece before ":" stands for the current folder, where vitrine.ini is a folder, so
  // the search goes on to path2.
  EXPECT_EQ(SearchList("vitrine.ini", ":" + dir_ + "/path2"), dir_ + "/path2/vitrine.ini");
}

// A program deep in a tree finds the file beside it: its folder is not cut to a bounded text.
TEST_F(SearchPaths, ProgramFolderOfAnyLength) {
  std::string deep = dir_ + "/prog";
  while (deep.size() < 400) {
    deep += "/" + std::string(60, 'f');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  SetProgramFile(deep + "/vitrine");
  std::ofstream(deep + "/vitrine.ini") << "[vitrine]\r\n";
  // A second file later in the order: if the program's folder were cut short, the search would
  // answer with path1.
  Put("/path1");
  EXPECT_EQ(Found(), deep + "/vitrine.ini");
}

}  // namespace
