/*
 * Tests an INI store on real files, along with the byte search that comes with it. The fixture
 * gives a test a private folder; Open writes the starting bytes there and returns a store with a
 * group selected. A test then edits items, compares the text in memory through Buffer and, after
 * Done or Flush, the file through Read; the two are checked apart because edits stay in memory
 * until that write. Cases that need another user or a resource limit run in a forked child through
 * InChild and report by exit code, since a failed expectation in the child would not reach the
 * parent.
 */
#include "lib/ini_file/ini_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include "lib/dates/dates.h"
#include "lib/platform/console.h"
#include "lib/platform/file.h"
#include "lib/platform/folder.h"
#include "lib/platform/process.h"
#include "lib/text/text.h"

// clang-format off: the cases below are tables laid out by hand, a case a line.

namespace {

namespace fs = std::filesystem;

// Owns one temporary folder per test. The names given to the helpers are relative to it and may
// hold a subfolder, such as "site/vitrine.ini", provided the test has created that subfolder
// first.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info->name();
    // A parameterized test's name holds a "/", as in "ChangesOnlyWholeLines/AddsBeforeNextGroup".
    // Left in, it would nest one folder in another, and TearDown would remove just the inner one.
    std::replace(name.begin(), name.end(), '/', '-');
    // The process id keeps test runs going on at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("ini_file-" + std::to_string(getpid()) + "-" + name);
    // A run that died before TearDown may have left a folder of the same name once process ids
    // repeat; its files would spoil tests that expect a missing file.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Some tests take write permission away from the folder. It has to come back first, or an
    // ordinary user could not delete the files inside.
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Write(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // bytes are on hand for whatever opens the file next.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // A store on a file holding `bytes`, with the group selected.
  IniFilePtr Open(const std::string& bytes, const std::string& group = "vitrine") const {
    // Another call in the same test replaces the file, also under a store that is still open on
    // it.
    Write("vitrine.ini", bytes);
    return IniFile::Init(Path("vitrine.ini"), "vitrine", group);
  }

  // FailedWriteLeavesTheOldFile counts the entries of this folder, so a helper file added by the
  // fixture would break that test.
  fs::path dir_;
};

// The text in memory, which can differ from the file: the header made for a missing group shows up
// here before anything is written.
std::string Buffer(const IniFile& ini) { return std::string(ini.Content()); }

// Runs `body` in a child process, as the unprivileged user "nobody" when `unprivileged` and we are
// root; the child's exit code, or -1 when it did not end normally.
int InChild(bool unprivileged, const std::function<void()>& body) {
  // The fork confines changes that cannot be undone, such as a dropped user id or a lowered file
  // size limit, to a process that ends with the body.
  pid_t pid = fork();
  if (pid == 0) {
    // The group goes first, because after setuid the process no longer has the right to change it.
    // Exit code 90 stays clear of the small codes that the bodies use for their own failures.
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
    body();
    // _exit skips the usual cleanup at exit, so pending console output is flushed by hand. A body
    // that calls _exit itself skips this step as well.
    platform::ConsoleFlush();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no exit code; -1 matches none of the codes the tests expect, so
  // a crash counts as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Positions count from 1 and 0 means not found. "[Vitrine]" follows the two bytes "ab", so it is
// found at 3.
TEST(BruteSearchTest, FindsFirstCaseBlindMatchWhollyInside) {
  const std::string buffer = "ab[Vitrine]x\x81y";
  const auto* bytes = buffer.data();
  const auto n = static_cast<std::uint16_t>(buffer.size());
  EXPECT_EQ(BruteSearch(bytes, n, "[VITRINE]"), 3);
  EXPECT_EQ(BruteSearch(bytes, n, "[vitrine]"), 3);
  EXPECT_EQ(BruteSearch(bytes, n, "x\x9A"), 12);  // the console umlauts fold too
  // The match covers bytes 3 to 11, so with a length of 10 its last byte lies outside and it does
  // not count.
  EXPECT_EQ(BruteSearch(bytes, 10, "[VITRINE]"), 0);
  EXPECT_EQ(BruteSearch(bytes, n, ""), 0);
  EXPECT_EQ(BruteSearch(bytes, n, "[vitrines]"), 0);
}

TEST_F(ConfigFileTest, MissingFileGetsDefaultProfileAndIsLeftAsCreated) {
  IniFilePtr ini = IniFile::Init(Path("vitrine.ini"), "vitrine", "vitrine");
  const std::string profile =
      Join(";; ", MakerNotice, ";; Autocreated ", DateText(), " as default profile by vitrine!\r\n\r\n").str();
  EXPECT_EQ(Read("vitrine.ini"), profile);
  // The group asked for is missing from the new profile, so its header is appended in capitals, in
  // memory alone.
  EXPECT_EQ(Buffer(*ini), profile + "[VITRINE]\r\n");
  EXPECT_EQ(ini->Name(), Path("vitrine.ini"));
  // Adding that header does not count as a change, which is why Done below leaves the file without
  // it.
  EXPECT_FALSE(ini->Changed());
  ini->Done(false);
  EXPECT_EQ(Read("vitrine.ini"), profile);
}

TEST_F(ConfigFileTest, GroupNamesSelectTheSameGroup) {
  IniFilePtr ini = Open(";; note\r\n[other]\r\na=1\r\n[vitrine]\r\nb=2\r\n[last]\r\n");
  for (const char* name : {"vitrine", "VITRINE", "[Vitrine]"}) {
    // Moving to another group first makes sure that the next call really selects, rather than
    // finding its group still selected from the round before.
    ASSERT_TRUE(ini->SetGroup("other"));
    ASSERT_TRUE(ini->SetGroup(name)) << name;
    // The start counts from 0 and points at the header: ";; note" and "[other]" take 9 bytes each
    // with their line ends and "a=1" takes 5, which makes 23. The size includes the header line:
    // 11 + 5 = 16.
    EXPECT_EQ(ini->GroupStart(), 23) << name;
    EXPECT_EQ(ini->GroupSize(), 16) << name;
    EXPECT_EQ(ini->Group(), "[VITRINE]");
  }
  EXPECT_FALSE(ini->SetGroup("missing"));
  // A failed SetGroup keeps the earlier selection, so the lookups that follow still read
  // [vitrine].
  EXPECT_EQ(ini->GroupStart(), 23);
  EXPECT_EQ(ini->GetItem("b"), "2");
  EXPECT_EQ(ini->GetItem("a"), "");
  // An empty name selects the whole text, which is why "a" from [other] can now be found.
  EXPECT_TRUE(ini->SetGroup(""));
  EXPECT_EQ(ini->GroupStart(), 0);
  EXPECT_EQ(ini->GroupSize(), ini->Content().size());
  EXPECT_EQ(ini->GetItem("a"), "1");
}

TEST_F(ConfigFileTest, RunOfThePageGeneratorRewritesLastRunAndAddsTheStamp) {
  IniFilePtr ini = Open("[vitrine]\r\noutput=index.html\r\nLastRun=01.01.2000\r\n\r\n");
  EXPECT_EQ(ini->GetItem("output"), "index.html");
  // The stamp holds the time of writing, which the test cannot know exactly. Reading the clock
  // before and after the write gives two candidates, and the file must match one of them even if
  // the clock ticks in between.
  const platform::LocalTime before = platform::Now();
  ini->SetItem("LastRun", DateText());
  ini->Done(false);
  const platform::LocalTime after = platform::Now();
  // The old LastRun line is gone from its place and the new one stands at the end of the group,
  // behind the blank line, which belongs to the group too. The stamp group follows at the end of
  // the file.
  auto expected = [](const platform::LocalTime& t) {
    return Join("[vitrine]\r\noutput=index.html\r\n\r\nLastRun=", DateText(t), "\r\n[ABOUTQUILLON]\r\n").str() +
           Join("vitrine_About=Last modification to this file was on ", LongDateText(t), " at ", ClockText(t),
                "h by vitrine\r\n")
               .str() +
           Join("vitrine_Copyright=", MakerNotice, "\r\nvitrine_CVS=", StoreRevision, "\r\n").str();
  };
  const std::string written = Read("vitrine.ini");
  EXPECT_TRUE(written == expected(before) || written == expected(after)) << written;

  // A second run keeps the stamp items in their order.
  ini = IniFile::Init(Path("vitrine.ini"), "vitrine", "vitrine");
  // LastRun is already the last line of its group, so taking it out and appending it again gives
  // the same text; just the times may differ from the first run.
  ini->SetItem("LastRun", DateText());
  ini->Done(false);
  const std::string again = Read("vitrine.ini");
  EXPECT_TRUE(again == expected(after) || again == expected(platform::Now())) << again;
}

// One row of the SetItem table: the starting file, the call to make and the two results to check.
struct ItemCase {
  const char* name;
  const char* file;
  const char* key;
  const char* value;
  const char* buffer;  // after SetItem(key, value) in the group A
  const char* read;    // GetItem(key) afterwards
};

// gtest finds this function by the argument's type and uses it in failure messages; otherwise it
// would print the raw bytes of the struct.
void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.name; }

// ConfigFileTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class SetItemTest : public ConfigFileTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(SetItemTest, ChangesOnlyWholeLines) {
  const ItemCase& c = GetParam();
  IniFilePtr ini = Open(c.file, "A");
  ini->SetItem(c.key, c.value);
  EXPECT_EQ(Buffer(*ini), c.buffer);
  // Holds for the row that removes an item too: taking a line out is a change like adding one.
  EXPECT_TRUE(ini->Changed());
  EXPECT_EQ(ini->GetItem(c.key), c.read);
}

// SetItem drops the old line and appends the new one at the end of the group. In
// ReplacedLineMovesToTheEnd, X=1 leaves its place before Z=3 and X=9 lands after it, still ahead
// of [B]; the key may be given as "X=". The new line ends in CR LF even among LF lines, as the
// last row shows. The row names become part of the test names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetItemTest,
    ::testing::Values(
        ItemCase{"AddsBeforeNextGroup", "[A]\r\nX=1\r\n\r\n[B]\r\n", "Y", "2", "[A]\r\nX=1\r\n\r\nY=2\r\n[B]\r\n", "2"},
        ItemCase{"ReplacedLineMovesToTheEnd", "[A]\r\nX=1\r\nZ=3\r\n[B]\r\n", "X=", "9", "[A]\r\nZ=3\r\nX=9\r\n[B]\r\n",
                 "9"},
        ItemCase{"KeyInCallersCase", "[A]\r\nname=1\r\n", "Name", "2", "[A]\r\nName=2\r\n", "2"},
        ItemCase{"EmptyValueLineReplaced", "[A]\r\nKey=\r\nX=1\r\n", "Key", "v", "[A]\r\nX=1\r\nKey=v\r\n", "v"},
        ItemCase{"EmptyValueRemoves", "[A]\r\nKey=v\r\nX=1\r\n[B]\r\nKey=w\r\n", "Key", "",
                 "[A]\r\nX=1\r\n[B]\r\nKey=w\r\n", ""},
        ItemCase{"LongerKeyStays", "[A]\r\nSubTitle=a\r\nTitle=b\r\n", "Title", "c", "[A]\r\nSubTitle=a\r\nTitle=c\r\n",
                 "c"},
        ItemCase{"NoteAndValueStay", "[A]\r\n;; LastRun=is set by the run\r\nX=LastRun=\r\n", "LastRun", "d",
                 "[A]\r\n;; LastRun=is set by the run\r\nX=LastRun=\r\nLastRun=d\r\n", "d"},
        ItemCase{"BlanksAroundEqualsReplaced", "[A]\r\n  LastRun = 1\r\n# LastRun=2\r\nX=1\r\n", "LastRun", "d",
                 "[A]\r\n# LastRun=2\r\nX=1\r\nLastRun=d\r\n", "d"},
        ItemCase{"BracketInValueKeepsLineWhole", "[A]\r\nHeader=[x]\r\nX=1\r\n[B]\r\n", "Y", "2",
                 "[A]\r\nHeader=[x]\r\nX=1\r\nY=2\r\n[B]\r\n", "2"},
        ItemCase{"ItemBehindBracketReplacedNotDoubled", "[A]\r\nHeader=[x]\r\nX=1\r\n[B]\r\n", "X", "2",
                 "[A]\r\nHeader=[x]\r\nX=2\r\n[B]\r\n", "2"},
        ItemCase{"LastLineWithoutEndIsEnded", "[A]\r\nX=1", "Y", "2", "[A]\r\nX=1\r\nY=2\r\n", "2"},
        ItemCase{"ItemInLastLineWithoutEnd", "[A]\r\nX=1\r\nY=1", "Y", "2", "[A]\r\nX=1\r\nY=2\r\n", "2"},
        ItemCase{"LfLinesReplacedWhole", "[A]\nX=1\nY=2\n[B]\n", "X", "3", "[A]\nY=2\nX=3\r\n[B]\n", "3"}),
    [](const ::testing::TestParamInfo<ItemCase>& info) { return std::string(info.param.name); });

// A key is the whole key of a line that is not a note: the text of another key, of a note or of a
// value earlier in the group is not it, and blanks around the key and "=" are not part of it.
TEST_F(ConfigFileTest, ItemsAreWholeKeysOfLinesThatAreNoNotes) {
  // Title stands in a note, inside SubTitle, in the value of Note and twice as a key. The first
  // line whose whole key is Title wins, which gives "b" and not "second".
  IniFilePtr ini = Open(
      "[A]\r\n"
      "; the old Title=Secret draft\r\n"
      "  # output=out.html is an example\r\n"
      "SubTitle=a\r\n"
      "Note=Title=in a value\r\n"
      "Title=b\r\n"
      "  output  =   index.html\r\n"
      "Style\t=\tModern\r\n"
      "Header=[x]\r\n"
      "After=1\r\n"
      "Title=second\r\n");
  EXPECT_TRUE(ini->SetGroup("A"));
  // (key, value)
  const std::vector<std::pair<std::string, std::string>> table = {
      {"Title", "b"}, {"title=", "b"}, {"output", "index.html"}, {"Style", "\tModern"},  {"Header", "[x]"},
      {"After", "1"}, {"Missing", ""}, {"the old Title", ""},    {"; the old Title", ""}};
  for (const auto& [key, value] : table) EXPECT_EQ(ini->GetItem(key), value) << key;
}

TEST_F(ConfigFileTest, ItemsTellEveryKeyLineWithItsNumber) {
  IniFilePtr ini = Open(
      "; note\r\n[vitrine]\r\n\r\n; Titel=in a note\r\n Titel = x\r\nno equals here\r\nThreads=0\n[other]\r\nY=1\r\n",
      "vitrine");
  const std::vector<ConfigItem> items = ini->Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].line, 5u);
  EXPECT_EQ(items[0].key, "Titel");
  EXPECT_EQ(items[0].value, "x");
  EXPECT_TRUE(items[0].has_equals);
  EXPECT_EQ(items[1].line, 6u);
  EXPECT_EQ(items[1].key, "no equals here");
  // A line without "=" is still reported, with its text as the key, so a caller can point out a
  // malformed line by its number.
  EXPECT_FALSE(items[1].has_equals);
  EXPECT_EQ(items[2].line, 7u);
  EXPECT_EQ(items[2].key, "Threads");
  EXPECT_EQ(items[2].value, "0");
  EXPECT_TRUE(ini->GroupFound());
  // GroupFound tells whether the file itself had the group; the header that the store makes up in
  // memory for a missing one does not count.
  EXPECT_FALSE(Open("Title=x\r\n", "vitrine")->GroupFound());
}

// Only a "[" that starts a line begins a group: a value holding one, or a group's header text,
// hides nothing and is no group.
TEST_F(ConfigFileTest, BracketInsideAValueEndsNothing) {
  // " [indented]" starts with a blank and so is no header: X=mine after it still belongs to
  // [vitrine], while Y lies behind the real header [next] and is out of reach.
  IniFilePtr ini = Open(
      "[other]\r\nNote=see [vitrine]\r\nX=other\r\n[vitrine]\r\nTitle=[Beta] downloads\r\noutput=index.html\r\n"
      "Exclude01=secret.txt\r\n [indented]\r\nX=mine\r\n[next]\r\nY=1\r\n");
  EXPECT_EQ(ini->GetItem("Title"), "[Beta] downloads");
  EXPECT_EQ(ini->GetItem("output"), "index.html");
  EXPECT_EQ(ini->GetItem("Exclude01"), "secret.txt");
  EXPECT_EQ(ini->GetItem("X"), "mine");
  EXPECT_EQ(ini->GetItem("Y"), "");
  EXPECT_FALSE(ini->SetGroup("indented"));
  EXPECT_FALSE(ini->SetGroup("Beta"));
  ASSERT_TRUE(ini->SetGroup("vitrine"));
  // The new line goes in front of [next], which shows that the group is taken to end there and not
  // at the bracket in Title or at the indented one.
  ini->SetItem("LastRun", "09.01.2006");
  EXPECT_EQ(Buffer(*ini),
            "[other]\r\nNote=see [vitrine]\r\nX=other\r\n[vitrine]\r\nTitle=[Beta] downloads\r\noutput=index.html\r\n"
            "Exclude01=secret.txt\r\n [indented]\r\nX=mine\r\nLastRun=09.01.2006\r\n[next]\r\nY=1\r\n");
}

TEST_F(ConfigFileTest, ValuesEndAtCrOrLfWhateverTheirLength) {
  // The lengths lie on either side of 255. The second value is made of two different halves, so a
  // value put together from the wrong part would show.
  const std::string v254(254, 'v');
  const std::string v300 = std::string(150, 'w') + std::string(150, 'x');
  IniFilePtr ini = Open("[A]\r\nLong=" + v254 + "\r\nLonger=" + v300 + "\r\nLf=unix\nNext=1\nOpen=no end", "A");
  EXPECT_EQ(ini->GetItem("Long"), v254);
  EXPECT_EQ(ini->GetItem("Longer"), v300);
  EXPECT_EQ(ini->GetItem("Lf"), "unix");
  EXPECT_EQ(ini->GetItem("Next"), "1");
  // A value needs a CR or LF to end it; the last line has neither, so its item reads as empty.
  EXPECT_EQ(ini->GetItem("Open"), "");
}

TEST_F(ConfigFileTest, LineLongerThan253IsWrittenWhole) {
  IniFilePtr ini = Open("[A]\r\n", "A");
  // With "Key=" in front the line is 259 characters long before its line end.
  const std::string value(255, 'x');
  ini->SetItem("Key", value);
  EXPECT_EQ(Buffer(*ini), "[A]\r\nKey=" + value + "\r\n");
}

TEST_F(ConfigFileTest, CreateGroupEndsAnOpenLastLine) {
  // Group B is missing, so the store appends its header. The open line X=1 first gets its line
  // end, or the header would become part of the value.
  IniFilePtr ini = Open("[A]\r\nX=1", "B");
  EXPECT_EQ(Buffer(*ini), "[A]\r\nX=1\r\n[B]\r\n");
  EXPECT_FALSE(ini->Changed());
  ini->SetItem("Y", "2");
  EXPECT_EQ(Buffer(*ini), "[A]\r\nX=1\r\n[B]\r\nY=2\r\n");
  EXPECT_EQ(ini->GetItem("Y"), "2");
}

TEST_F(ConfigFileTest, EraseGroupTakesOutItsLines) {
  // The value [1] and the text "see [B]" hold brackets inside a line; neither may be taken for a
  // header when the bounds of a group are worked out.
  IniFilePtr ini = Open("[A]\r\nX=[1]\r\n\r\n[B]\r\nY=2\r\n[C]\r\nN=see [B]\r\n", "A");
  ini->EraseGroup("A");
  EXPECT_EQ(Buffer(*ini), "[B]\r\nY=2\r\n[C]\r\nN=see [B]\r\n");
  // With its group erased, the store selects the whole text instead of keeping a range that no
  // longer exists.
  EXPECT_EQ(ini->GroupSize(), ini->Content().size());
  EXPECT_TRUE(ini->Changed());
  ini->EraseGroup("C");
  EXPECT_EQ(Buffer(*ini), "[B]\r\nY=2\r\n");
  ini->EraseGroup("missing");
  EXPECT_EQ(Buffer(*ini), "[B]\r\nY=2\r\n");
}

TEST_F(ConfigFileTest, EraseGroupLeavesAHeaderInsideAnotherLine) {
  IniFilePtr ini = Open("[A]\r\nN=see [B]\r\nX=1\r\n", "A");
  // Checked first, so that the same check at the end speaks for EraseGroup alone.
  ASSERT_FALSE(ini->Changed());
  ini->EraseGroup("B");
  EXPECT_EQ(Buffer(*ini), "[A]\r\nN=see [B]\r\nX=1\r\n");
  EXPECT_FALSE(ini->Changed());
}

TEST_F(ConfigFileTest, GetLongReadsTheUsualNotations) {
  // "$" and "0x" mark hexadecimal, "&" octal (&17 is 1*8 + 7 = 15) and "%" binary (%101 is 4 + 1 =
  // 5). Hexadecimal may fill all 32 bits, so $FFFFFFFF wraps to -1, while $100000000 needs a 33rd
  // bit and gives 0. Decimal must fit the signed range, so 2147483648 gives 0. Blanks may come
  // before the number but not after it.
  const struct {
    const char* value;
    std::int32_t expected;
  } cases[] = {{"42", 42},
               {"-7", -7},
               {"$1F", 31},
               {"0x1f", 31},
               {"12abc", 0},
               {"", 0},
               {"$FFFFFFFF", -1},
               {"$100000000", 0},
               {"2147483647", 2147483647},
               {"2147483648", 0},
               {"-2147483648", INT32_MIN},
               {"&17", 15},
               {"%101", 5},
               {" \t+42", 42},
               {"42 ", 0},
               {"$", 0},
               {"-", 0},
               {"0X1F", 31}};
  for (const auto& c : cases) {
    IniFilePtr ini = Open(std::string("[vitrine]\r\nN=") + c.value + "\r\n");
    EXPECT_EQ(ini->GetLong("N"), c.expected) << '"' << c.value << '"';
  }
  IniFilePtr ini = Open("[vitrine]\r\n");
  // A missing item reads as 0, like a malformed one, so a caller cannot tell either from a stored
  // 0 by GetLong alone.
  EXPECT_EQ(ini->GetLong("Missing"), 0);
  ini->SetLong("N", -1234);
  EXPECT_EQ(ini->GetItem("N"), "-1234");
  // SetBool writes "TRUE" in capitals, whereas the repair done by GetBool writes "True" or
  // "False".
  ini->SetBool("F", true);
  EXPECT_EQ(ini->GetItem("F"), "TRUE");
}

TEST_F(ConfigFileTest, GetBoolRepairsTheValue) {
  const struct {
    const char* file;
    bool expected;
    // The text expected after the read; nullptr means that the file's text must stay as it is.
    const char* buffer;
  } cases[] = {
      {"[vitrine]\r\n", false, "[vitrine]\r\nFlag=False\r\n"},
      {"[vitrine]\r\nFlag=\r\n", false, "[vitrine]\r\nFlag=False\r\n"},
      {"[vitrine]\r\nFlag=yes\r\nX=1\r\n", true, "[vitrine]\r\nX=1\r\nFlag=True\r\n"},
      {"[vitrine]\r\nFlag=true\r\nX=1\r\n", true, nullptr},
      {"[vitrine]\r\nFlag=False\r\nX=1\r\n", false, nullptr},
      {"[vitrine]\r\nFlag=fAlSe\r\nX=1\r\n", false, nullptr},
  };
  for (const auto& c : cases) {
    IniFilePtr ini = Open(c.file);
    // Reading can write: a missing or empty flag becomes False, and "yes" counts as true and is
    // rewritten as True at the end of the group. The words true and false in whatever case are
    // left alone, so reading them does not mark the store as changed.
    EXPECT_EQ(ini->GetBool("Flag"), c.expected) << c.file;
    EXPECT_EQ(Buffer(*ini), c.buffer == nullptr ? c.file : c.buffer);
    EXPECT_EQ(ini->Changed(), c.buffer != nullptr) << c.file;
  }
}

TEST_F(ConfigFileTest, FlushDropsTheEndOfFileMarkAndKeepsTheStampSelected) {
  // The trailing 0x1A byte is dropped on loading; kept, it would end up between the old items and
  // the stamp group appended behind them.
  IniFilePtr ini = Open("[vitrine]\r\nX=1\r\n\x1a");
  EXPECT_EQ(Buffer(*ini), "[vitrine]\r\nX=1\r\n");
  ini->SetItem("X", "2");
  ini->Flush(false);
  EXPECT_FALSE(ini->Changed());
  // Flush leaves the stamp group selected, so a caller who goes on with its own items must call
  // SetGroup first.
  EXPECT_EQ(ini->Group(), "[ABOUTQUILLON]");
  EXPECT_EQ(ini->GetItem("vitrine_CVS"), StoreRevision);
  const std::string written = Read("vitrine.ini");
  EXPECT_EQ(written, Buffer(*ini));
  EXPECT_TRUE(written.starts_with("[vitrine]\r\nX=2\r\n[ABOUTQUILLON]\r\n")) << written;
  EXPECT_NE(written.back(), '\x1a');
}

TEST_F(ConfigFileTest, BackupKeepsTheOldFile) {
  Write("VITRINE.INI", "[vitrine]\r\nX=1\r\n");
  // The backup's name keeps the case of the stem and swaps the extension for "Bak"; a backup
  // already there is replaced.
  Write("VITRINE.Bak", "an older backup");
  IniFilePtr ini = IniFile::Init(Path("VITRINE.INI"), "vitrine", "vitrine");
  ini->SetItem("X", "2");
  ini->Done(true);
  EXPECT_EQ(Read("VITRINE.Bak"), "[vitrine]\r\nX=1\r\n");
  EXPECT_TRUE(Read("VITRINE.INI").starts_with("[vitrine]\r\nX=2\r\n[ABOUTQUILLON]\r\n"));
}

TEST_F(ConfigFileTest, FlushKeepsPermissions) {
  Write("vitrine.ini", "[vitrine]\r\n");
  // These permissions are narrower than what a new file gets under the usual umask, so a write
  // that put a fresh file in place without copying the mode would show.
  fs::permissions(Path("vitrine.ini"), fs::perms::owner_read | fs::perms::owner_write);
  IniFilePtr ini = IniFile::Init(Path("vitrine.ini"), "vitrine", "vitrine");
  ini->SetItem("X", "1");
  ini->Done(false);
  EXPECT_EQ(fs::status(Path("vitrine.ini")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(Read("vitrine.ini").starts_with("[vitrine]\r\nX=1\r\n"));
}

TEST_F(ConfigFileTest, LargeFileIsReadAndWrittenWhole) {
  // Past 65,535 bytes an offset no longer fits in 16 bits. The group comes after the filler, so
  // finding, reading and adding its items all work beyond that point.
  std::string big;
  while (big.size() < 70000) big += ";; filler line of a large hand-made configuration file\r\n";
  big += "[vitrine]\r\nX=1\r\n";
  IniFilePtr ini = Open(big);
  EXPECT_EQ(ini->Content().size(), big.size());
  EXPECT_EQ(ini->GetItem("X"), "1");
  ini->SetItem("Y", "2");
  EXPECT_EQ(ini->GetItem("Y"), "2");
  EXPECT_EQ(ini->Done(false), 0);
  EXPECT_TRUE(Read("vitrine.ini").starts_with(big + "Y=2\r\n[ABOUTQUILLON]\r\n"));
}

TEST_F(ConfigFileTest, FileIsReachedThroughItsFolder) {
  fs::create_directories(dir_ / "site");
  fs::create_directories(dir_ / "other");
  Write("site/vitrine.ini", "[vitrine]\r\nX=1\r\n");
  Write("other/vitrine.ini", "[vitrine]\r\nX=other\r\n");
  platform::Folder site = platform::Folder::Open(Path("site"), nullptr);
  // The name is given in capitals while the file's name is in small letters: the lookup in the
  // folder ignores case.
  IniFilePtr ini = IniFile::Init(site, "VITRINE.INI", "vitrine", "vitrine");
  // Name joins the resolved path of the folder with the spelling the caller used, not the one on
  // disk.
  EXPECT_EQ(ini->Name(), fs::canonical(Path("site/vitrine.ini")).parent_path().string() + "/VITRINE.INI");
  platform::FileIdentity identity;
  ASSERT_EQ(ini->Identify(&identity), 0);
  struct stat st;
  ASSERT_EQ(::stat(Path("site/vitrine.ini").c_str(), &st), 0);
  // The inode proves that the store holds the file in "site" and not its namesake in "other".
  EXPECT_EQ(identity.inode, st.st_ino);
  // The path to the folder now leads elsewhere: the store still writes where it read.
  fs::rename(Path("site"), Path("moved"));
  // A write that followed the old path again would now land in other/vitrine.ini, which is why
  // that file is checked as well.
  fs::create_directory_symlink(Path("other"), Path("site"));
  EXPECT_EQ(ini->GetItem("X"), "1");
  ini->SetItem("X", "2");
  EXPECT_EQ(ini->Done(false), 0);
  EXPECT_TRUE(Read("moved/vitrine.ini").starts_with("[vitrine]\r\nX=2\r\n[ABOUTQUILLON]\r\n"));
  EXPECT_EQ(Read("other/vitrine.ini"), "[vitrine]\r\nX=other\r\n");
}

TEST_F(ConfigFileTest, UnreadableFileIsNotOverwritten) {
  Write("vitrine.ini", "[vitrine]\r\nX=1\r\n");
  // Mode bits do not stop root from reading, so the attempt is made in a child that gives up root.
  fs::permissions(Path("vitrine.ini"), fs::perms::none);
  // Anyone may create and replace files in this folder, so nothing but the store itself can keep
  // the unreadable file from being overwritten.
  fs::permissions(dir_, fs::perms::all);
  const std::string name = Path("vitrine.ini");
  int code = InChild(true, [&] {
    int error = 0;
    IniFilePtr ini = IniFile::Init(name, "vitrine", "vitrine", &error);
    if (error != EACCES) _exit(2);
    // After the failed read the text may hold just the header of the requested group. Code 1 means
    // that something else got in, code 2 that the wrong error was reported.
    if (ini->Content().size() != std::string("[VITRINE]\r\n").size()) _exit(1);
    ini->SetItem("X", "2");
    ini->Done(false);
  });
  EXPECT_EQ(code, 0);
  fs::permissions(Path("vitrine.ini"), fs::perms::owner_read);
  EXPECT_EQ(Read("vitrine.ini"), "[vitrine]\r\nX=1\r\n");
}

TEST_F(ConfigFileTest, FailedWriteLeavesTheOldFile) {
  const std::string old = "[vitrine]\r\nX=1\r\n";
  const std::string name = Path("vitrine.ini");
  const struct {
    const char* name;
    bool unprivileged;
    std::function<void()> prepare;
  } cases[] = {
      {"file size limit", false,
       [] {
         // Going over the size limit raises SIGXFSZ, which would end the child; with the signal
         // ignored the write fails with an error that the store can report.
         std::signal(SIGXFSZ, SIG_IGN);
         // The old file is 16 bytes and fits under 40, so a backup copy could succeed. The new
         // text, with a value of 100 characters, cannot, so the failure comes while the new file
         // is being written.
         rlimit limit{40, 40};
         setrlimit(RLIMIT_FSIZE, &limit);
       }},
      {"read-only folder", true, [] {}},
  };
  for (const auto& c : cases) {
    Write("vitrine.ini", old);
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    // The owner loses write permission too, because in a run without root the child is still the
    // owner of the folder.
    if (c.unprivileged) fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
    for (bool backup : {false, true}) {
      int code = InChild(c.unprivileged, [&] {
        c.prepare();
        IniFilePtr ini = IniFile::Init(name, "vitrine", "vitrine");
        ini->SetItem("X", std::string(100, 'x'));
        // Done has to report the failure; a 0 here would tell the caller that the item had been
        // saved.
        if (ini->Done(backup) == 0) _exit(3);
      });
      EXPECT_EQ(code, 0) << c.name;
      EXPECT_EQ(Read("vitrine.ini"), old) << c.name << " backup " << backup;
      EXPECT_FALSE(fs::exists(Path("vitrine.Bak"))) << c.name;
      // One entry means that the old file stands alone: no half-written file was left behind, with
      // or without a backup.
      EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << c.name;
    }
  }
}

// The write-back is made in the file as it is at that moment: what was edited while the store was
// held stays, and only the items the program set (and the stamp) change.
TEST_F(ConfigFileTest, FlushMakesItsChangesInTheFileAsItIsThen) {
  IniFilePtr ini = Open("[vitrine]\r\nTitle=Old\r\nLastRun=01.01.2026\r\nExclude01=a.zip\r\n");
  ini->SetItem("LastRun", "24.12.2026");
  // The item is not in the file yet, but its removal is remembered: the Gone=1 that turns up below
  // is taken out on the write.
  ini->SetItem("Gone", "");
  // Plays an edit made by someone else while the store is open. The new Title and Exclude02 must
  // survive, though the store's own text has neither.
  Write("vitrine.ini",
        "[other]\r\nY=1\r\n[vitrine]\r\nTitle=New\r\nLastRun=01.01.2026\r\nExclude01=a.zip\r\n"
        "Exclude02=secret-draft.zip\r\nGone=1\r\n");
  EXPECT_EQ(ini->Done(false), 0);
  const std::string written = Read("vitrine.ini");
  EXPECT_TRUE(
      written.starts_with("[other]\r\nY=1\r\n[vitrine]\r\nTitle=New\r\nExclude01=a.zip\r\n"
                          "Exclude02=secret-draft.zip\r\nLastRun=24.12.2026\r\n[ABOUTQUILLON]\r\n"))
      << written;

  // A group the program asked for that the file no longer has is made again; a file removed
  // meanwhile is not.
  ini = Open("[vitrine]\r\nX=1\r\n");
  ini->SetItem("LastRun", "25.12.2026");
  // The group is gone from the file, so the write appends its header in capitals and puts LastRun
  // under it.
  Write("vitrine.ini", "[other]\r\nY=1\r\n");
  EXPECT_EQ(ini->Done(false), 0);
  EXPECT_TRUE(Read("vitrine.ini").starts_with("[other]\r\nY=1\r\n[VITRINE]\r\nLastRun=25.12.2026\r\n"));
  ini = Open("[vitrine]\r\nX=1\r\n");
  ini->SetItem("LastRun", "26.12.2026");
  fs::remove(Path("vitrine.ini"));
  // Done reports success although nothing was written: a file deleted in the meantime stays
  // deleted.
  EXPECT_EQ(ini->Done(false), 0);
  EXPECT_FALSE(fs::exists(Path("vitrine.ini")));
}

TEST_F(ConfigFileTest, FileLargerThanTheLimitIsRefused) {
  for (const std::uint32_t size : {kLargestConfigFile, kLargestConfigFile + 1}) {
    std::string content = "[vitrine]\r\nX=1\r\n";
    // Filling up with ";" adds one long note, which brings the file to the exact size without
    // adding an item.
    content += std::string(size - content.size(), ';');
    IniFilePtr ini = Open(content);
    int error = 0;
    // Opened again because Open does not pass on the load error.
    ini = IniFile::Init(Path("vitrine.ini"), "vitrine", "vitrine", &error);
    // The limit is inclusive: a file of exactly this size loads, and one byte more gives EFBIG.
    if (size == kLargestConfigFile) {
      EXPECT_EQ(error, 0);
      EXPECT_EQ(ini->GetItem("X"), "1");
      continue;
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ini->GetItem("X"), "");
    // The set item must not reach the disk: a write from the empty store would replace a file that
    // was not loaded.
    ini->SetItem("LastRun", "24.12.2026");
    ini->Done(false);
    EXPECT_EQ(Read("vitrine.ini"), content);
  }
  EXPECT_EQ(LoadErrorText(EFBIG), "larger than 1 MiB");
  // A sparse file is refused as soon as the limit is passed, not read whole.
  { std::ofstream(Path("vitrine.ini"), std::ios::binary) << "[vitrine]\r\n"; }
  // This sets the length to 1 TiB without storing data. Reading it to the end before checking the
  // size would take far too long or run out of memory.
  fs::resize_file(Path("vitrine.ini"), std::uintmax_t{1} << 40);
  int error = 0;
  IniFilePtr ini = IniFile::Init(Path("vitrine.ini"), "vitrine", "vitrine", &error);
  EXPECT_EQ(error, EFBIG);
}

// A shared file that this user may read but not replace is read and left as it is, with no failure.
TEST_F(ConfigFileTest, StampOnlyWhereAllowedLeavesARefusedFileQuietly) {
  const std::string old = "[vitrine]\r\nX=1\r\n";
  Write("vitrine.ini", old);
  // Others may list and enter the folder but not write to it, so the child can read the file but
  // cannot put a new one in its place.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  const std::string name = Path("vitrine.ini");
  for (bool quiet : {false, true}) {
    int code = InChild(true, [&] {
      IniFilePtr ini = IniFile::Init(name, "vitrine", "vitrine");
      if (ini->GetItem("X") != "1") _exit(2);
      // Called before the write, this turns the refusal from a failure into a 0 from Done; the
      // file stays the same in both rounds.
      if (quiet) ini->StampOnlyWhereAllowed();
      ini->SetItem("LastRun", "24.12.2026");
      // The exit code carries the result of Done, so the parent expects 1 without the call and 0
      // with it; code 2 is kept for a file that could not be read.
      _exit(ini->Done(false) == 0 ? 0 : 1);
    });
    EXPECT_EQ(code, quiet ? 0 : 1);
    EXPECT_EQ(Read("vitrine.ini"), old);
  }
}

}  // namespace
// clang-format on
