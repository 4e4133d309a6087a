#include "vitrine/run/watch_run.h"

#include <gtest/gtest.h>

namespace {

// Hidden and excluded names, and folders a page does not list, never start a run; the files a run
// writes itself start one only when they are not as it left them; the rest always does.
TEST(WatchRunTest, BearingOfAChange) {
  VitrineSettings settings;
  settings.page_name = "index.html";
  settings.exclusions.page_name = "index.html";
  settings.exclusions.ExcludedNames = {"PRIVATE", "INDEX.JSON"};
  VitrineSettings with_lists = settings;
  with_lists.options.checksum_lists = with_lists.options.checksum_lists.With(DigestAlgorithm::kSHA256);
  VitrineSettings with_folders = settings;
  with_folders.options.list_folders = true;
  const struct {
    const char* name;
    bool folder;
    const VitrineSettings& settings;
    ChangeBearing bearing;
  } cases[] = {
      {"a.txt", false, settings, ChangeBearing::kListing},
      {".index.html.Ab12Cd", false, settings, ChangeBearing::kNone},
      // Another file than the page, listed as any other.
      {"Index.HTML", false, settings, ChangeBearing::kListing},
      {"index.json", false, settings, ChangeBearing::kNone},
      {"private", true, with_folders, ChangeBearing::kNone},
      {"sub", true, settings, ChangeBearing::kNone},
      {"sub", true, with_folders, ChangeBearing::kListing},
      {"Vitrine.ini", false, settings, ChangeBearing::kConfiguration},
      // Without a list to describe, descript.ion is written by others alone.
      {"descript.ion", false, settings, ChangeBearing::kListing},
      {"DESCRIPT.ION", false, with_lists, ChangeBearing::kOwnFile},
      {"SHA256SUMS", false, with_lists, ChangeBearing::kOwnFile},
      {"md5sums.md5", false, with_lists, ChangeBearing::kListing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BearingOf(c.name, c.folder, c.settings), c.bearing) << c.name << (c.folder ? " (folder)" : "");
  }
}

}  // namespace
