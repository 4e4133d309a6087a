/*
 * Checks that an open folder handle keeps meaning the same folder, whatever happens to the paths
 * leading to it, and how names are looked up through it. The tests build real folders, files and
 * links by relative name, so they depend on the working directory being the scratch folder `dir_`;
 * the ones that change it go back to `dir_` before using relative names again. They then act
 * through the handle and check the outcome by plain path, by system call or through a second
 * handle. The last test compares two ways of listing a folder, a search and a list of names with a
 * look at each.
 */
#include "lib/platform/folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <string>

#include "lib/platform/paths.h"
#include "lib/platform/replace.h"
#include "lib/platform/scratch_folder.h"

namespace {

class FolderHandle : public platform::testing::ScratchFolder {
 protected:
  // The whole content of `name` of `folder`, read through the handle.
  static std::string ReadThrough(const platform::Folder& folder, const std::string& name) {
    int error = 0;
    platform::File file = folder.OpenRead(name, nullptr, &error);
    // A single read fills this, so contents checked through the helper have to fit in 256 bytes.
    char buffer[256];
    long n = file.IsOpen() ? file.Read(buffer, sizeof buffer, &error) : -1;
    // A failure comes back as the error text in angle brackets, so a mismatch in an EXPECT_EQ
    // shows why the read failed instead of an empty string.
    return n < 0 ? "<" + platform::ErrorText(error) + ">" : std::string(buffer, static_cast<std::size_t>(n));
  }
  // Returns 0 or the error of the first step that fails. An early return destroys `out` without a
  // Commit, which the link test relies on to find the old content unchanged.
  static int Replace(const platform::Folder& folder, const std::string& name, const std::string& content) {
    platform::ReplacementFile out;
    if (int error = out.Open(folder, name)) return error;
    if (int error = out.Write(content)) return error;
    return out.Commit();
  }
};

// Once open, the folder is the folder: renaming its parent and putting a link to another folder
// in its place sends nothing elsewhere.
TEST_F(FolderHandle, ParentRenamedAndSwappedForALink) {
  // Two trees of the same shape, each file holding the name of its own top folder, so that a later
  // read tells which tree was touched.
  for (const char* top : {"parent", "other"}) {
    ASSERT_EQ(mkdir(top, 0755), 0);
    ASSERT_EQ(mkdir((std::string(top) + "/site").c_str(), 0755), 0);
    for (const char* name : {"page.html", "old.txt", "gone.txt"}) WriteFile(std::string(top) + "/site/" + name, top);
  }
  int error = 0;
  // Opened before the rename: from here on only the handle leads to the original folder, while the
  // path parent/site ends up in other/site.
  platform::Folder site = platform::Folder::Open("parent/site", &error);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(rename("parent", "moved"), 0);
  ASSERT_EQ(symlink("other", "parent"), 0);

  EXPECT_EQ(Replace(site, "page.html", "new"), 0);
  EXPECT_EQ(site.Remove("gone.txt"), 0);
  EXPECT_EQ(site.Rename("old.txt", "renamed.txt"), 0);
  EXPECT_EQ(ReadThrough(site, "page.html"), "new");
  platform::FolderLock lock;
  EXPECT_EQ(lock.Lock(site), 0);

  EXPECT_EQ(ReadFile("moved/site/page.html"), "new");
  EXPECT_FALSE(platform::EntryExists("moved/site/gone.txt"));
  EXPECT_EQ(ReadFile("moved/site/renamed.txt"), "parent");
  for (const char* name : {"page.html", "old.txt", "gone.txt"})
    EXPECT_EQ(ReadFile(std::string("other/site/") + name), "other");
  EXPECT_FALSE(platform::EntryExists("other/site/renamed.txt"));
  // The path shown is where the folder is now, not the one it was opened by.
  EXPECT_EQ(site.DisplayPath(), dir_ + "/moved/site");
  EXPECT_EQ(site.Name(), "site");
}

// A parent that cannot be searched stops paths, not the handle.
TEST_F(FolderHandle, ParentThatCannotBeSearched) {
  ASSERT_EQ(mkdir("closed", 0755), 0);
  ASSERT_EQ(mkdir("closed/site", 0755), 0);
  WriteFile("closed/site/data", "inside");
  int error = 0;
  platform::Folder site = platform::Folder::Open("closed/site", &error);
  ASSERT_EQ(error, 0);
  // Without search permission on the parent, an ordinary user can no longer reach closed/site by
  // path. Root is not held back by the mode, so a run as root proves less.
  ASSERT_EQ(chmod("closed", 0), 0);
  EXPECT_EQ(ReadThrough(site, "data"), "inside");
  EXPECT_EQ(Replace(site, "data", "changed"), 0);
  EXPECT_EQ(ReadThrough(site, "data"), "changed");
  EXPECT_TRUE(site.Exists("data"));
  // Gives the permission back, without which an ordinary user could not remove what lies inside.
  ASSERT_EQ(chmod("closed", 0755), 0);
}

TEST_F(FolderHandle, DeeperThanPathMax) {
  const std::string part(200, 'd');
  std::string relative;
  // With a PATH_MAX of 4096 the loop runs while the size is at most 5096. Each round adds 201
  // characters, so 25 rounds give 5025 and the 26th ends it at 5226.
  while (relative.size() <= PATH_MAX + 1000) {
    ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
    // Going down a level at a time keeps every call's path short; one mkdir with the whole path
    // would fail with ENAMETOOLONG.
    ASSERT_EQ(chdir(part.c_str()), 0);
    relative += part + "/";
  }
  int error = 0;
  platform::Folder deep = platform::Folder::OpenCurrent(&error);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(chdir(dir_.c_str()), 0);

  EXPECT_EQ(Replace(deep, "descript.ion", "deep\r\n"), 0);
  EXPECT_EQ(ReadThrough(deep, "DESCRIPT.ION"), "deep\r\n");
  platform::FolderLock lock;
  EXPECT_EQ(lock.Lock(deep), 0);
  // The loop leaves a slash at the end of `relative`, which the shown path does not have.
  EXPECT_EQ(deep.DisplayPath(), dir_ + "/" + relative.substr(0, relative.size() - 1));

  // The path itself is too long for one call: it is opened a component at a time.
  platform::Folder again = platform::Folder::Open(relative, &error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(ReadThrough(again, "descript.ion"), "deep\r\n");
  platform::FileIdentity a, b;
  ASSERT_EQ(deep.Identify(&a), 0);
  ASSERT_EQ(again.Identify(&b), 0);
  // Nothing is written to the folder between the two looks, so its size and times cannot make the
  // identities differ.
  EXPECT_EQ(a, b);
}

TEST_F(FolderHandle, NamesAreCaseBlindThroughTheHandle) {
  ASSERT_EQ(mkdir("Pub", 0755), 0);
  ASSERT_EQ(mkdir("Pub/Sub", 0755), 0);
  WriteFile("Pub/DESCRIPT.ION", "old\r\n");
  WriteFile("Pub/Sub/Index.HTML", "page");
  int error = 0;
  platform::Folder pub = platform::Folder::Open("pub", &error);
  ASSERT_EQ(error, 0);

  EXPECT_EQ(pub.Resolve("descript.ion"), "DESCRIPT.ION");
  EXPECT_EQ(pub.Resolve("sub/index.html"), "Sub/Index.HTML");
  // The existing folder part takes its stored spelling, while a last part that does not exist
  // stays as given.
  EXPECT_EQ(pub.Resolve("sub/new.txt"), "Sub/new.txt");
  EXPECT_TRUE(pub.Exists("descript.ion"));
  EXPECT_TRUE(pub.IsRegularFile("SUB/index.html"));
  EXPECT_EQ(pub.Attributes("Descript.Ion"), std::uint8_t{0});
  EXPECT_EQ(ReadThrough(pub, "descript.ion"), "old\r\n");
  EXPECT_TRUE(pub.SameFile("descript.ion", "DESCRIPT.ION"));

  // Writing the lower-case name rewrites the existing file instead of adding a second one.
  EXPECT_EQ(Replace(pub, "descript.ion", "new\r\n"), 0);
  EXPECT_EQ(ReadFile("Pub/DESCRIPT.ION"), "new\r\n");
  EXPECT_FALSE(pub.Exists("x/descript.ion"));
  // access asks the file system directly, without the case-blind lookup, so a second file in lower
  // case would show up here.
  EXPECT_NE(access("Pub/descript.ion", F_OK), 0);

  std::string name;
  platform::Folder sub = pub.OpenParent("SUB/index.html", &name, &error);
  ASSERT_EQ(error, 0);
  // The name comes back as the caller wrote it, not as stored (Index.HTML); the lookups through
  // `sub` have to match it regardless of case.
  EXPECT_EQ(name, "index.html");
  EXPECT_EQ(ReadThrough(sub, name), "page");
  EXPECT_EQ(sub.Name(), "Sub");
  // With no slash in the name, the parent is the folder itself.
  platform::Folder same = pub.OpenParent("descript.ion", &name, &error);
  EXPECT_TRUE(same.SameFile(name, "DESCRIPT.ION"));
  platform::Folder up = sub.OpenFolder("../sub/", &error);
  ASSERT_EQ(error, 0);
  EXPECT_TRUE(up.Exists("INDEX.html"));
  EXPECT_FALSE(pub.OpenFolder("missing", &error).IsOpen());
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(pub.Remove("sub/INDEX.HTML"), 0);
  EXPECT_FALSE(platform::EntryExists("Pub/Sub/Index.HTML"));
}

TEST_F(FolderHandle, ALinkIsNeverWrittenThrough) {
  WriteFile("data", "before");
  ASSERT_EQ(symlink("data", "alias"), 0);
  platform::Folder here = platform::Folder::OpenCurrent(nullptr);
  // The second spelling finds the same link through the case-blind lookup and has to be refused
  // just the same.
  for (const char* link : {"alias", "ALIAS"}) EXPECT_EQ(Replace(here, link, "after"), ELOOP) << link;
  EXPECT_EQ(ReadFile("data"), "before");
  EXPECT_EQ(ReadThrough(here, "alias"), "before");  // reading follows it
}

TEST_F(FolderHandle, ARemovedFolderTellsSo) {
  ASSERT_EQ(mkdir("gone", 0755), 0);
  platform::Folder gone = platform::Folder::Open("gone", nullptr);
  EXPECT_FALSE(gone.Deleted());
  EXPECT_EQ(gone.DisplayPath(), dir_ + "/gone");
  ASSERT_EQ(chdir("gone"), 0);
  // The absolute path is needed because the process now stands inside the folder it removes.
  ASSERT_EQ(rmdir((dir_ + "/gone").c_str()), 0);
  EXPECT_TRUE(gone.Deleted());
  EXPECT_EQ(gone.DisplayPath(), "");
  EXPECT_EQ(platform::CurrentFolder(), "") << "a deleted current folder is not taken for the root";
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  EXPECT_FALSE(platform::Folder::OpenCurrent(nullptr).Deleted());
}

}  // namespace

// A tree walk enters a folder only through the folder's own name, never through a link to one.
TEST_F(FolderHandle, ASubfolderIsOpenedOnlyWhenItIsAFolderItself) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(symlink("sub", "alias"), 0);
  WriteFile("file", "x");
  int error = 0;
  const platform::Folder here = platform::Folder::OpenCurrent(&error);
  struct Case {
    const char* name;
    int error;
  };
  // The link gives ELOOP although it leads to a real folder, and so can be told from a plain file,
  // which gives ENOTDIR.
  for (const Case& c : {Case{"sub", 0}, Case{"alias", ELOOP}, Case{"file", ENOTDIR}, Case{"missing", ENOENT}}) {
    SCOPED_TRACE(c.name);
    const platform::Folder opened = here.OpenSubfolder(c.name, &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(opened.IsOpen(), c.error == 0);
  }
}

// The names alone, then a look at each, find what the search finds: the same entries with the
// same sizes, times and attributes, the kind each name has in the folder's record, and for a
// link the file it leads to.
TEST_F(FolderHandle, NamesAndALookAtEachFindWhatTheSearchFinds) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  WriteFile("plain", "abc");
  WriteFile("locked", "12345");
  ASSERT_EQ(chmod("locked", 0444), 0);
  WriteFile(".hidden", "x");
  ASSERT_EQ(symlink("plain", "to-plain"), 0);
  ASSERT_EQ(symlink("missing", "dangling"), 0);
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  // Not every file system takes extended attributes; without them the two stored files are not
  // made and the checks on them are skipped or hold trivially.
  const bool stored = XattrsWork();
  if (stored) {
    WriteFile("stored-hidden", "x");
    WriteFile("stored-archive", "x");
    // The length counts the characters of the text without its closing zero: 3 here, 4 for the
    // next.
    ASSERT_EQ(setxattr("stored-hidden", "user.DOSATTRIB", "0x2", 3, 0), 0);
    ASSERT_EQ(setxattr("stored-archive", "user.DOSATTRIB", "0x20", 4, 0), 0);
  }
  const platform::Folder here = Here();
  for (const std::uint8_t attribute_set : {std::uint8_t{kAttrReadOnly | kAttrArchive}, std::uint8_t{kAttrFolder}}) {
    SCOPED_TRACE(static_cast<int>(attribute_set));
    std::map<std::string, platform::FolderEntry> searched;
    platform::FolderSearch search(here, {}, attribute_set);
    for (platform::FolderEntry found; search.Next(found);) {
      // The search may report these two, but the list of names leaves them out, so they are
      // dropped before comparing.
      if (found.name != "." && found.name != "..") searched[found.name] = found;
    }
    std::map<std::string, platform::NameKind> kinds;
    ASSERT_TRUE(platform::ListNames(
        here, [&](std::string_view name, platform::NameKind kind) { kinds[std::string(name)] = kind; }));
    std::map<std::string, platform::FolderEntry> looked;
    platform::EntryLooker looker(attribute_set);
    for (const auto& [name, kind] : kinds) {
      platform::FolderEntry entry;
      platform::FileIdentity identity;
      // A name the looker turns down is left out, so `looked` holds just what passes for this
      // attribute set.
      if (!looker.Look(here, name, &entry, &identity)) continue;
      looked[name] = entry;
      platform::FileIdentity expected;
      // Identify by name follows links, so for to-plain both identities have to be those of plain.
      ASSERT_EQ(here.Identify(name, &expected), 0);
      EXPECT_EQ(identity, expected) << name;
    }
    // Equal counts, together with the loop below finding each searched name, prove that both sets
    // of names are the same.
    ASSERT_EQ(looked.size(), searched.size());
    for (const auto& [name, entry] : searched) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(looked.contains(name));
      EXPECT_EQ(looked[name].size, entry.size);
      EXPECT_EQ(looked[name].time, entry.time);
      EXPECT_EQ(looked[name].attributes, entry.attributes);
    }
    EXPECT_FALSE(looked.contains("stored-hidden"));
    if (stored && (attribute_set & kAttrArchive) != 0) {
      EXPECT_EQ(looked["stored-archive"].attributes, kAttrArchive);
    }
    EXPECT_FALSE(kinds.contains("pipe"));
    EXPECT_FALSE(kinds.contains("."));
    if (kinds["plain"] != platform::NameKind::kUnknown) {  // a file system that keeps kinds
      EXPECT_EQ(kinds["plain"], platform::NameKind::kFile);
      EXPECT_EQ(kinds["sub"], platform::NameKind::kFolder);
      // A link stays unknown even where kinds are recorded, since the record does not say what it
      // leads to.
      EXPECT_EQ(kinds["to-plain"], platform::NameKind::kUnknown);
    }
  }
  // A default-made Folder is not open, and listing it has to report failure rather than an empty
  // folder.
  EXPECT_FALSE(platform::ListNames(platform::Folder(), [](std::string_view, platform::NameKind) {}));
}
