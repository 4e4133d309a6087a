#include "lib/platform/replace.h"
#include "lib/platform/faulty_file_system.h"
#include "lib/platform/folder.h"
#include "lib/platform/scratch_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::testing::FaultyFileSystem;
using Calls = std::vector<std::string>;

class ReplaceTest : public platform::testing::ScratchFolder {
 protected:
  // Every name of the folder, hidden ones included.
  static std::set<std::string> Names() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.insert(entry.path().filename());
    return names;
  }
};

// Each test runs with unnamed temporary files and with the named fallback of file systems that
// have none.
struct Kind {
  const char* name;
  bool unnamed;
};
constexpr Kind kKinds[] = {{"unnamed", true}, {"named fallback", false}};

// A file that only saves work (WithoutSync) is put in place whole all the same, without the syncs.
TEST_F(ReplaceTest, DataReachesTheDiskBeforeTheRenameAndTheNewNameAfterIt) {
  struct Durability {
    bool synced;
    Calls calls;
  };
  const Durability durabilities[] = {{true, {"write", "sync", "rename to page.html", "sync folder"}},
                                     {false, {"write", "rename to page.html"}}};
  for (const Kind& kind : kKinds) {
    for (const Durability& durability : durabilities) {
      SCOPED_TRACE(std::string(kind.name) + (durability.synced ? ", synced" : ", without sync"));
      WriteFile("page.html", "old");
      FaultyFileSystem faults;
      if (!kind.unnamed) faults.RefuseUnnamedFiles();
      platform::ReplacementFile replacement;
      if (!durability.synced) replacement.WithoutSync();
      ASSERT_EQ(replacement.Open("page.html"), 0);
      // The fallback is named from the start; the unnamed file gets its name at Commit.
      EXPECT_EQ(Names().size(), kind.unnamed ? 1u : 2u);
      ASSERT_EQ(replacement.Write("new"), 0);
      ASSERT_EQ(replacement.Commit(), 0);
      EXPECT_EQ(faults.Calls(), durability.calls);
      EXPECT_EQ(ReadFile("page.html"), "new");
      EXPECT_EQ(Names(), std::set<std::string>{"page.html"});
    }
  }
}

// Replacements made durable together: each one's data is on disk before its rename, as alone, and
// the renames of all of them by one sync of their file system when the thread's DurableTogether
// ends; a replacement of a file that only saves work is synced by none. One that comes after, or
// on a thread without one, is alone.
TEST_F(ReplaceTest, ReplacementsMadeDurableTogetherShareOneSyncOfTheirFileSystem) {
  std::filesystem::create_directories("a/b");
  const std::vector<std::string> pages = {"page.html", "a/page.html", "a/b/page.html"};
  for (const std::string& page : pages) WriteFile(page, "old");
  const auto replace = [](const std::string& page, const std::string& content) {
    platform::ReplacementFile replacement;
    ASSERT_EQ(replacement.Open(page), 0);
    ASSERT_EQ(replacement.Write(content), 0);
    ASSERT_EQ(replacement.Commit(), 0);
  };
  FaultyFileSystem faults;
  {
    const platform::DurableTogether together;
    const platform::DurableTogether nested;  // changes nothing
    for (const std::string& page : pages) replace(page, "new " + page);
    platform::ReplacementFile cache;
    cache.WithoutSync();
    ASSERT_EQ(cache.Open("cache"), 0);
    ASSERT_EQ(cache.Write("saved"), 0);
    ASSERT_EQ(cache.Commit(), 0);
    Calls calls = faults.Calls();
    EXPECT_EQ(calls, (Calls{"write", "sync", "rename to page.html", "write", "sync", "rename to page.html", "write",
                            "sync", "rename to page.html", "write", "rename to cache"}));
    std::thread([&] { replace("a/page.html", "elsewhere"); }).join();
    calls = faults.Calls();
    EXPECT_EQ(calls.back(), "sync folder");
  }
  Calls calls = faults.Calls();
  EXPECT_EQ(calls.back(), "sync file system");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "sync file system"), 1);
  EXPECT_EQ(ReadFile("page.html"), "new page.html");
  EXPECT_EQ(ReadFile("a/b/page.html"), "new a/b/page.html");
  replace("page.html", "alone");
  calls = faults.Calls();
  EXPECT_EQ(calls.back(), "sync folder");
}

TEST_F(ReplaceTest, ContentWithAFailedWriteIsNeverPutInPlace) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    WriteFile("page.html", "old");
    FaultyFileSystem faults;
    if (!kind.unnamed) faults.RefuseUnnamedFiles();
    faults.FailWrite(2, ENOSPC);
    platform::ReplacementFile replacement;
    ASSERT_EQ(replacement.Open("page.html"), 0);
    EXPECT_EQ(replacement.Write("first "), 0);
    EXPECT_EQ(replacement.Write("second "), ENOSPC);
    EXPECT_EQ(replacement.Write("third"), 0);  // room again, but "second " is missing
    EXPECT_EQ(replacement.Commit(), ENOSPC);
    EXPECT_EQ(faults.Calls(), (Calls{"write", "write", "write"}));
    EXPECT_EQ(ReadFile("page.html"), "old");
    EXPECT_EQ(Names(), std::set<std::string>{"page.html"});
    // The failure belonged to the abandoned content; a new one starts clean.
    ASSERT_EQ(replacement.Open("page.html"), 0);
    ASSERT_EQ(replacement.Write("fresh"), 0);
    EXPECT_EQ(replacement.Commit(), 0);
    EXPECT_EQ(ReadFile("page.html"), "fresh");
  }
}

// With KeepEqualOld, a content equal to the old file leaves the old file itself in place, its inode and time too,
// and no new file is ever written; one that differs anywhere, in a byte or in its length, also after pieces
// that were equal, replaces it whole.
TEST_F(ReplaceTest, OnlyAChangedContentReplacesTheOldFile) {
  struct Case {
    std::vector<std::string> writes;
    bool replaced;
  };
  const Case cases[] = {
      {{"old ", "content"}, false}, {{"old content"}, false}, {{"old conten"}, true},
      {{"old content", "!"}, true}, {{"old Content"}, true},  {{}, true},
      {{"old ", "Content"}, true},  {{"old ", "con"}, true},  {{"old ", "content", "", "!"}, true},
  };
  for (const Kind& kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + std::to_string(c.writes.size()) + " writes");
      WriteFile("page.html", "old content");
      std::filesystem::last_write_time("page.html",
                                       std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
      const auto before_time = std::filesystem::last_write_time("page.html");
      int error = 0;
      platform::FileIdentity before;
      ASSERT_EQ(platform::Folder::OpenCurrent(&error).Identify("page.html", &before), 0);
      FaultyFileSystem faults;
      if (!kind.unnamed) faults.RefuseUnnamedFiles();
      platform::ReplacementFile replacement;
      replacement.KeepEqualOld();
      ASSERT_EQ(replacement.Open("page.html"), 0);
      std::string all;
      for (const std::string& piece : c.writes) {
        ASSERT_EQ(replacement.Write(piece), 0);
        all += piece;
      }
      ASSERT_EQ(replacement.Commit(), 0);
      EXPECT_EQ(ReadFile("page.html"), c.replaced ? all : "old content");
      if (!c.replaced) {
        EXPECT_EQ(faults.Calls(), Calls{});
      }
      platform::FileIdentity after;
      ASSERT_EQ(platform::Folder::OpenCurrent(&error).Identify("page.html", &after), 0);
      EXPECT_EQ(after.inode != before.inode, c.replaced);
      EXPECT_EQ(std::filesystem::last_write_time("page.html") != before_time, c.replaced);
      EXPECT_EQ(Names(), std::set<std::string>{"page.html"});
    }
  }
}

TEST_F(ReplaceTest, AbandonedFallbackLeavesNoTemporaryFile) {
  WriteFile("page.html", "old");
  FaultyFileSystem faults;
  faults.RefuseUnnamedFiles();
  {
    platform::ReplacementFile dropped;
    ASSERT_EQ(dropped.Open("page.html"), 0);
    ASSERT_EQ(dropped.Write("half"), 0);
  }
  EXPECT_EQ(Names(), std::set<std::string>{"page.html"});
  platform::ReplacementFile abandoned;
  ASSERT_EQ(abandoned.Open("new.txt"), 0);
  ASSERT_EQ(abandoned.Write("half"), 0);
  abandoned.Abandon();
  EXPECT_EQ(Names(), std::set<std::string>{"page.html"});
  EXPECT_EQ(ReadFile("page.html"), "old");
  EXPECT_EQ(faults.Calls(), (Calls{"write", "write"}));
}

// Only what is provably left by a killed run goes: a file under a hidden name of the target, the
// runner's, with one link, that no writer holds locked.
TEST_F(ReplaceTest, RemovesOnlyWhatKilledRunsLeft) {
  struct Case {
    const char* name;
    const char* what;
    bool removed;
  };
  const Case cases[] = {
      {".page.html.vitrine-Ab3xY9", "left", true},
      {".page.html.vitrine-Zz0000", "locked", false},
      {".page.html.vitrine-Ab3xY8", "linked twice", false},
      {".page.html.vitrine-Ab3xY7", "made without permissions just now", false},
      {".page.html.vitrine-Ab3xY6", "symbolic link", false},
      {".page.html.vitrine-Ab3xY5", "folder", false},
      {".page.html.vitrine-Ab3xY4", "another user's", false},
      {".page.html.vitrine-Ab3xY", "left", false},
      {".page.html.vitrine-Ab3xY45", "left", false},
      {".page.html.vitrine-Ab3x-4", "left", false},
      {"page.html.vitrine-Ab3xY3", "left", false},
      {".page.htm.vitrine-Ab3xY3", "left", false},
      {".index.html.vitrine-Ab3xY3", "left", false},
      // Another tool's file while it writes one in: the same form without our word.
      {".page.html.Ab3xY2", "left", false},
  };
  {
    std::vector<platform::Descriptor> held;
    for (const Case& c : cases) {
      const std::string what = c.what;
      if (what == "symbolic link") {
        ASSERT_EQ(symlink("elsewhere", c.name), 0);
      } else if (what == "folder") {
        ASSERT_EQ(mkdir(c.name, 0700), 0);
      } else {
        WriteFile(c.name, "half");
      }
      if (what == "locked") {
        held.emplace_back(open(c.name, O_RDONLY | O_CLOEXEC));
        ASSERT_EQ(flock(held.back().Get(), LOCK_EX), 0);
      } else if (what == "linked twice") {
        ASSERT_EQ(link(c.name, "second link"), 0);
      } else if (what == "made without permissions just now") {
        ASSERT_EQ(chmod(c.name, 0), 0);
      } else if (what == "another user's" && geteuid() == 0) {
        ASSERT_EQ(chown(c.name, 65534, 65534), 0);
      }
    }
    WriteFile("page.html", "old");
    platform::ReplacementFile replacement;
    ASSERT_EQ(replacement.Open("page.html"), 0);
    ASSERT_EQ(replacement.Write("new"), 0);
    ASSERT_EQ(replacement.Commit(), 0);
    const std::set<std::string> names = Names();
    for (const Case& c : cases) {
      // Only root can give a file to another user; otherwise that one is the runner's too.
      const bool runners_left_file = std::string(c.what) == "another user's" && geteuid() != 0;
      EXPECT_EQ(names.count(c.name) == 0, c.removed || runners_left_file) << c.name << ", " << c.what;
    }
    EXPECT_EQ(ReadFile("page.html"), "new");
  }
}

// A listing of every name just before finds what killed runs left on its way, so that the
// replacement need not read the folder again; what it found is still removed, and only that.
TEST_F(ReplaceTest, WhatKilledRunsLeftIsRemovedAfterAListingToo) {
  WriteFile(".page.html.vitrine-Ab3xY9", "half");
  WriteFile(".page.html.Ab3xY2", "another tool's");
  WriteFile("page.html", "old");
  const platform::Folder here = platform::Folder::OpenCurrent(nullptr);
  const std::vector<std::string> listed = platform::RegularFileNames(here, {});
  EXPECT_EQ(listed.size(), 3u);
  platform::ReplacementFile replacement;
  ASSERT_EQ(replacement.Open(here, "page.html"), 0);
  ASSERT_EQ(replacement.Write("new"), 0);
  ASSERT_EQ(replacement.Commit(), 0);
  EXPECT_EQ(Names(), (std::set<std::string>{".page.html.Ab3xY2", "page.html"}));
}

// A replacement under way keeps its file, named or not, while another one of the same target
// clears what killed runs left: both get in place whole, and nothing is left.
TEST_F(ReplaceTest, AReplacementUnderWayIsNotTakenForALeftover) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    WriteFile("page.html", "old");
    FaultyFileSystem faults;
    if (!kind.unnamed) faults.RefuseUnnamedFiles();
    platform::ReplacementFile first;
    ASSERT_EQ(first.Open("page.html"), 0);
    ASSERT_EQ(first.Write("first"), 0);
    platform::ReplacementFile second;
    ASSERT_EQ(second.Open("page.html"), 0);
    ASSERT_EQ(second.Write("second"), 0);
    ASSERT_EQ(first.Commit(), 0);
    EXPECT_EQ(ReadFile("page.html"), "first");
    ASSERT_EQ(second.Commit(), 0);
    EXPECT_EQ(ReadFile("page.html"), "second");
    EXPECT_EQ(Names(), std::set<std::string>{"page.html"});
  }
}

// The stored attributes are on the new file when it takes the target's name, not set after: a
// reader in between would see the file without them.
TEST_F(ReplaceTest, StoredAttributesComeBeforeTheRename) {
  if (!XattrsWork()) GTEST_SKIP() << "no user extended attributes here";
  // The stored value of the file being renamed, at the moment of the rename.
  class WatchedRenames : public FaultyFileSystem {
   public:
    int Rename(int folder_fd, const char* from, const char* to) override {
      const std::string path = "/proc/self/fd/" + std::to_string(folder_fd) + "/" + from;
      char value[16] = {};
      const ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
      at_rename = n < 0 ? std::string("none") : std::string(value, static_cast<std::size_t>(n));
      return FaultyFileSystem::Rename(folder_fd, from, to);
    }
    std::string at_rename;
  };
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    WriteFile("descript.ion", "old");
    WatchedRenames watched;
    if (!kind.unnamed) watched.RefuseUnnamedFiles();
    platform::ReplacementFile replacement;
    replacement.GiveStoredAttributes(kAttrHidden | kAttrReadOnly);  // read-only is no stored bit
    ASSERT_EQ(replacement.Open("descript.ion"), 0);
    ASSERT_EQ(replacement.Write("new"), 0);
    ASSERT_EQ(replacement.Commit(), 0);
    EXPECT_EQ(watched.at_rename, "0x2");
    EXPECT_EQ(ReadFile("descript.ion"), "new");
    // Without them asked for, none.
    platform::ReplacementFile plain;
    ASSERT_EQ(plain.Open("descript.ion"), 0);
    ASSERT_EQ(plain.Write("newer"), 0);
    ASSERT_EQ(plain.Commit(), 0);
    EXPECT_EQ(watched.at_rename, "none");
  }
}

// The workers of a tree and describe's saver replace files at the same moment, each naming its
// temporary file: every replacement gets in place whole, and none leaves a name behind.
TEST_F(ReplaceTest, ReplacementsOnManyThreadsAtOnce) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    FaultyFileSystem faults;
    if (!kind.unnamed) faults.RefuseUnnamedFiles();
    constexpr int kThreads = 8;
    constexpr int kRounds = 100;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, &failures] {
        const std::string name = "page" + std::to_string(t) + ".html";
        for (int round = 0; round < kRounds; ++round) {
          platform::ReplacementFile replacement;
          replacement.WithoutSync();
          if (replacement.Open(name) != 0 || replacement.Write(std::to_string(round)) != 0 ||
              replacement.Commit() != 0) {
            ++failures[static_cast<std::size_t>(t)];
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
      const std::string name = "page" + std::to_string(t) + ".html";
      EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << name;
      EXPECT_EQ(ReadFile(name), std::to_string(kRounds - 1)) << name;
      expected.insert(name);
    }
    EXPECT_EQ(Names(), expected);
  }
}

}  // namespace
