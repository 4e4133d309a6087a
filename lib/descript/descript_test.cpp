#include "lib/descript/descript.h"

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "lib/platform/faulty_file_system.h"
#include "lib/platform/file.h"
#include "lib/platform/folder.h"
#include "lib/platform/scratch_folder.h"
#include "lib/text/text.h"

// clang-format off: the cases below are tables laid out by hand, a case a line.

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A scratch folder of its own for every test, which is the current folder meanwhile: names
// without a folder part are the names the programs pass.
class DescriptTest : public platform::testing::ScratchFolder {
 protected:
  // A path in the scratch folder.
  std::string At(const std::string& name) const { return dir_ + "/" + name; }
  std::string Ion() const { return At("descript.ion"); }

  // Unlike the scratch folder's: a file that is not there reads as none.
  static std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

// ---- Parsing ------------------------------------------------------------------------------------

TEST(ParseTest, NameAndDescriptionOfOneLine) {
  struct Row {
    std::string line, name, description;
  };
  const std::vector<Row> rows = {
      {"\"a b\" c", "a b", "c"},
      {"\"a b\"  c", "a b", " c"},  // trimmed only when used
      {"\"a\"b\" c", "a\"b", "c"},  // a quote not followed by a blank is part of the name
      {"\"\"x\" y", "\"x", "y"},
      {"\"abc", "", "bc"},  // no closing pair: the line without two characters
      {"\"", "", ""},
      {"abc", "", "abc"},  // no separator
      {"a b c", "a", "b c"},
      {"a b\xFF"
       "c",
       "a b", "c"},  // a 255 anywhere wins over an earlier blank
      {"a\xFF"
       "b\xFF"
       "c d",
       "a",
       "b\xFF"
       "c d"},
      {" lead", "", "lead"},
      {"", "", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ParseName(row.line), row.name) << row.line;
    EXPECT_EQ(ParseDescription(row.line), row.description) << row.line;
  }
}

TEST(NameStorableTest, RefusesWhatWouldNotReadBackAsItself) {
  EXPECT_TRUE(NameStorable("readme.txt"));
  EXPECT_TRUE(NameStorable("my file \"quoted\".txt"));
  EXPECT_TRUE(NameStorable("ends with quote\""));
  EXPECT_TRUE(NameStorable(std::string(255, 'n')));
  EXPECT_FALSE(NameStorable(""));
  EXPECT_FALSE(NameStorable("a\" b"));
  EXPECT_FALSE(NameStorable("two\nlines"));
  EXPECT_FALSE(NameStorable("cr\r"));
}

// Setting one entry changes nothing of the others: every other entry reads back with its exact
// name and its whole description, in its place.
// An entry of another file manager: further lines that begin with a blank, and other programs'
// data after a Ctrl-D and its ID byte. What each change makes of it, byte for byte.
TEST(ChangeDescriptionsTest, FurtherLinesAndOtherProgramsDataGoWithTheirEntry) {
  const std::string entry = "a.zip First\x04Xdata\r\n  second\n third\x04Ymore\r\n";
  struct Row {
    const char* what;
    std::vector<DescriptionChange> changes;
    std::string after;
  };
  const std::vector<Row> rows = {
      {"another entry set",
       {{"b.zip", "B"}},
       "\"a.zip\" First\x04Xdata\r\n  second\r\n third\x04Ymore\r\n\"b.zip\" B\r\n"},
      {"the text it shows, set again",
       {{"a.zip", "First"}},
       "\"a.zip\" First\x04Xdata\r\n  second\r\n third\x04Ymore\r\n"},
      {"a new text: the further lines go, the data stays", {{"a.zip", "New"}}, "\"a.zip\" New\x04Xdata\x04Ymore\r\n"},
      {"removed, its further lines with it", {{"a.zip", ""}, {"b.zip", "B"}}, "\"b.zip\" B\r\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ChangeDescriptions(entry, row.changes), row.after) << row.what;
  }
  // The multi-line form's end is its text's, and data of another program may follow it.
  EXPECT_EQ(ChangeDescriptions("a.zip one\\ntwo\x04\xC2\x04Zz\r\n", {{"a.zip", "New"}}), "\"a.zip\" New\x04Zz\r\n");
  // A line that begins with a blank but has a name of its own (up to a character 255) is an
  // entry, not a further line.
  EXPECT_EQ(ChangeDescriptions("b.zip B\r\n c.zip\xFF"
                               "C\r\n",
                               {{"b.zip", "new"}}),
            "\"b.zip\" new\r\n\" c.zip\" C\r\n");
  // Whether a line is a further one is told by that line alone, not by a character 255 on a later line.
  EXPECT_EQ(ChangeDescriptions("a.zip A\r\n  more\r\n\"b\xFF"
                               ".zip\" B\r\n",
                               {{"c.zip", "C"}}),
            "\"a.zip\" A\r\n  more\r\n\"b\xFF"
            ".zip\" B\r\n\"c.zip\" C\r\n");
  // A further line with no entry before it belongs to none, and goes as a line without a name.
  EXPECT_EQ(ChangeDescriptions("  orphan\r\nb.zip B\r\n", {{"c.zip", "C"}}), "\"b.zip\" B\r\n\"c.zip\" C\r\n");

  const std::vector<DescriptionEntry> read = ReadDescriptionEntries(entry + "b.zip one\\ntwo\x04\xC2\x04Zz\r\n");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].description, "First");
  EXPECT_EQ(read[0].further_lines, (std::vector<std::string>{"second", "third"}));
  EXPECT_EQ(read[1].description, "one\\ntwo\x04\xC2");
  EXPECT_TRUE(read[1].further_lines.empty());
}

// A line matches a change of its exact name before one of another letter case; without a folder
// to ask, a line of other case is taken as the file's.
TEST(ChangeDescriptionsTest, ExactNamesFirst) {
  EXPECT_EQ(ChangeDescriptions("\"A.TXT\" upper\r\n\"a.txt\" lower\r\n", {{"a.txt", "x"}, {"A.TXT", "y"}}),
            "\"A.TXT\" y\r\n\"a.txt\" x\r\n");
  EXPECT_EQ(ChangeDescriptions("", {{"a.txt", "x"}, {"A.TXT", "y"}}), "\"a.txt\" x\r\n\"A.TXT\" y\r\n");
  EXPECT_EQ(ChangeDescriptions("\"README.TXT\" old\r\n", {{"readme.txt", "new"}}), "\"README.TXT\" new\r\n");
}

TEST(ChangeDescriptionsTest, EveryOtherEntryReadsBackWhole) {
  const std::string multi_line = "First line\\nsecond line " + std::string(400, 'm') + "\x04\xC2";
  const std::vector<std::string> contents = {
      "\"a.zip\" " + multi_line + "\r\nb.zip " + std::string(500, 'b') + "\r\n",
      "\"pub/x.zip\" old\r\nx.zip\" \xFFnote\r\nX.ZIP\xFFupper\r\n",
      "one 1\rtwo 2\rthree\t3\r\r\nfour \t4\n",
      "\xEF\xBB\xBF\"bom.txt\" first\r\nnoname\r\n\r\n  lead x\r\n\"a b\"  spaced\r\nsame 1\r\nSAME 2\r\n",
      // The mark's bytes at the start of a later line are text, also once that line comes first.
      "\"nameless\r\n\xEF\xBB\xBF\" s\xFFtext\r\n",
      "",
  };
  const std::vector<std::string> names = {"x.zip", "a.zip", "two", "same", "new file", "bom.txt"};
  for (const std::string& content : contents) {
    for (const std::string& name : names) {
      for (const std::string& description : {std::string("set"), std::string()}) {
        SCOPED_TRACE(content + " / " + name + " / " + description);
        const std::string after = ChangeDescriptions(content, {{name, description}});
        std::vector<DescriptionEntry> others_before;
        for (const DescriptionEntry& entry : ReadDescriptionEntries(content)) {
          if (UpperText(entry.name) != UpperText(name)) others_before.push_back(entry);
        }
        std::vector<DescriptionEntry> others_after;
        std::vector<std::string> set;
        for (const DescriptionEntry& entry : ReadDescriptionEntries(after)) {
          if (UpperText(entry.name) != UpperText(name)) {
            others_after.push_back(entry);
          } else {
            set.push_back(entry.description);
          }
        }
        ASSERT_EQ(others_after.size(), others_before.size());
        for (std::size_t i = 0; i < others_before.size(); ++i) {
          EXPECT_EQ(others_after[i].name, others_before[i].name);
          EXPECT_EQ(others_after[i].description, others_before[i].description);
        }
        for (const std::string& got : set) EXPECT_EQ(got, description);
        EXPECT_EQ(set.empty(), description.empty() && !content.empty());
      }
    }
  }
}

// ---- Paths --------------------------------------------------------------------------------------

// A name's folder part leads to the folder whose descript.ion holds its description, looked up
// case-blind below the folder given; "." and ".." are folders, not files of it.
TEST_F(DescriptTest, FolderPartLeadsToItsOwnFile) {
  fs::create_directories(At("pub/sub"));
  ASSERT_TRUE(SetDescription(Here(), "pub/a.zip", "in pub"));
  ASSERT_TRUE(SetDescription(Here(), "PUB/./sub/../b.zip", "also in pub"));
  ASSERT_TRUE(SetDescription(Here(), "pub/sub/c.zip", "in sub"));
  EXPECT_EQ(ReadFile(At("pub/descript.ion")), "\"a.zip\" in pub\r\n\"b.zip\" also in pub\r\n");
  EXPECT_EQ(ReadFile(At("pub/sub/descript.ion")), "\"c.zip\" in sub\r\n");
  EXPECT_FALSE(fs::exists(Ion()));
  EXPECT_EQ(GetDescription(Here(), "Pub/A.ZIP"), "in pub");
  EXPECT_EQ(DescriptionIndex::Load(Here(), "pub/").Find("b.zip"), "also in pub");
  EXPECT_EQ(DescriptionIndex::Load(Here(), "pub/sub/x").Find("other/c.zip"), "in sub");
  EXPECT_EQ(GetDescription(Here(), "nosuch/a.zip"), "");

  std::string reason;
  for (const std::string file : {".", "..", "pub/..", "pub/"}) {
    EXPECT_FALSE(SetDescription(Here(), file, "a folder", &reason)) << file;
    EXPECT_EQ(reason, "descript.ion cannot hold the name") << file;
  }
  EXPECT_FALSE(SetDescription(Here(), "nosuch/a.zip", "x", &reason));
  EXPECT_EQ(reason, "descript.ion cannot be replaced: No such file or directory");
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"pub"});
}

// A folder whose full path is longer than a bounded text still gets its own descript.ion.
TEST_F(DescriptTest, DeepFolderUsesItsOwnFile) {
  fs::path deep = dir_;
  while (deep.string().size() < 300) deep /= std::string(40, 'd');
  fs::create_directories(deep);
  fs::current_path(deep);

  ASSERT_TRUE(SetDescription(Here(), "readme.txt", "deep"));
  EXPECT_EQ(ReadFile((deep / "descript.ion").string()), "\"readme.txt\" deep\r\n");
  EXPECT_EQ(GetDescription(Here(), "readme.txt"), "deep");
  EXPECT_EQ(DescriptionIndex::Load(Here(), "").Find("readme.txt"), "deep");
  for (fs::path up = deep.parent_path(); up.string().size() >= dir_.size(); up = up.parent_path()) {
    EXPECT_FALSE(fs::exists(up / "descript.ion")) << up;
    if (up == dir_) break;
  }
}

// ---- Lookup -------------------------------------------------------------------------------------

TEST_F(DescriptTest, LookupAndIndexAgreeLineForLine) {
  const std::string long_line = "long " + std::string(300, 'x');
  WriteFile(Ion(),
            "\xEF\xBB\xBF"
            "first.txt after the mark\r\n"
            "readme.txt   Read me first\r\n"
            "\"my file.txt\" \xFF  spaced\r\n"
            "a b\xFF"
            "c\n"
            "dup.txt first\r\n"
            "DUP.TXT second\r\n"
            "sub/x.txt in sub\r\n"
            "noseparator\r\n"
            "\r\n"
            "\"onlyquoted\"\r\n"
            "tab.txt \tTabbed\r\n"
            "\x81"
            "ber umlaut\r\n"
            "caf\xE9 accent\r\n"
            "cr.txt ends with CR\rafter.txt the next line\r" +
                long_line +
                "\r\n"
                "Dup.txt third, far from the first\r\n"
                "end.txt   ");
  struct Row {
    std::string file, description;
  };
  const std::vector<Row> rows = {
      {"README.TXT", "Read me first"},
      {"my file.txt", "spaced"},
      {"A B", "c"},
      {"dup.txt", "first"},
      {"Dup.Txt", "first"},
      {"x.txt", ""},  // only a line with a folder part names it
      {"sub/x.txt", ""},
      {"noseparator", ""},
      {"onlyquoted", ""},
      {"tab.txt", "\tTabbed"},
      {"\x9A"
       "BER",
       "umlaut"},
      {"CAF\xC9", ""},  // only the folded letters compare without regard to case
      {"long", std::string(300, 'x')},
      {"first.txt", "after the mark"},
      {"cr.txt", "ends with CR"},
      {"after.txt", "the next line"},
      {"end.txt", ""},  // blanks only, at the very end of the file
      {"missing", ""},
      {"", ""},
  };
  DescriptionIndex index = DescriptionIndex::Load(Here(), At("x"));
  for (const Row& row : rows) {
    EXPECT_EQ(GetDescription(Here(), At(row.file)), row.description) << row.file;
    EXPECT_EQ(index.Find(At(row.file)), row.description) << row.file;
    EXPECT_EQ(index.Find(row.file), row.description) << row.file;
  }
  EXPECT_EQ(DescriptionIndex::Load(Here(), dir_ + "/").Find("readme.txt"), "Read me first");
}

TEST_F(DescriptTest, MissingFileHasNoDescriptions) {
  EXPECT_EQ(GetDescription(Here(), "readme.txt"), "");
  EXPECT_EQ(DescriptionIndex::Load(Here(), At("readme.txt")).Find("readme.txt"), "");
}

TEST_F(DescriptTest, UppercaseFileIsFound) {
  WriteFile(At("DESCRIPT.ION"), "readme.txt hello\r\n");
  EXPECT_EQ(GetDescription(Here(), "readme.txt"), "hello");
  EXPECT_EQ(DescriptionIndex::Load(Here(), At("x")).Find("readme.txt"), "hello");
}

// ---- Rewriting ----------------------------------------------------------------------------------

TEST_F(DescriptTest, RewriteBeforeAndAfter) {
  const std::string long_line = "name " + std::string(300, 'x');
  struct Row {
    const char* label;
    std::optional<std::string> before;
    std::string file, description;
    bool result;
    std::optional<std::string> after;
  };
  const std::vector<Row> rows = {
      {"missing file", std::nullopt, "readme.txt", "Hello", true, "\"readme.txt\" Hello\r\n"},
      {"missing file, empty description", std::nullopt, "x.zip", "", true, "\"x.zip\" \r\n"},
      {"empty file, empty description", "", "x.zip", "", true, "\"x.zip\" \r\n"},
      {"plain, quoted, LF and CR LF lines; blanks trimmed", "a.txt   first\r\nb.txt second\n\"c d.txt\"  third",
       "b.txt", "  new", true, "\"a.txt\" first\r\n\"b.txt\" new\r\n\"c d.txt\" third\r\n"},
      {"255 separates even after a blank",
       "my file\xFF"
       "desc\r\nplain \xFF x\r\n",
       "other", "o", true, "\"my file\" desc\r\n\"plain \" x\r\n\"other\" o\r\n"},
      {"a name with blanks matches",
       "a b\xFF"
       "old\r\n",
       "A B", "new", true, "\"a b\" new\r\n"},
      {"lines without a name and empty lines go", "\"only quoted\"\r\n\r\nnoseparator\r\nkeep me\r\n", "new", "n", true,
       "\"keep\" me\r\n\"new\" n\r\n"},
      {"every duplicate replaced", "a.txt one\r\nb x\r\nA.TXT two\r\n", "a.txt", "three", true,
       "\"a.txt\" three\r\n\"b\" x\r\n\"A.TXT\" three\r\n"},
      {"every duplicate removed", "a.txt one\r\nb x\r\nA.TXT two\r\n", "a.txt", "", true, "\"b\" x\r\n"},
      {"a matched line keeps its spelling", "readme.txt old\r\n", "README.TXT", "new", true, "\"readme.txt\" new\r\n"},
      {"a new entry takes the caller's spelling", "readme.txt old\r\n", "NEW.TXT", "n", true,
       "\"readme.txt\" old\r\n\"NEW.TXT\" n\r\n"},
      {"console umlauts fold",
       "\x81"
       "ber x\r\n",
       "\x9A"
       "BER",
       "y", true,
       "\"\x81"
       "ber\" y\r\n"},
      {"a folder part never matches and stays", "sub/a.txt desc\r\n\"pub/x.zip\" old\r\n", "x.zip", "new", true,
       "\"sub/a.txt\" desc\r\n\"pub/x.zip\" old\r\n\"x.zip\" new\r\n"},
      {"a line the quoted form cannot hold is copied",
       "x.zip\" \xFFnote\nb\" c\xFF"
       "d\r\n",
       "x.zip", "new", true,
       "x.zip\" \xFFnote\r\nb\" c\xFF"
       "d\r\n\"x.zip\" new\r\n"},
      {"a CR alone ends a line", "a one\rb two\r\rc three\r", "b", "new", true,
       "\"a\" one\r\n\"b\" new\r\n\"c\" three\r\n"},
      {"the byte-order mark stays and is no part of the name",
       "\xEF\xBB\xBF"
       "a one\r\n",
       "a", "new", true, "\xEF\xBB\xBF\"a\" new\r\n"},
      {"a dot name stays as it is", ".. up\r\n", "a", "b", true, "\"..\" up\r\n\"a\" b\r\n"},
      {"long lines are kept whole", long_line + "\r\n", "other", "o", true,
       "\"name\" " + std::string(300, 'x') + "\r\n\"other\" o\r\n"},
      {"removing a missing entry still rewrites", "a x\r\n", "b", "", true, "\"a\" x\r\n"},
      {"removing the last entry deletes the file", "a.txt one\r\n", "a.txt", "", true, std::nullopt},
      {"a name with quote and blank is refused", "a x\r\n", "we\" ird", "d", false, "a x\r\n"},
      {"a name with a line end is refused", "a x\r\n", "two\nlines", "d", false, "a x\r\n"},
      {"a description with a line end is refused", "a x\r\n", "b", "one\r\nb two", false, "a x\r\n"},
      {"a folder without a name is refused", "a x\r\n", "", "d", false, "a x\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    fs::remove(Ion());
    if (row.before) WriteFile(Ion(), *row.before);
    EXPECT_EQ(SetDescription(Here(), row.file, row.description), row.result);
    EXPECT_EQ(ReadFile(Ion()), row.after);
    // What was set is what a lookup finds: no line kept before it hides it.
    if (row.result && !row.description.empty()) {
      EXPECT_EQ(GetDescription(Here(), row.file), row.description.substr(row.description.find_first_not_of(' ')));
    }
    std::set<std::string> expected_listing;
    if (row.after) expected_listing.insert("descript.ion");
    EXPECT_EQ(Listing(dir_), expected_listing);
  }
  EXPECT_FALSE(SetDescription(Here(), "", "d"));
}

TEST_F(DescriptTest, StoredNamesReadBack) {
  const std::vector<std::string> names = {"my file.txt", "quote\"", "\"quoted\"",
                                          "a\xFF"
                                          "b",
                                          "sp ace \xFF"};
  for (const std::string& name : names) {
    ASSERT_TRUE(SetDescription(Here(), name, "for " + name)) << name;
  }
  DescriptionIndex index = DescriptionIndex::Load(Here(), "");
  for (const std::string& name : names) {
    EXPECT_EQ(GetDescription(Here(), name), "for " + name) << name;
    EXPECT_EQ(index.Find(name), "for " + name) << name;
  }
}

// Neither a long name nor a long description is cut, through any number of rewrites.
TEST_F(DescriptTest, LongNamesAndDescriptionsSurviveRewrites) {
  const std::string name(255, 'n');
  const std::string description = std::string(600, 'd') + "\x04\xC2";
  ASSERT_TRUE(SetDescription(Here(), name, description));
  ASSERT_TRUE(SetDescription(Here(), "other", "o"));
  EXPECT_EQ(ReadFile(Ion()), "\"" + name + "\" " + description + "\r\n\"other\" o\r\n");
  EXPECT_EQ(GetDescription(Here(), name), description);
  EXPECT_EQ(DescriptionIndex::Load(Here(), "").Find(name), description);
  ASSERT_TRUE(SetDescription(Here(), name, ""));
  EXPECT_EQ(ReadFile(Ion()), "\"other\" o\r\n");
}

TEST_F(DescriptTest, RewrittenFileIsHiddenOnly) {
  WriteFile(Ion(), "a x\r\n");
  ASSERT_TRUE(Here().SetAttributes("descript.ion", kAttrReadOnly | kAttrSystem | kAttrArchive));
  fs::permissions(Ion(), fs::perms::owner_read | fs::perms::group_read);
  std::optional<std::uint8_t> before = Here().Attributes("descript.ion");
  ASSERT_TRUE(before.has_value());
  if ((*before & kAttrSystem) == 0) GTEST_SKIP() << "no user extended attributes here";

  ASSERT_TRUE(SetDescription(Here(), "b", "y"));
  EXPECT_EQ(ReadFile(Ion()), "\"a\" x\r\n\"b\" y\r\n");
  EXPECT_EQ(Here().Attributes("descript.ion"), kAttrHidden);
  EXPECT_EQ(fs::status(Ion()).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  fs::remove(Ion());
  ASSERT_TRUE(SetDescription(Here(), "new", "z"));
  EXPECT_EQ(Here().Attributes("descript.ion"), kAttrHidden);
}

TEST_F(DescriptTest, UppercaseFileIsRewrittenInPlace) {
  WriteFile(At("DESCRIPT.ION"), "readme.txt hello\r\n");
  ASSERT_TRUE(SetDescription(Here(), "other", "o"));
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"DESCRIPT.ION"});
  EXPECT_EQ(ReadFile(At("DESCRIPT.ION")), "\"readme.txt\" hello\r\n\"other\" o\r\n");

  ASSERT_TRUE(SetDescription(Here(), "readme.txt", ""));
  ASSERT_TRUE(SetDescription(Here(), "other", ""));
  EXPECT_TRUE(Listing(dir_).empty());
}

TEST_F(DescriptTest, LinkIsNeverWrittenThrough) {
  fs::create_directory(At("store"));
  WriteFile(At("store/real.ion"), "a x\r\n");
  fs::create_symlink("store/real.ion", Ion());

  EXPECT_EQ(GetDescription(Here(), "a"), "x");
  std::string reason;
  EXPECT_FALSE(SetDescription(Here(), "b", "y", &reason));
  EXPECT_EQ(reason, "descript.ion cannot be replaced: it is a symbolic link");
  EXPECT_TRUE(fs::is_symlink(Ion()));
  EXPECT_EQ(ReadFile(At("store/real.ion")), "a x\r\n");
  EXPECT_EQ(Listing(At("store")), std::set<std::string>{"real.ion"});
  EXPECT_EQ(Listing(dir_), (std::set<std::string>{"descript.ion", "store"}));

  // A link when the batch reads, a file of the folder's own again when it writes: what the link
  // led to never comes into the folder's file.
  const platform::Folder here = Here();
  DescriptionBatch batch(here);
  EXPECT_FALSE(batch.Set("b", "y").Failed());
  fs::remove(Ion());
  WriteFile(Ion(), "\"own\" entry\r\n");
  EXPECT_FALSE(batch.Finish().Failed());
  const std::vector<DescriptionBatch::Outcome> outcomes = batch.TakeOutcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].stored);
  EXPECT_EQ(outcomes[0].reason, "descript.ion cannot be replaced: it is a symbolic link");
  EXPECT_EQ(ReadFile(Ion()), "\"own\" entry\r\n");
  EXPECT_EQ(ReadFile(At("store/real.ion")), "a x\r\n");
}

// The folder is the one held open, whatever becomes of the path to it: a parent renamed and a link
// to another folder put in its place send nothing there.
TEST_F(DescriptTest, HeldFolderSurvivesItsParentSwapped) {
  fs::create_directories(At("parent/work"));
  fs::create_directories(At("other/work"));
  const platform::Folder work = platform::Folder::Open(At("parent/work"), nullptr);
  ASSERT_TRUE(work.IsOpen());
  DescriptionBatch batch(work);
  EXPECT_FALSE(batch.Set("a", "before").Failed());
  fs::rename(At("parent"), At("moved"));
  fs::create_directory_symlink(At("other"), At("parent"));
  EXPECT_FALSE(batch.Set("b", "after").Failed());
  EXPECT_FALSE(batch.Finish().Failed());
  EXPECT_TRUE(SetDescription(work, "c", "alone"));
  EXPECT_EQ(GetDescription(work, "b"), "after");
  EXPECT_EQ(DescriptionIndex::Load(work, "").Find("c"), "alone");
  EXPECT_EQ(ReadFile(At("moved/work/descript.ion")), "\"a\" before\r\n\"b\" after\r\n\"c\" alone\r\n");
  EXPECT_TRUE(Listing(At("other/work")).empty());
}

// ---- Failures leave the old file as it was ----------------------------------------------------

TEST_F(DescriptTest, FolderNamedLikeTheFileIsLeftAlone) {
  fs::create_directory(Ion());
  EXPECT_FALSE(SetDescription(Here(), "a", "x"));
  EXPECT_TRUE(fs::is_directory(Ion()));
  EXPECT_EQ(GetDescription(Here(), "a"), "");
}

// The child gives up root, so that permissions count.
void BecomeNobody() {
  if (geteuid() != 0) return;
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) std::exit(99);
}

TEST_F(DescriptTest, UnreadableFileIsNeverReplaced) {
  const std::string content = "a one\r\nb two\r\n";
  WriteFile(Ion(), content);
  fs::permissions(Ion(), fs::perms::none);
  fs::permissions(dir_, fs::perms::all);  // the folder itself would let it be replaced

  EXPECT_EXIT(
      {
        BecomeNobody();
        std::string reason;
        bool refused = !SetDescription(Here(), "c", "three", &reason) && !SetDescription(Here(), "a", "");
        refused = refused && reason == "descript.ion cannot be read: Permission denied";
        std::exit(refused && GetDescription(Here(), "a").empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(fs::status(Ion()).permissions(), fs::perms::none);
  fs::permissions(Ion(), fs::perms::owner_read);
  EXPECT_EQ(ReadFile(Ion()), content);
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"descript.ion"});
}

TEST_F(DescriptTest, UnwritableFolderGivesFalse) {
  const std::string content = "a one\r\n";
  WriteFile(Ion(), content);
  fs::permissions(Ion(), fs::perms::all);
  const fs::perms read_only_folder =
      fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir_, read_only_folder);

  EXPECT_EXIT(
      {
        BecomeNobody();
        bool read = GetDescription(Here(), "a") == "one";
        std::string reason;
        bool refused = !SetDescription(Here(), "b", "two", &reason);
        std::exit(read && refused && reason == "descript.ion cannot be replaced: Permission denied" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(ReadFile(Ion()), content);
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"descript.ion"});
}

// A sticky folder lets another user write files into it but not replace or delete root's file: a
// refusal told with its reason, like a folder that cannot be written, not a failure of the file.
TEST_F(DescriptTest, StickyFolderRefusesAnotherUsersFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
  const std::string content = "\"a\" one\r\n";
  WriteFile(Ion(), content);
  fs::permissions(Ion(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir_, fs::perms::all | fs::perms::sticky_bit);

  EXPECT_EXIT(
      {
        BecomeNobody();
        std::string replaced;
        std::string deleted;
        StoreFailure failure;
        bool refused = !SetDescription(Here(), "b", "two", &replaced, &failure) && !failure.Failed() &&
                       !SetDescription(Here(), "a", "", &deleted, &failure) && !failure.Failed();
        std::exit(refused && replaced == "descript.ion cannot be replaced: Operation not permitted" &&
                          deleted == "descript.ion cannot be deleted: Operation not permitted"
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(Ion()), content);
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"descript.ion"});
}

// Writing beyond `bytes` then fails with EFBIG instead of killing the process.
void LimitFileSize(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  limit.rlim_cur = bytes;
  limit.rlim_max = bytes;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::exit(98);
}

// The failure comes back to the caller, which alone decides to stop; the call writes and decides
// nothing after it.
TEST_F(DescriptTest, FailedWriteKeepsTheOldFile) {
  std::string content;
  for (int i = 0; i < 2000; ++i) {
    content += "file" + std::to_string(i) + ".zip some description\r\n";
  }
  WriteFile(Ion(), content);
  auto is_write_failure = [](const StoreFailure& failure) {
    return failure.error == EFBIG && failure.location == kRunErrorDescriptWrite && failure.doing == "write" &&
           failure.file == "descript.ion" && failure.Text() == "cannot write descript.ion: File too large";
  };

  EXPECT_EXIT(
      {
        LimitFileSize(4096);
        std::string reason;
        StoreFailure failure;
        bool told = !SetDescription(Here(), "new.zip", "never stored", &reason, &failure) &&
                    is_write_failure(failure) && reason == failure.Text();
        const platform::Folder here = Here();
        DescriptionBatch batch(here);
        told = told && !batch.Set("a.zip", "batched").Failed() && is_write_failure(batch.Finish());
        told = told && batch.TakeOutcomes().empty();
        std::exit(told ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(Ion()), content);
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"descript.ion"});
}

// A big file's last rewrite goes out piece by piece as it is made: what lands is what the changes
// make of it, with or without a mark in front, and a write that fails part way leaves
// the old file whole.
TEST_F(DescriptTest, BigLastRewriteIsTheChangedContent) {
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "\"file" + std::to_string(i) + ".zip\" some description\r\n";
  const std::string mark = "\xEF\xBB\xBF";
  struct Case {
    std::string content;
    std::vector<DescriptionChange> changes;
  };
  const std::vector<Case> cases = {
      {lines, {{"file10.zip", "changed"}, {"new.zip", "added"}, {"file19999.zip", ""}}},
      {mark + lines, {{"file0.zip", "first \xC3\xA9"}}},
      {"gone.zip g\r\nplain.zip kept\r\n" + lines, {{"gone.zip", ""}, {"plain.zip", "set"}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    WriteFile(Ion(), cases[i].content);
    const platform::Folder here = Here();
    DescriptionBatch batch(here);
    for (const DescriptionChange& change : cases[i].changes) {
      EXPECT_FALSE(batch.Set(change.name, change.description).Failed());
    }
    EXPECT_FALSE(batch.Finish().Failed());
    EXPECT_EQ(ReadFile(Ion()), ChangeDescriptions(cases[i].content, cases[i].changes));
  }

  WriteFile(Ion(), lines);
  EXPECT_EXIT(
      {
        LimitFileSize(lines.size() / 2);
        const platform::Folder here = Here();
        DescriptionBatch batch(here);
        const bool set = !batch.Set("a.zip", "batched").Failed();
        const StoreFailure failure = batch.Finish();
        std::exit(set && failure.error == EFBIG && failure.location == kRunErrorDescriptWrite ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(Ion()), lines);
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"descript.ion"});
}

// ---- Batches ------------------------------------------------------------------------------------

std::vector<std::pair<bool, std::string>> Outcomes(DescriptionBatch& batch) {
  std::vector<std::pair<bool, std::string>> outcomes;
  for (const DescriptionBatch::Outcome& outcome : batch.TakeOutcomes()) {
    outcomes.emplace_back(outcome.stored, outcome.reason);
  }
  return outcomes;
}

// Within a second the Sets only gather: Finish writes them in one rewrite, and the outcomes come
// in the order of the Sets, a refused one behind the undecided ones before it.
TEST_F(DescriptTest, BatchWritesOnceAndTellsOutcomesInOrder) {
  const std::string before = "\"keep\" me\r\n\"b.zip\" old\r\n";
  WriteFile(Ion(), before);
  const platform::Folder here = Here();
  DescriptionBatch batch(here);
  EXPECT_FALSE(batch.Set("a.zip", "one").Failed());
  EXPECT_FALSE(batch.Set(At("bad\" name"), "never").Failed());
  EXPECT_FALSE(batch.Set("B.ZIP", "two").Failed());
  EXPECT_FALSE(batch.Set("c.zip", "line\r\nend").Failed());
  EXPECT_TRUE(Outcomes(batch).empty());
  EXPECT_EQ(ReadFile(Ion()), before);
  EXPECT_FALSE(batch.Finish().Failed());
  using Outcome = std::pair<bool, std::string>;
  EXPECT_EQ(Outcomes(batch), (std::vector<Outcome>{{true, ""},
                                                   {false, "descript.ion cannot hold the name"},
                                                   {true, ""},
                                                   {false, "the description holds a line end"}}));
  EXPECT_EQ(ReadFile(Ion()), "\"keep\" me\r\n\"b.zip\" two\r\n\"a.zip\" one\r\n");
  EXPECT_TRUE(Outcomes(batch).empty());
}

TEST_F(DescriptTest, BatchRewritesOnceASecondMeanwhile) {
  const platform::Folder here = Here();
  DescriptionBatch batch(here);
  EXPECT_FALSE(batch.Set("a", "1").Failed());
  usleep(1100 * 1000);
  EXPECT_FALSE(batch.Set("b", "2").Failed());
  EXPECT_EQ(ReadFile(Ion()), "\"a\" 1\r\n\"b\" 2\r\n");
  EXPECT_EQ(Outcomes(batch).size(), 2u);
  EXPECT_FALSE(batch.Set("c", "3").Failed());
  EXPECT_TRUE(Outcomes(batch).empty());
  EXPECT_FALSE(batch.Finish().Failed());
  EXPECT_EQ(ReadFile(Ion()), "\"a\" 1\r\n\"b\" 2\r\n\"c\" 3\r\n");
  EXPECT_EQ(Outcomes(batch).size(), 1u);
}

// Each rewrite of a batch changes the content it wrote last, not the file as first read: over
// several rewrites the file is what the changes make of it group by group, with duplicate names,
// plain and nameless lines, a name removed and set again, and a name added and removed.
TEST_F(DescriptTest, BatchOverSeveralRewritesAppliesEachGroupToTheLast) {
  std::string expected =
      "\"keep\" k\r\nplain.txt plain text\r\n\"dup\" one\r\n\"DUP\" two\r\n\r\n \"\" nameless\r\n"
      "\"gone\" g\r\n";
  WriteFile(Ion(), expected);
  const std::vector<std::vector<DescriptionChange>> groups = {
      {{"dup", "first"}, {"new.txt", "n1"}, {"KEEP", "k1"}},
      {{"gone", ""}, {"plain.txt", "p2"}, {"dup", "again"}},
      {{"gone", "back"}, {"DUP", "second"}, {"new.txt", ""}, {"late.txt", "l"}},
  };
  const platform::Folder here = Here();
  DescriptionBatch batch(here);
  for (const std::vector<DescriptionChange>& group : groups) {
    // The last Set of a group comes past the interval and writes the whole group.
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i + 1 == group.size()) usleep(1100 * 1000);
      EXPECT_FALSE(batch.Set(group[i].name, group[i].description).Failed());
    }
    expected = ChangeDescriptions(expected, group);
    EXPECT_EQ(ReadFile(Ion()), expected);
    EXPECT_EQ(Outcomes(batch).size(), group.size());
  }
  EXPECT_FALSE(batch.Finish().Failed());
  EXPECT_EQ(ReadFile(Ion()), expected);
}

// A group whose rewrite the folder refuses is dropped whole: the next group changes the file as
// it is on disk, without the refused descriptions or the names they would have added.
TEST_F(DescriptTest, BatchGroupRefusedLeavesNothingForTheNext) {
  // Refuses the renames it is told to, as a sticky folder refuses to replace another user's file.
  class RefusingRenames : public platform::FileSystem {
   public:
    RefusingRenames() : previous_(platform::PutFileSystemInPlace(this)) {}
    ~RefusingRenames() override { platform::PutFileSystemInPlace(previous_); }
    int Rename(int folder_fd, const char* from, const char* to) override {
      if (refuse) {
        errno = EPERM;
        return -1;
      }
      return FileSystem::Rename(folder_fd, from, to);
    }
    bool refuse = false;

   private:
    platform::FileSystem* previous_;
  };
  WriteFile(Ion(), "\"a\" one\r\n");
  RefusingRenames file_system;
  const platform::Folder here = Here();
  DescriptionBatch batch(here);
  EXPECT_FALSE(batch.Set("A", "two").Failed());
  usleep(1100 * 1000);
  file_system.refuse = true;
  EXPECT_FALSE(batch.Set("c", "added").Failed());
  using Outcome = std::pair<bool, std::string>;
  const Outcome refused{false, "descript.ion cannot be replaced: Operation not permitted"};
  EXPECT_EQ(Outcomes(batch), (std::vector<Outcome>{refused, refused}));
  file_system.refuse = false;
  usleep(1100 * 1000);
  EXPECT_FALSE(batch.Set("b", "three").Failed());
  EXPECT_EQ(Outcomes(batch), (std::vector<Outcome>{{true, ""}}));
  EXPECT_EQ(ReadFile(Ion()), "\"a\" one\r\n\"b\" three\r\n");
  EXPECT_FALSE(batch.Finish().Failed());
}

// Reading ahead changes nothing of what a batch writes or tells: the content is the same, and a
// failure while reading comes from the first Set of a file of that folder, not of another one.
TEST_F(DescriptTest, BatchPreparedAheadWritesAndFailsAsWithout) {
  const std::string before = "\"a\" one\r\nplain two\r\n";
  fs::create_directory(At("sub"));
  WriteFile(Ion(), before);
  WriteFile(At("sub/descript.ion"), before);
  const platform::Folder here = Here();
  {
    DescriptionBatch batch(here);
    batch.Prepare("sub/*.zip");
    EXPECT_FALSE(batch.Set("sub/PLAIN", "changed").Failed());
    EXPECT_FALSE(batch.Set("sub/b", "added").Failed());
    EXPECT_FALSE(batch.Finish().Failed());
  }
  EXPECT_EQ(ReadFile(At("sub/descript.ion")), ChangeDescriptions(before, {{"PLAIN", "changed"}, {"b", "added"}}));
  platform::testing::FaultyFileSystem faults;
  {
    faults.FailRead(1, EIO);
    DescriptionBatch batch(here);
    batch.Prepare("*");
    EXPECT_FALSE(batch.Set("sub/c", "elsewhere").Failed());
    EXPECT_FALSE(batch.Set("a", "read again").Failed());
    EXPECT_FALSE(batch.Finish().Failed());
  }
  EXPECT_EQ(ReadFile(Ion()), ChangeDescriptions(before, {{"a", "read again"}}));
  faults.FailRead(1, EIO);
  DescriptionBatch batch(here);
  batch.Prepare("*");
  EXPECT_FALSE(batch.Set("bad\nname", "refused first").Failed());
  const StoreFailure failure = batch.Set("a", "never");
  EXPECT_EQ(failure.error, EIO);
  EXPECT_EQ(failure.doing, "read");
  EXPECT_EQ(batch.TakeOutcomes().size(), 1u);
}

// A description set from another process meanwhile waits for the batch's lock, and then finds the
// batch's entries in place: neither is lost.
TEST_F(DescriptTest, BatchHoldsTheFolderLockUntilFinish) {
  WriteFile(Ion(), "\"old\" entry\r\n");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  if (child == 0) {
    char byte = 0;
    if (read(go[0], &byte, 1) != 1) _exit(2);
    _exit(SetDescription(Here(), "other", "from the other process") ? 0 : 1);
  }
  const platform::Folder here = Here();
  DescriptionBatch batch(here);
  EXPECT_FALSE(batch.Set("mine", "from the batch").Failed());
  ASSERT_EQ(write(go[1], "x", 1), 1);
  usleep(300 * 1000);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);
  EXPECT_EQ(ReadFile(Ion()), "\"old\" entry\r\n");
  EXPECT_FALSE(batch.Finish().Failed());
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(Ion()), "\"old\" entry\r\n\"mine\" from the batch\r\n\"other\" from the other process\r\n");
  close(go[0]);
  close(go[1]);
}

TEST_F(DescriptTest, BatchInAnUnwritableFolderStoresNothing) {
  WriteFile(Ion(), "\"a\" one\r\n");
  fs::permissions(dir_,
                  fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EXIT(
      {
        BecomeNobody();
        const platform::Folder here = Here();
        DescriptionBatch batch(here);
        bool met = batch.Set("b", "two").Failed() || batch.Set("c", "three").Failed() || batch.Finish().Failed();
        std::vector<DescriptionBatch::Outcome> outcomes = batch.TakeOutcomes();
        bool refused = !met && outcomes.size() == 2;
        for (const DescriptionBatch::Outcome& outcome : outcomes) {
          refused =
              refused && !outcome.stored && outcome.reason == "descript.ion cannot be replaced: Permission denied";
        }
        std::exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(ReadFile(Ion()), "\"a\" one\r\n");
  EXPECT_EQ(Listing(dir_), std::set<std::string>{"descript.ion"});
}

}  // namespace

namespace {

// Every description goes into the file in the file's one encoding, or is refused with the file
// left byte for byte as it was.
TEST_F(DescriptTest, DescriptionsTakeTheEncodingOfTheFile) {
  const std::string kMark = "\xEF\xBB\xBF";
  const WrittenIn utf8;
  const WrittenIn cp1252{TextEncoding::kLegacy, &CodePage::Default()};
  const WrittenIn cp1251{TextEncoding::kLegacy, CodePage::Find(1251)};
  const WrittenIn utf8_for_1251{TextEncoding::kUtf8, CodePage::Find(1251)};
  struct Row {
    std::optional<std::string> before;  // no file
    std::string description;
    WrittenIn written_in;
    std::optional<std::string> after;  // refused when none
    std::string reason;
  };
  const std::string other = "\"other\" keep \xF8\r\n";  // a file of code page 1252
  const std::string other_utf8 = "\"other\" keep \xC3\xB8\r\n";
  const Row rows[] = {
      // A new file, or one of ASCII alone, takes UTF-8 with its mark.
      {std::nullopt, "5 \u20AC \u2013 \u00D8re", utf8, kMark + "\"a\" 5 \u20AC \u2013 \u00D8re\r\n", ""},
      {"\"other\" ascii\r\n", "\u65E5\u672C", utf8, kMark + "\"other\" ascii\r\n\"a\" \u65E5\u672C\r\n", ""},
      {"\"other\" ascii\r\n", "plain", utf8, "\"other\" ascii\r\n\"a\" plain\r\n", ""},
      // UTF-8 stays UTF-8, with its mark or without; the code page's text is converted into it.
      {kMark + "\"other\" x\r\n", "\u00F8", utf8, kMark + "\"other\" x\r\n\"a\" \u00F8\r\n", ""},
      {other_utf8, "\xF8 \x80", cp1252, other_utf8 + "\"a\" \u00F8 \u20AC\r\n", ""},
      {other_utf8, "\x81", cp1252, std::nullopt,
       "descript.ion is in UTF-8, and code page 1252 gives the byte 81 no character"},
      // A file of the code page: UTF-8 text converted where the code page holds it, else refused.
      {other, "\u00DCber \u20AC", utf8,
       other + "\"a\" \xDC"
               "ber \x80\r\n",
       ""},
      {other,
       "\xDC"
       "ber",
       cp1252,
       other + "\"a\" \xDC"
               "ber\r\n",
       ""},
      {other, "\u65E5\u672C", utf8, std::nullopt, "descript.ion is in code page 1252, which has no \u65E5 (U+65E5)"},
      {"\"other\" \xCF\xF0\r\n", "\u041C\u0438\u0440", utf8_for_1251, "\"other\" \xCF\xF0\r\n\"a\" \xCC\xE8\xF0\r\n",
       ""},
      {"\"other\" \xCF\xF0\r\n", "\xCC\xE8\xF0", cp1251, "\"other\" \xCF\xF0\r\n\"a\" \xCC\xE8\xF0\r\n", ""},
  };
  for (const Row& row : rows) {
    std::error_code ignored;
    fs::remove(Ion(), ignored);
    if (row.before) WriteFile(Ion(), *row.before);
    std::string reason;
    EXPECT_EQ(SetDescription(Here(), "a", row.description, &reason, nullptr, row.written_in), row.after.has_value())
        << row.description;
    EXPECT_EQ(ReadFile(Ion()), row.after ? row.after : row.before) << row.description;
    EXPECT_EQ(reason, row.reason);
  }
}

// In one unattended run the first description beyond ASCII decides the file, and the ones after
// it go by that decision.
TEST_F(DescriptTest, ABatchDecidesAFileOfAsciiOnce) {
  WriteFile(Ion(), "\"other\" ascii\r\n");
  const platform::Folder here = Here();
  DescriptionBatch batch(here);
  ASSERT_FALSE(batch.Set("a", "\u00D8re").Failed());
  ASSERT_FALSE(batch.Set("b", "\xF8", WrittenIn{TextEncoding::kLegacy, &CodePage::Default()}).Failed());
  ASSERT_FALSE(batch.Finish().Failed());
  EXPECT_EQ(ReadFile(Ion()), "\xEF\xBB\xBF\"other\" ascii\r\n\"a\" \u00D8re\r\n\"b\" \u00F8\r\n");
  TextEncoding encoding = TextEncoding::kAscii;
  EXPECT_EQ(GetDescription(Here(), "b", nullptr, &encoding), "\u00F8");
  EXPECT_EQ(encoding, TextEncoding::kUtf8);
}

}  // namespace

namespace {

// A big folder's outcomes all come at its last rewrite; a caller takes them a part at a time,
// in the order of the Sets, refusals among them, with nothing lost between the parts.
TEST_F(DescriptTest, OutcomesTakenAPartAtATimeKeepTheirOrder) {
  const platform::Folder here = Here();
  DescriptionBatch batch(here);
  const std::vector<std::string> names = {"a", "b", "bad\nname", "c", "d"};
  for (const std::string& name : names) EXPECT_FALSE(batch.Set(name, "x").Failed());
  EXPECT_FALSE(batch.Finish().Failed());
  std::vector<DescriptionBatch::Outcome> all;
  for (std::size_t part : {2u, 2u, 2u}) {
    const std::vector<DescriptionBatch::Outcome> taken = batch.TakeOutcomes(part);
    EXPECT_LE(taken.size(), part);
    all.insert(all.end(), taken.begin(), taken.end());
  }
  EXPECT_TRUE(batch.TakeOutcomes().empty());
  ASSERT_EQ(all.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(all[i].stored, i != 2) << i;
    EXPECT_EQ(all[i].reason.empty(), i != 2) << i;
  }
}

}  // namespace
// clang-format on
