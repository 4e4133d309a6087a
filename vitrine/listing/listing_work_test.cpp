#include "vitrine/listing/listing_work.h"

#include <gtest/gtest.h>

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
    const std::string name = "f" + std::to_string(i * 389 % 700);
    std::ofstream(name) << name;
    names.Add(name);
  }
  names.Add("gone");  // listed, then removed before its look
  std::filesystem::create_directory("sub");
  names.Add("sub");
  const platform::Folder folder = Here();
  // Every file but those whose names end in 7 gets its digests.
  const auto wants = [](const platform::FolderEntry& entry, const platform::FileIdentity&) {
    return (entry.attributes & kAttrFolder) == 0 && !entry.name.ends_with('7');
  };
  struct Case {
    unsigned threads;
    unsigned refuse_from;
    std::size_t workers;
  };
  for (const Case c : {Case{1, ~0u, 0}, Case{3, ~0u, 3}, Case{3, 1, 1}, Case{3, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, refused from " + std::to_string(c.refuse_from));
    Held events(c.refuse_from);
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

}  // namespace
