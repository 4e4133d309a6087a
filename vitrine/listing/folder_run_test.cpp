/*
 * Checks the decision made for a single entry, then whole listing runs over real files in a
 * scratch folder. A test puts its files on disk and its values into the fixture's settings and
 * links, and only then calls the fixture's Run, which opens the folder, builds the plan and starts
 * the listing. The writer it passes in turns what it is given into text lines, so the expected
 * page is a plain list of strings. The result, the report and the files left on disk are compared
 * as well.
 */
#include "vitrine/listing/folder_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/md5/md5.h"
#include "lib/platform/scratch_folder.h"

namespace {

// The exclusion is spelled SECRET.TXT and the entry Secret.txt, so the skipped rows also show that
// excluded names match without regard to case. The page is skipped through page_name, not through
// the list of names.
TEST(PlanEntryTest, WhichEntriesAreListedAndWhichGetAChecksum) {
  Exclusions exclusions;
  exclusions.ExcludedNames = {"SECRET.TXT"};
  exclusions.page_name = "index.html";
  ShownFiles shown;
  shown.left_out = {"README.md"};
  const SearchRecord file{"a.zip", 10, kAttrArchive, 0};
  const SearchRecord folder{"pub", 0, kAttrFolder, 0};
  const SearchRecord list{"MD5SUMS.md5", 80, 0, 0};
  const SearchRecord secret{"Secret.txt", 5, 0, 0};
  const SearchRecord page{"index.html", 900, 0, 0};
  const SearchRecord readme{"README.md", 40, 0, 0};
  const SearchRecord other_readme{"readme.md", 40, 0, 0};
  struct Case {
    const SearchRecord& entry;
    bool checksums;
    bool rewritten;
    EntryPlan plan;
  };
  const Case cases[] = {
      {file, true, false, EntryPlan::kListedWithChecksum},
      {file, false, false, EntryPlan::kListed},
      {file, true, true, EntryPlan::kListed},  // replaced by this run
      {folder, true, false, EntryPlan::kListed},
      {list, true, true, EntryPlan::kListed},
      {list, true, false, EntryPlan::kListedWithChecksum},  // an old list that stays
      {secret, true, false, EntryPlan::kSkipped},
      {secret, false, false, EntryPlan::kSkipped},
      {page, true, false, EntryPlan::kSkipped},
      {readme, true, false, EntryPlan::kSkipped},                   // shown by the page instead
      {other_readme, true, false, EntryPlan::kListedWithChecksum},  // the shown names are exact
  };
  for (const Case& c : cases) {
    // Several rows share one entry, so the message adds both flags to tell them apart.
    EXPECT_EQ(PlanEntry(c.entry, exclusions, shown, c.checksums, c.rewritten), c.plan)
        << c.entry.name << " " << c.checksums << c.rewritten;
  }
}

// Keeps what the run hands the page, as text.
class RecordingWriter : public PageWriter {
 public:
  // Only the text before the listing is kept; a change to other parts of the head does not show in
  // these tests.
  void Head(PageFile&, const PageHead& head) override {
    for (const TextLine& line : head.text_before) lines.push_back("before: " + line.text);
  }
  // Leaves the text as it is, because WriteEntry builds its line from the entry and ignores the
  // text passed with it.
  void FormatEntry(const PageEntry&, std::string*) const override {}
  void WriteEntry(PageFile&, const PageEntry& entry, std::string_view) override {
    // A missing digest gives "-" and a missing description gives nothing, but the blank before it
    // stays: a file without either reads "a.txt - ". The link and the time are added only for a
    // row that has a link.
    lines.push_back(std::string(entry.name) + " " +
                    (entry.digests ? DigestText(entry.digests->Of(DigestAlgorithm::kMD5)).str() : "-") + " " +
                    std::string(entry.description) +
                    (entry.link.empty() ? "" : " -> " + std::string(entry.link) + " at " + std::to_string(entry.time)));
  }
  void End(PageFile&, const PageEnd& end) override {
    // An end without a total reads "total -1", which no sum of sizes can give.
    lines.push_back("total " + std::to_string(end.total_bytes.value_or(-1)));
  }
  std::vector<std::string> lines;
};

// What the listing tells, in order.
struct RecordingReport : FolderReport {
  void LeftAsItIs(std::string_view name, OutputState) override { told.push_back("left " + std::string(name)); }
  void CacheFileNote(std::string_view note) override { told.push_back("cache " + std::string(note)); }
  void ListingEntry(const SearchRecord& entry) override { told.push_back("listed " + entry.name); }
  void NoChecksum(std::string_view name, int error) override {
    told.push_back("no checksum " + std::string(name) + " " + std::to_string(error));
  }
  // Keeps only the fact of a failure; the tests read its kind and file from the result.
  void Failed(const ListingFailure&) override { told.push_back("failed"); }
  std::vector<std::string> told;
};

class FolderRunTest : public platform::testing::ScratchFolder {
 protected:
  FolderRunTest() {
    settings_.page_name = "index.html";
    // The expected lines are compared one by one, and the folder's own order depends on the file
    // system.
    settings_.order = ListingOrder::kName;
    settings_.cached = false;
    settings_.options.list_folders = true;
    settings_.exclusions.ExcludedNames = {"B.SKIP"};
    settings_.exclusions.page_name = "index.html";
  }
  // The current folder must be the scratch one, as it also is for the bare names the tests give to
  // std::filesystem.
  FolderRunResult Run(RecordingWriter& writer) {
    settings_.exclusions.config_path = dir_ + "/conf.ini";
    platform::Folder current = platform::Folder::OpenCurrent(nullptr);
    platform::FileIdentity config_file;
    // A test that writes no conf.ini has no identity to give, and config_file keeps its value.
    // This must come before the handle is moved into the ListedFolder.
    if (current.Identify("conf.ini", &config_file) == 0) settings_.exclusions.config_file = config_file;
    ListedFolder folder(std::move(current));
    ChecksumLists lists;
    // The run keeps a reference to the plan. The temporary plan lives until the end of this whole
    // expression, so it is still there while Run works; a FolderRun stored in a variable would
    // need a plan stored as well.
    return FolderRun(FolderPlan{settings_, 2, "", nullptr, links_}, folder, lists, report_).Run(writer);
  }
  PageLinks links_;
  VitrineSettings settings_;
  RecordingReport report_;
};

// Each line gets the checksum of its own file, whatever the entries around it that have none.
TEST_F(FolderRunTest, ListsTheFolderWithEachChecksumOnItsLine) {
  WriteFile("b.txt", "bb");
  WriteFile("a.txt", "a");
  WriteFile("b.skip", "excluded");
  WriteFile("conf.ini", "[vitrine]\r\n");
  WriteFile("c.txt", "ccc");
  std::filesystem::create_directory("bsub");
  WriteFile("descript.ion", "b.txt second file\r\n");
  // Recorded as "Welcome": the leading blanks go, and the unset values around index 2 give no
  // lines.
  settings_.text_before[2] = "  Welcome";

  RecordingWriter writer;
  const FolderRunResult result = Run(writer);

  ASSERT_TRUE(result.Done());
  EXPECT_EQ(writer.lines, (std::vector<std::string>{
                              "before: Welcome",
                              "a.txt " + DigestText(DigestOfText("a")).str() + " ",
                              "b.txt " + DigestText(DigestOfText("bb")).str() + " second file",
                              "bsub - ",
                              "c.txt " + DigestText(DigestOfText("ccc")).str() + " ",
                              "conf.ini - ",
                              "descript.ion " + DigestText(DigestOfText("b.txt second file\r\n")).str() + " ",
                              "total 36",
                          }));
  // Added are a.txt, b.txt, bsub, c.txt, conf.ini and descript.ion, the folder included. Seen are
  // these six, the excluded b.skip and index.html.
  EXPECT_EQ(result.counts.entries_added, 6);
  EXPECT_EQ(result.counts.entries_seen, 8);  // the new page too
  // 1 + 2 + 3 for the three text files, 11 for conf.ini and 19 for descript.ion; the 8 bytes of
  // b.skip do not count.
  EXPECT_EQ(result.counts.total_bytes, 36);
  // The recording writer puts nothing into the page file, so the page is there through the run's
  // own work.
  EXPECT_TRUE(std::filesystem::exists("index.html"));
}

// Goes through the three text blocks that can name an include, and for the last one through both
// ways an include can fail: no such file, and a name that is there but is a folder.
TEST_F(FolderRunTest, AnIncludeFileThatCannotBeReadFailsTheRunAndLeavesTheOldPage) {
  WriteFile("index.html", "old page");
  WriteFile("conf.ini", "[vitrine]\r\n");
  struct Case {
    TextBlockValues VitrineSettings::*block;
    RunFailure failure;
    const char* file;
  };
  std::filesystem::create_directory("folder.txt");  // there, but no file to read
  const Case cases[] = {
      {&VitrineSettings::header, RunFailure::kIncludeNotFound, "missing.txt"},
      {&VitrineSettings::text_before, RunFailure::kIncludeNotFound, "missing.txt"},
      {&VitrineSettings::text_at_end, RunFailure::kIncludeNotFound, "missing.txt"},
      {&VitrineSettings::text_at_end, RunFailure::kIncludeNotOpened, "folder.txt"},
  };
  for (const Case& c : cases) {
    // Clears what the row before has set, so that one include alone can cause the failure.
    settings_.header = settings_.text_before = settings_.text_at_end = TextBlockValues();
    (settings_.*c.block)[4] = std::string(" include=") + c.file;
    RecordingWriter writer;
    const FolderRunResult result = Run(writer);
    EXPECT_EQ(result.failure, c.failure) << c.file;
    EXPECT_EQ(result.file, c.file);
    EXPECT_EQ(ReadFile("index.html"), "old page");
    // The full set of names shows that no partly made page stays behind under another name.
    EXPECT_EQ(Names(), (std::set<std::string>{"conf.ini", "folder.txt", "index.html"}));
  }
}

TEST_F(FolderRunTest, APageThatCannotBeCreatedFailsTheRun) {
  // A folder already has the page's name, so no file can take it.
  std::filesystem::create_directory("index.html");
  RecordingWriter writer;
  const FolderRunResult result = Run(writer);
  EXPECT_EQ(result.failure, RunFailure::kPageNotMade);
  EXPECT_EQ(result.file, "index.html");
  EXPECT_EQ(result.error, EISDIR);
  // End records a line on each call, so an empty list means that the run stopped before it.
  EXPECT_TRUE(writer.lines.empty());
}

// A folder of a tree is listed by the same run: its plan's links give the way up before the
// entries, and its subfolders' rows link their pages and show the times of the files below them.
TEST_F(FolderRunTest, ThePlansLinksGiveTheWayUpAndTheSubfoldersRows) {
  WriteFile("a.txt", "a");
  std::filesystem::create_directory("sub");
  std::filesystem::create_directory("plain");
  // The times here are made-up values that differ from those of the folders just created, so a
  // match shows that the rows take them from the plan.
  links_.parent = 0x5A210000;
  links_.parent_link = "../index.html";
  // Only "sub" gets a page. "plain" stays out of the map, and its row must come out without a
  // link.
  links_.subfolders["sub"] = SubfolderPage{"sub/index.html", 0x5B420000, 0, {}};
  settings_.options.no_md5 = true;

  RecordingWriter writer;
  ASSERT_TRUE(Run(writer).Done());
  // The parent row stands before the sorted entries. The total is the one byte of a.txt; the
  // parent and the folders add nothing.
  EXPECT_EQ(writer.lines, (std::vector<std::string>{
                              ".. -  -> ../index.html at " + std::to_string(0x5A210000),
                              "a.txt - ",
                              "plain - ",
                              "sub -  -> sub/index.html at " + std::to_string(0x5B420000),
                              "total 1",
                          }));
  // The way up is no entry of the folder: the report hears of the folder's own alone.
  EXPECT_EQ(report_.told, (std::vector<std::string>{"listed a.txt", "listed plain", "listed sub"}));
}

}  // namespace
