/*
 * Runs listings over files it writes to disk, and checks the store of earlier looks in memory. The
 * two ListingWork tests list names, start a work over them and take its results from index 0 up,
 * comparing entries and MD5 digests with what was written. They repeat this with several thread
 * counts, since the results must not depend on which thread computed them. The other two fill
 * LookedEntries by hand and read it back, directly or through LookedNames, whose path to an answer
 * depends on the calls before it.
 */
#include "vitrine/listing/listing_work.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lib/concurrency/held_events.h"
#include "lib/md5/md5.h"
#include "lib/platform/scratch_folder.h"

namespace {

using ListingWorkTest = platform::testing::ScratchFolder;
using Held = concurrency::testing::HoldEachItemUntilAwaited;

TEST_F(ListingWorkTest, LooksComeInTheListingsOrderWithTheirDigestsWhateverTheWorkers) {
  ListedNames names;
  for (int i = 0; i < 700; ++i) {
    // 389 and 700 share no factor, so the product modulo 700 meets each number below 700 once: 0,
    // 389, 78 and so on. The names are distinct but in no sorted order, so results that came
    // sorted would fail.
    const std::string name = "f" + std::to_string(i * 389 % 700);
    // Each file holds its own name, so a digest delivered with another file's entry does not
    // match. The temporary stream closes at the end of the statement, which writes the text out
    // before the look.
    std::ofstream(name) << name;
    names.Add(name);
  }
  names.Add("gone");  // listed, then removed before its look
  std::filesystem::create_directory("sub");
  names.Add("sub");
  const platform::Folder folder = Here();
  // Every file but those whose names end in 7 gets its digests.
  const auto wants = [](const platform::FolderEntry& entry, const platform::FileIdentity&) {
    // The folder test is needed for "sub", whose name does not end in 7.
    return (entry.attributes & kAttrFolder) == 0 && !entry.name.ends_with('7');
  };
  struct Case {
    unsigned threads;
    unsigned refuse_from;
    std::size_t workers;
  };
  // One thread means no worker: the taker computes each look itself. Three threads give three
  // workers, one when starts are refused from number 1 on, and none when they are refused from 0,
  // where the taker must do the work after all.
  for (const Case c : {Case{1, ~0u, 0}, Case{3, ~0u, 3}, Case{3, 1, 1}, Case{3, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, refused from " + std::to_string(c.refuse_from));
    Held events(c.refuse_from);
    // Without a cache the digests come from reading the files in each case, not from what an
    // earlier case recorded.
    ListingWork work(folder, names, kAttrFolder | kAttrArchive | kAttrReadOnly | kAttrSystem, wants,
                     DigestSet(DigestAlgorithm::kMD5), c.threads, nullptr, &events);
    EXPECT_EQ(work.Workers(), c.workers);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const LookedEntry looked = work.Take(i);
      const std::string name(names[i]);
      if (name == "gone") {
        EXPECT_FALSE(looked.found);
        continue;
      }
      ASSERT_TRUE(looked.found) << name;
      ASSERT_EQ(looked.entry.name, name);
      if (name == "sub") {
        EXPECT_FALSE(looked.digested);
        // The rule below goes by the name alone and would expect digests for "sub".
        continue;
      }
      ASSERT_EQ(looked.digested, !name.ends_with('7')) << name;
      if (looked.digested) {
        ASSERT_EQ(looked.digest.error, 0) << name;
        ASSERT_EQ(DigestText(looked.digest.digests.Of(DigestAlgorithm::kMD5)).str(),
                  DigestText(DigestOfText(name)).str())
            << name;
      }
    }
  }
}

// What the walk looked at comes back as it went in, the seconds of the last write included for a
// time before 1970, where whole seconds go toward the past.
TEST(LookedEntries, GiveBackWhatWasLooked) {
  LookedEntries looks;
  struct Case {
    const char* name;
    std::uint8_t attributes;
    std::int64_t modified_ns;
    std::int64_t modified_s;
    std::uint64_t device;
  };
  // -1500000000 divides to -1 with a negative remainder, which takes it down to -2, while
  // -3000000000 leaves no remainder and stays -3. Device 7 returns after 9, so its records must
  // share the first place in the device list.
  const Case cases[] = {
      {"plain", kAttrArchive, 1700000000123456789, 1700000000, 7},
      {"before 1970", kAttrReadOnly | kAttrSystem, -1500000000, -2, 9},
      {"at a whole second before", 0, -3000000000, -3, 7},
      {"sub", kAttrFolder, 5, 0, 7},
  };
  for (const Case& c : cases) {
    platform::FolderEntry entry{c.name, 4096, c.attributes, 0x12345678, c.modified_s};
    // The change time is one off the write time and the inode differs from case to case, so
    // swapped fields or records show up.
    platform::FileIdentity identity{c.device,      100u + c.attributes, 4096,
                                    c.modified_ns, c.modified_ns + 1,   (c.attributes & kAttrFolder) == 0};
    // A folder's identity keeps 4096 while its entry shows 0; only the identity's size is stored,
    // and Get makes the 0 from the folder attribute.
    if ((c.attributes & kAttrFolder) != 0) entry.size = 0;
    looks.Add(entry, identity);
  }
  // Names are kept as offsets into one string, so they must survive the move to a smaller block.
  looks.Trim();
  ASSERT_EQ(looks.size(), std::size(cases));
  for (std::size_t i = 0; i < looks.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    platform::FolderEntry entry;
    platform::FileIdentity identity;
    looks.Get(i, &entry, &identity);
    EXPECT_EQ(looks.Name(i), c.name);
    EXPECT_EQ(entry.name, c.name);
    EXPECT_EQ(entry.size, (c.attributes & kAttrFolder) != 0 ? 0u : 4096u);
    EXPECT_EQ(entry.attributes, c.attributes);
    EXPECT_EQ(entry.time, 0x12345678u);
    EXPECT_EQ(entry.modified_s, c.modified_s);
    EXPECT_EQ(identity, (platform::FileIdentity{c.device, 100u + c.attributes, 4096, c.modified_ns, c.modified_ns + 1,
                                                (c.attributes & kAttrFolder) == 0}));
  }
}

TEST(LookedNames, FindNamesInTheirOrderAndOutOfIt) {
  LookedEntries looks;
  for (const char* name : {"a", "b", "c", "d"}) looks.Add(platform::FolderEntry{name}, platform::FileIdentity{});
  LookedNames find(looks);
  EXPECT_EQ(find.Find("a"), 0u);
  EXPECT_EQ(find.Find("b"), 1u);
  // The next look in order is "c", so this miss builds the index, and it leaves the expected place
  // at 2.
  EXPECT_EQ(find.Find("new"), kNameNotLooked);
  EXPECT_EQ(find.Find("d"), 3u);
  // Finding "d" moved the expected place to 4, past the last look, so only the index can answer.
  EXPECT_EQ(find.Find("c"), 2u);
  // "c" set the expected place to 3, so this one is answered by the direct comparison again.
  EXPECT_EQ(find.Find("d"), 3u);
  EXPECT_EQ(find.Find("b"), 1u);
}

// A name with an earlier look is not looked at again, unless its file no longer agrees with the
// look when it is read: then the entry is the file as it is now. A look of a file removed since
// finds nothing.
TEST_F(ListingWorkTest, AnEarlierLookServesUntilTheFileDisagreesWithIt) {
  std::ofstream("kept") << "kept";
  std::ofstream("grown") << "short";
  std::ofstream("removed") << "x";
  const platform::Folder folder = Here();
  LookedEntries looks;
  ListedNames names;
  for (const char* name : {"kept", "grown", "removed"}) {
    platform::EntryLooker looker(kAttrArchive);
    platform::FolderEntry entry;
    platform::FileIdentity identity;
    ASSERT_TRUE(looker.Look(folder, name, &entry, &identity));
    // A mark the disk does not hold: it shows that the look was taken, not made again.
    entry.attributes |= kAttrArchive;
    // The size before the look is added is the index the look will get, so this comes before
    // looks.Add.
    names.Add(name, static_cast<std::uint32_t>(looks.size()));
    looks.Add(entry, identity);
  }
  // The file grows from 5 bytes to 16, so its size no longer agrees with the look.
  std::ofstream("grown", std::ios::app) << " and longer";
  std::filesystem::remove("removed");
  // Digests are asked for each file because a stale look is only noticed when its file is read.
  const auto every_file = [](const platform::FolderEntry&, const platform::FileIdentity&) { return true; };
  for (const unsigned threads : {1u, 2u}) {
    ListingWork work(folder, names, kAttrArchive, every_file, DigestSet(DigestAlgorithm::kMD5), threads, nullptr,
                     nullptr, &looks);
    const LookedEntry kept = work.Take(0);
    ASSERT_TRUE(kept.found);
    EXPECT_EQ(kept.entry.attributes & kAttrArchive, kAttrArchive);
    EXPECT_EQ(kept.digest.error, 0);
    EXPECT_EQ(DigestText(kept.digest.digests.Of(DigestAlgorithm::kMD5)).str(), DigestText(DigestOfText("kept")).str());
    const LookedEntry grown = work.Take(1);
    ASSERT_TRUE(grown.found);
    // The second look starts from an empty entry, so the mark goes with the earlier one.
    EXPECT_EQ(grown.entry.attributes & kAttrArchive, 0);
    EXPECT_EQ(grown.entry.size, std::string("short and longer").size());
    EXPECT_EQ(grown.digest.error, 0);
    EXPECT_EQ(DigestText(grown.digest.digests.Of(DigestAlgorithm::kMD5)).str(),
              DigestText(DigestOfText("short and longer")).str());
    // The stored look says found; the failed open leads to a new look, which finds nothing.
    EXPECT_FALSE(work.Take(2).found);
  }
}

}  // namespace
