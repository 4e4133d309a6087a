/*
 * Checks mask matching on plain strings, and the folder search on real entries made in a scratch
 * folder. The search test creates one entry of each kind, then varies the mask and the attribute
 * set and looks at which names come back.
 */
#include "lib/text/mask.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "lib/platform/scratch_folder.h"

namespace {

class MaskSearchTest : public platform::testing::ScratchFolder {
 protected:
  // The names a search delivers, with their attributes.
  static std::map<std::string, std::uint8_t> Search(const std::string& pattern, std::uint8_t set) {
    // Keyed by name, so the order in which the folder lists its entries does not matter.
    std::map<std::string, std::uint8_t> found;
    platform::FolderSearch search = MaskSearch(pattern, set);
    platform::FolderEntry entry;
    while (search.Next(entry)) found[entry.name] = entry.attributes;
    return found;
  }
};

// "*.*" also takes a name without a dot, while the dot in "*." must really be there. "a*b*c"
// matches "axxbyyc" with "xx" and "yy" for the stars, and fails once the final "c" is missing.
TEST(Names, MaskMatching) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "noext", true},        {"*", "a.b", true},         {"*.zip", "X.ZIP", true},
      {"*.zip", "x.zip.txt", false}, {"?.txt", "a.txt", true},   {"?.txt", "ab.txt", false},
      {"a*b*c", "axxbyyc", true},    {"a*b*c", "axxbyy", false}, {"readme.txt", "README.TXT", true},
      {"*.", "name.", true},         {"", "x", false},           {"*x*", "abxcd", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskMatches(c.mask, c.name), c.matches) << c.mask << " " << c.name;
}

TEST_F(MaskSearchTest, FolderSearchFiltersByKindAndAttributes) {
  WriteFile("plain.txt", "12345");
  WriteFile("Other.ZIP", "");
  WriteFile(".hidden", "");
  ASSERT_EQ(mkdir("folder", 0755), 0);
  // A pipe and a link without a target are neither file nor folder, so they must stay out even
  // when folders are asked for.
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  ASSERT_EQ(symlink("missing-target", "dangling"), 0);
  ASSERT_EQ(symlink("plain.txt", "link.txt"), 0);

  // Without the hidden and folder bits three names remain; the link counts because its target is a
  // file.
  auto files = Search("*.*", kAttrReadOnly | kAttrSystem | kAttrArchive);
  EXPECT_EQ(files.size(), 3u);
  EXPECT_TRUE(files.count("plain.txt") && files.count("Other.ZIP") && files.count("link.txt"));

  auto with_folders = Search("*.*", kAttrReadOnly | kAttrSystem | kAttrFolder | kAttrArchive);
  EXPECT_TRUE(with_folders.count("folder") && with_folders.count(".") && with_folders.count(".."));
  // operator[] would add a missing name with attributes 0, so this mask test fails for an absent
  // folder too.
  EXPECT_EQ(with_folders["folder"] & kAttrFolder, kAttrFolder);
  EXPECT_FALSE(with_folders.count(".hidden"));
  EXPECT_FALSE(with_folders.count("pipe"));
  EXPECT_FALSE(with_folders.count("dangling"));

  // The hidden bit adds to the ordinary files, and folders stay out as their bit is not set.
  auto hidden_too = Search("*", kAttrHidden | kAttrSystem | kAttrReadOnly | kAttrArchive);
  EXPECT_TRUE(hidden_too.count(".hidden"));
  EXPECT_FALSE(hidden_too.count("folder"));

  auto zips = Search("*.zip", kAttrArchive);
  ASSERT_EQ(zips.size(), 1u);
  EXPECT_TRUE(zips.count("Other.ZIP"));

  // Searched while the folder is still empty; "." and ".." do not appear without the folder bit.
  EXPECT_TRUE(Search("folder/*", kAttrArchive).empty());
  WriteFile("folder/inner.zip", "");
  EXPECT_TRUE(Search("FOLDER/*.zip", kAttrArchive).count("inner.zip"));
  EXPECT_TRUE(Search("nowhere/*", kAttrArchive).empty());
}

}  // namespace
