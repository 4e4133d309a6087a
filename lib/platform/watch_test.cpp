/*
 * Runs the folder watch and the stop signals against the real kernel: each test changes a folder
 * on disk or signals its own process, then checks what Wait hands back. Add puts a folder under
 * watch, and Collect gathers the records a change sets off. FolderWatch::Open has to come before
 * Add, which needs the inotify descriptor that Open makes. Every wait also takes the fixture's
 * StopSignals, whose request, once made, ends each later wait of that test.
 */
#include "lib/platform/watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lib/platform/scratch_folder.h"

namespace {

using platform::FolderChange;
using platform::FolderWatch;

class Watch : public platform::testing::ScratchFolder {
 protected:
  // The changes that come within a second, after the first of them.
  std::vector<FolderChange> Collect() {
    std::vector<FolderChange> changes;
    if (watch_.Wait(1000, stop_, &changes) != FolderWatch::Woken::kChanges) return changes;
    // Wait appends to the list. One change can set off several records that need not come in one
    // read, so the loop reads on until 100 ms pass without any.
    while (watch_.Wait(100, stop_, &changes) == FolderWatch::Woken::kChanges) {
    }
    return changes;
  }
  int Add(const std::string& path) {
    int error = 0;
    const platform::Folder folder = platform::Folder::Open(path, &error);
    EXPECT_TRUE(folder.IsOpen()) << path;
    // The watch outlasts the local folder object: inotify ties it to the folder on disk, not to
    // the descriptor it was added through.
    const int id = watch_.Add(folder, &error);
    EXPECT_GE(id, 0) << platform::ErrorText(error);
    return id;
  }
  platform::StopSignals stop_;
  FolderWatch watch_;
};

// Each way a folder's listing can change is reported under the entry's name, kind told.
TEST_F(Watch, EveryKindOfChangeNamesItsEntry) {
  ASSERT_EQ(mkdir("site", 0755), 0);
  ASSERT_EQ(mkdir("elsewhere", 0755), 0);
  WriteFile("elsewhere/moved-in.txt", "x");
  WriteFile("site/old.txt", "x");
  WriteFile("site/leaving.txt", "x");
  WriteFile("site/attributes.txt", "x");
  ASSERT_EQ(watch_.Open(), 0);
  const int site = Add("site");
  struct Case {
    const char* what;
    std::function<void()> action;
    std::string name;
    bool folder;
  };
  // The order counts: "sub" is made by the second case and removed by the last.
  const std::vector<Case> cases = {
      {"written and closed", [] { WriteFile("site/new.txt", "data"); }, "new.txt", false},
      {"folder made", [] { ASSERT_EQ(mkdir("site/sub", 0755), 0); }, "sub", true},
      {"moved in", [] { ASSERT_EQ(rename("elsewhere/moved-in.txt", "site/in.txt"), 0); }, "in.txt", false},
      {"moved out", [] { ASSERT_EQ(rename("site/leaving.txt", "elsewhere/out.txt"), 0); }, "leaving.txt", false},
      {"deleted", [] { ASSERT_EQ(unlink("site/old.txt"), 0); }, "old.txt", false},
      {"mode", [] { ASSERT_EQ(chmod("site/attributes.txt", 0444), 0); }, "attributes.txt", false},
      {"archive marker", [] { setxattr("site/attributes.txt", "user.DOSATTRIB", "0x20", 4, 0); }, "attributes.txt",
       false},
      {"folder removed", [] { ASSERT_EQ(rmdir("site/sub"), 0); }, "sub", true},
  };
  for (const Case& c : cases) {
    c.action();
    const std::vector<FolderChange> changes = Collect();
    ASSERT_FALSE(changes.empty()) << c.what;
    // A new file gives a record for its creation and one for its closing after writing, so the
    // checks go over every record and expect no fixed number.
    for (const FolderChange& change : changes) {
      EXPECT_EQ(change.watch, site) << c.what;
      EXPECT_EQ(change.name, c.name) << c.what;
      EXPECT_EQ(change.folder, c.folder) << c.what;
      EXPECT_FALSE(change.gone) << c.what;
    }
  }
}

// The watch is of the folder held, not of its path; a folder that goes says so.
TEST_F(Watch, FollowsTheFolderAndTellsWhenItGoes) {
  ASSERT_EQ(mkdir("site", 0755), 0);
  ASSERT_EQ(watch_.Open(), 0);
  const int site = Add("site");
  ASSERT_EQ(rename("site", "renamed"), 0);
  WriteFile("renamed/a.txt", "a");
  std::vector<FolderChange> changes = Collect();
  ASSERT_GE(changes.size(), 2u);
  EXPECT_TRUE(changes[0].moved);
  EXPECT_EQ(changes[0].watch, site);
  EXPECT_EQ(changes[1].name, "a.txt");
  EXPECT_FALSE(changes[1].moved || changes[1].gone);
  ASSERT_EQ(unlink("renamed/a.txt"), 0);
  ASSERT_EQ(rmdir("renamed"), 0);
  changes = Collect();
  ASSERT_FALSE(changes.empty());
  // The removal ends in two records, the folder's own deletion and the kernel's notice that the
  // watch is dropped. ReadChanges marks both as gone.
  EXPECT_TRUE(changes.back().gone);
  EXPECT_EQ(changes.back().watch, site);
}

// Nothing comes while nothing changes; a stop signal wakes the wait instead of ending the process,
// and stays requested.
TEST_F(Watch, WaitsUntilTimeoutOrStop) {
  ASSERT_EQ(watch_.Open(), 0);
  Add(".");
  std::vector<FolderChange> changes;
  EXPECT_EQ(watch_.Wait(50, stop_, &changes), FolderWatch::Woken::kTimeout);
  EXPECT_TRUE(changes.empty());
  EXPECT_FALSE(stop_.Requested());
  ASSERT_EQ(kill(getpid(), SIGHUP), 0);
  // The listener may note the signal before or after this call begins: Wait checks the request
  // first and also polls the wake descriptor, so it stops either way.
  EXPECT_EQ(watch_.Wait(5000, stop_, &changes), FolderWatch::Woken::kStopped);
  EXPECT_TRUE(stop_.Requested());
  EXPECT_EQ(stop_.Signal(), SIGHUP);
  WriteFile("late.txt", "x");
  // A record for late.txt is waiting, yet the request is checked before the poll, so even a wait
  // without limit returns at once.
  EXPECT_EQ(watch_.Wait(-1, stop_, &changes), FolderWatch::Woken::kStopped);
}

}  // namespace
