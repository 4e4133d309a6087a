/*
 * Checks the modern page by writing small listings through ModernPage into a page.html, reading
 * that file back and comparing its HTML with the expected text. The text helpers for sizes,
 * escaping and times are checked directly, without a page. The page tests keep one order of calls:
 * Create, Head, the entries, End, Close, and only then the read. The fixture pins the time zone
 * around its tests, because the rows carry a UTC offset that would otherwise depend on the
 * machine.
 */
#include "vitrine/page/modern_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "lib/digests/algorithms.h"
#include "vitrine/outputs/iso_time.h"
#include "lib/platform/scratch_folder.h"

namespace {

// Fills in MD5 alone, the algorithm a default ModernPageSetup shows in its checksum column.
DigestValues MD5Of(std::string_view text) { return DigestsOfText(text, DigestSet(DigestAlgorithm::kMD5)); }

// 24.12.2026 19:22:06, as the folder search packs it.
constexpr PackedDateTime kChristmas = (46u << 25) | (12u << 21) | (24u << 16) | (19u << 11) | (22u << 5) | 3u;

// Central European time: an hour ahead of UTC in winter, two in summer.
class ModernPageTest : public platform::testing::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    const char* zone = std::getenv("TZ");
    // Copied into a string before setenv runs, since the pointer from getenv may no longer be
    // valid once the variable changes.
    old_zone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
    // A rule in POSIX form, where the sign counts westward: CET-1 is one hour east of UTC. Summer
    // time runs from the last Sunday of March to the last Sunday of October. Spelling the rule out
    // makes the offsets independent of an installed zone database.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library take up the changed variable.
    tzset();
  }
  // Undoes SetUp in reverse order: the zone first, then the base fixture. A variable that was not
  // set is removed rather than set to an empty text, which would be a different state.
  void TearDown() override {
    if (old_zone_) {
      setenv("TZ", old_zone_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    ScratchFolder::TearDown();
  }

  // The page of `entries` under `setup`, between the opening of the listing and its end.
  std::string Rows(const ModernPageSetup& setup, const std::vector<PageEntry>& entries) {
    PageFile page;
    EXPECT_EQ(page.Create(platform::Folder::OpenCurrent(nullptr), "page.html"), 0);
    ModernPage writer(setup);
    writer.Head(page, PageHead());
    for (const PageEntry& entry : entries) writer.Entry(page, entry);
    // End comes before the rows are cut out, because with folders listed the rows of files are
    // held back in the writer while folders are still being written.
    writer.End(page, PageEnd());
    // Close must come before the read: PageFile gathers the text in a buffer and puts the file
    // under its name only here.
    EXPECT_EQ(page.Close(), 0);
    const std::string html = ReadFile("page.html");
    // 9 is the length of the marker itself, seven characters of tag plus CR LF, so the result
    // starts at the first row and keeps the CR LF that ends each row.
    const std::size_t begin = html.find("<tbody>\r\n") + 9;
    return html.substr(begin, html.find("</tbody>") - begin);
  }

  // Empty when TZ was not set before the test.
  std::optional<std::string> old_zone_;
};

// One decimal from KiB upward, whole numbers for bytes. The unit is chosen after rounding: 1048524
// bytes are 1023.949 KiB and stay "1023.9 KiB", while one byte more rounds to 1024.0 and so
// becomes "1.0 MiB". The largest 64-bit value shows that EiB suffices as the last unit.
TEST(ModernPageText, HumanSizes) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1468006, "1.4 MiB"},
      {1048524, "1023.9 KiB"},
      {1048525, "1.0 MiB"},  // 1023.95 KiB
      {5368709120ULL, "5.0 GiB"},
      {~0ULL, "16.0 EiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(HumanSize(bytes), text) << bytes;
}

// The single quote passes unchanged, so attribute values built from this text have to stand in
// double quotes. A tab is kept. The control U+0085 takes two bytes in UTF-8 but gives one "?", so
// replacement goes by character and not by byte.
TEST(ModernPageText, HtmlTextEscapesMarkupAndDropsControls) {
  const std::pair<const char*, const char*> cases[] = {
      {"a<b>&\"c\"'", "a&lt;b&gt;&amp;&quot;c&quot;'"},
      {"Caf\xC3\xA9 \xF0\x9F\x98\x80", "Caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"tab\there\x01\x7F\xC2\x85", "tab\there???"},
      {"\xEF\xBF\xBF", "?"},  // a noncharacter
  };
  for (const auto& [text, html] : cases) EXPECT_EQ(HtmlText(text), html) << text;
}

TEST(ModernPageText, IsoTimes) {
  // The packed form counts years from 1980 and seconds in steps of two, so 46 gives 2026 and 3
  // gives the 06 in the results below.
  const platform::LocalTime t = Unpacked(kChristmas);
  EXPECT_EQ(IsoMinute(t), "2026-12-24 19:22");
  EXPECT_EQ(IsoWithOffset(t, 3600), "2026-12-24T19:22:06+01:00");
  // The offset is in seconds east of UTC; a negative one with a half hour checks that the sign
  // applies to hours and minutes together.
  EXPECT_EQ(IsoWithOffset(t, -(9 * 3600 + 30 * 60)), "2026-12-24T19:22:06-09:30");
  EXPECT_EQ(IsoUtc(t, 3600), "2026-12-24T18:22:06Z");
  // Across midnight and the year's end.
  platform::LocalTime new_year = t;
  new_year.year = 2027;
  new_year.month = 1;
  new_year.day = 1;
  new_year.hour = 0;
  EXPECT_EQ(IsoUtc(new_year, 3600), "2026-12-31T23:22:06Z");
  // West of UTC the offset is added back: 19:22 plus five hours is 00:22 on the following day.
  EXPECT_EQ(IsoUtc(t, -5 * 3600), "2026-12-25T00:22:06Z");
}

TEST_F(ModernPageTest, Rows) {
  // The cell shared by the cases below: the attribute holds seconds and the winter offset, the
  // visible text stops at the minute.
  const std::string christmas = "<td><time datetime=\"2026-12-24T19:22:06+01:00\">2026-12-24 19:22</time></td>";
  struct Case {
    PageEntry entry;
    std::string row;
  };
  // An absent size gives data-v -1, which keeps it apart from the 0 of an empty file. A folder's
  // count is files plus folders below it, here 4 + 1 = 5. In the code page case the two characters
  // "\n" in the description become a line break, and the text from byte 0x04 on does not appear.
  // The literals there are split before "e" because a hex escape would otherwise take that letter
  // as another digit.
  const Case cases[] = {
      // Names and descriptions are text, whatever they hold; links are percent-encoded.
      {{"a b&<i>.zip", 1468006, kChristmas, kAttrArchive, true, MD5Of("abc"), "Big <b>file</b>", ""},
       "<tr><td><a href=\"a%20b&amp;%3Ci%3E.zip\"><svg class=\"i\" role=\"img\" aria-label=\"Archive\"><use "
       "href=\"#Z\"/></svg>a b&amp;&lt;i&gt;.zip</a><span class=\"u\">updated</span></td><td data-v=\"1468006\" "
       "title=\"1468006 B\">1.4 MiB</td>" +
           christmas +
           "<td>Big &lt;b&gt;file&lt;/b&gt;</td><td class=\"h\"><code tabindex=\"0\">900150983cd24fb0d6963f7d28e17f72"
           "</code></td></tr>"},
      // Code page 1252 in a name and a description shows as its characters; the link keeps the bytes.
      {{"caf\xE9.txt", 0, kChristmas, 0, true, std::nullopt,
        "Gr\xFC\xDF"
        "e\\n\x80 5\x04\xC2",
        ""},
       "<tr><td><a href=\"caf%E9.txt\"><svg class=\"i\" role=\"img\" aria-label=\"Text\"><use href=\"#T\"/></svg>"
       "caf\xC3\xA9.txt</a></td><td data-v=\"0\" title=\"0 B\">0 B</td>" +
           christmas +
           "<td>Gr\xC3\xBC\xC3\x9F"
           "e<br>\xE2\x82\xAC 5</td><td></td></tr>"},
      // The checksum list has no size to tell.
      {{"md5sums.md5", std::nullopt, kChristmas, 0, true, std::nullopt, "", ""},
       "<tr><td><a href=\"md5sums.md5\"><svg class=\"i\" role=\"img\" aria-label=\"Checksums or signature\"><use "
       "href=\"#H\"/></svg>md5sums.md5</a></td>"
       "<td data-v=\"-1\">n/a</td>" +
           christmas + "<td></td><td></td></tr>"},
      {{"pub", 0, kChristmas, kAttrFolder, true, std::nullopt, "Folder", ""},
       "<tr class=\"d\"><td><a href=\"pub/\"><svg class=\"i\" role=\"img\" aria-label=\"Folder\"><use "
       "href=\"#D\"/></svg>pub</a></td><td data-v=\"-1\"></td>" +
           christmas + "<td>Folder</td><td></td></tr>"},
      // A subfolder of a tree shows what is below it; the way up is a folder of its own kind.
      {{"sub", 0, kChristmas, kAttrFolder, true, std::nullopt, "", "sub/index.html", std::nullopt,
        FolderContent{1468006, 4, 1}},
       "<tr class=\"d\"><td><a href=\"sub/index.html\"><svg class=\"i\" role=\"img\" aria-label=\"Folder\"><use "
       "href=\"#D\"/></svg>sub</a></td><td data-v=\"1468006\" title=\"1468006 B\">1.4 MiB<small>5 entries</small>"
       "</td>" +
           christmas + "<td></td><td></td></tr>"},
      {{"..", 0, kChristmas, kAttrFolder, true, std::nullopt, "", "../index.html"},
       "<tr class=\"d p\"><td><a href=\"../index.html\"><svg class=\"i\" role=\"img\" aria-label=\"Parent folder\">"
       "<use href=\"#D\"/></svg>..</a></td><td data-v=\"-1\"></td>" +
           christmas + "<td></td><td></td></tr>"},
  };
  // Each case gets a page of its own, so a row cannot depend on the ones before it.
  for (const Case& c : cases) EXPECT_EQ(Rows(ModernPageSetup(), {c.entry}), c.row + "\r\n") << c.entry.name;

  // Summer time, and no checksum column.
  ModernPageSetup without_checksums;
  without_checksums.checksums = false;
  // 1 July 2026 at midnight: the offset must follow the entry's own date, +02:00 here, and not the
  // one in force when the test runs.
  const PageEntry summer{"s", 1, (46u << 25) | (7u << 21) | (1u << 16), 0, false, std::nullopt, "", ""};
  EXPECT_EQ(Rows(without_checksums, {summer}),
            "<tr><td><a href=\"s\"><svg class=\"i\" role=\"img\" aria-label=\"File\"><use href=\"#F\"/></svg>s</a>"
            "</td><td data-v=\"1\" title=\"1 B\">1 B</td><td><time datetime=\"2026-07-01T00:00:00+02:00\">2026-07-01 "
            "00:00</time></td>"
            "<td></td></tr>\r\n");
}

TEST_F(ModernPageTest, FoldersGoFirstInTheirOwnOrder) {
  ModernPageSetup setup;
  // This makes the writer hold back the rows of files; the entries below mix both kinds on
  // purpose.
  setup.folders = true;
  setup.checksums = false;
  const std::vector<PageEntry> entries = {
      {"b.txt", 1, kChristmas, 0, false, std::nullopt, "", ""},
      {"z", 0, kChristmas, kAttrFolder, false, std::nullopt, "", ""},
      {"a.txt", 1, kChristmas, 0, false, std::nullopt, "", ""},
      {"y", 0, kChristmas, kAttrFolder, false, std::nullopt, "", ""},
  };
  const std::string rows = Rows(setup, entries);
  std::vector<std::size_t> at;
  for (const char* name : {">z<", ">y<", ">b.txt<", ">a.txt<"}) at.push_back(rows.find(name));
  // A name that is not found yields npos, the largest value, which could still pass as sorted when
  // it stands last. In a sorted list, checking the last position is therefore enough to prove that
  // all four were found.
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && at.back() != std::string::npos) << rows;
}

// Fills nearly every part of the page at once, in German, and checks that the parts appear in
// order. The title and the custom lines go out as markup, so the title's "&" stays, while folder
// names in the trail are escaped.
TEST_F(ModernPageTest, HeadAndEnd) {
  ModernPageSetup setup;
  setup.language = "de";
  // Set besides the language: that one gives the lang attribute, this one the labels.
  setup.words = FindPageWords("de");
  setup.order = ListingOrder::kSize;
  setup.checksum_lists.push_back({"md5sums.md5", "md5sum"});
  PageHead head;
  head.title = "Downloads & more";
  head.header.push_back({TextLine::Source::kValue, "<meta name=\"x\" content=\"Caf\xE9\">"});
  head.text_before.push_back({TextLine::Source::kIncluded, "<h2>Hello</h2>"});
  // The last step has no link: it is the page's own folder and is marked as the current page
  // instead of getting an href.
  head.trail = {{"pub", "../../index.html"}, {"a&b", "../index.html"}, {"c", ""}};
  head.no_index = true;
  // Seconds are left at their default, hence the 19:22:00 in the expected attribute.
  platform::LocalTime updated;
  updated.year = 2026;
  updated.month = 12;
  updated.day = 24;
  updated.hour = 19;
  updated.minute = 22;
  head.updated = updated;
  PageEnd end;
  // The expected total does not come from this number but from the rows: 1468006 + 1048576 =
  // 2516582 bytes, or 2,4 MiB.
  end.total_bytes = 1468006;
  end.entries_added = 3;
  end.script_note = false;
  end.text_at_end.push_back({TextLine::Source::kValue, "<p>Bye</p>"});

  PageFile page;
  ASSERT_EQ(page.Create(platform::Folder::OpenCurrent(nullptr), "page.html"), 0);
  ModernPage writer(setup);
  writer.Head(page, head);
  // A file, a folder listed outside a tree, and a subfolder of a tree with what is below it.
  writer.Entry(page, {"f", 1468006, kChristmas, 0, true, std::nullopt, "", ""});
  writer.Entry(page, {"plain", 0, kChristmas, kAttrFolder, true, std::nullopt, "", ""});
  writer.Entry(page, {"sub", 0, kChristmas, kAttrFolder, true, std::nullopt, "", "sub/index.html", std::nullopt,
                      FolderContent{1048576, 20, 2}});
  // The way up must not count: the totals stay at four folders.
  writer.Entry(page, {"..", 0, kChristmas, kAttrFolder, true, std::nullopt, "", "../index.html"});
  writer.End(page, end);
  ASSERT_EQ(page.Close(), 0);
  const std::string html = ReadFile("page.html");

  const char* in_order[] = {
      "<!DOCTYPE html>\r\n<html lang=\"de\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n",
      "<meta name=\"robots\" content=\"noindex\">\r\n",
      "\t<meta name=\"x\" content=\"Caf\xC3\xA9\">\r\n<title>Downloads & more \xE2\x80\x93 pub/a&amp;b/c</title>",
      "Zuletzt aktualisiert: <time datetime=\"2026-12-24T19:22:00+01:00\">2026-12-24 19:22</time>",
      "<p class=\"m\">Downloads & more</p>",
      ("<nav aria-label=\"Ordner\"><h1 id=\"h\"><a href=\"../../index.html\">pub</a><span>/</span><a "
       "href=\"../index.html\">a&amp;b</a><span>/</span><a aria-current=\"page\">c</a></h1></nav>"),
      "  <h2>Hello</h2>\r\n",
      "<label>Filter <input type=\"search\"></label>",
      "<table id=\"t\" class=\"k\" aria-labelledby=\"h\">",
      ("<th scope=\"col\">Name</th><th scope=\"col\" aria-sort=\"descending\">Größe</th><th scope=\"col\">Datum</th>"
       "<th scope=\"col\">Beschreibung</th><th scope=\"col\">MD5</th>"),
      "1,0 MiB<small>22 Einträge</small>",
      // Two folders listed and two below one of them; the file here and the twenty below.
      "Gesamt: 4 Ordner, 21 Dateien, <span title=\"2516582 B\">2,4 MiB</span>",
      ("Prüfsummen: <a href=\"md5sums.md5\">md5sums.md5</a>; heruntergeladene Dateien prüfen mit <code>md5sum -c "
       "md5sums.md5</code>"),
      "<footer>\r\n<p>Webseite erstellt mit",
      "\t<p>Bye</p>\r\n</footer>\r\n</body>\r\n</html>\r\n",
  };
  std::size_t at = 0;
  for (const char* piece : in_order) {
    // Each search starts where the previous piece was found, so a piece that is present but too
    // early in the page fails too.
    const std::size_t found = html.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << "\n---\n" << html;
    at = found;
  }
  // -NoJava: no script, so no controls either.
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST_F(ModernPageTest, WithoutATitleThePageIsNamedForItsFolder) {
  PageHead head;
  head.trail = {{"top", ""}};
  PageFile page;
  ASSERT_EQ(page.Create(platform::Folder::OpenCurrent(nullptr), "page.html"), 0);
  // Braces, since parentheses around ModernPageSetup() would declare a function.
  ModernPage writer{ModernPageSetup()};
  writer.Head(page, head);
  writer.End(page, PageEnd());
  ASSERT_EQ(page.Close(), 0);
  const std::string html = ReadFile("page.html");
  EXPECT_NE(html.find("<title>top</title>"), std::string::npos) << html;
  EXPECT_NE(html.find("<h1 id=\"h\"><a aria-current=\"page\">top</a></h1>"), std::string::npos) << html;
  EXPECT_EQ(html.find("robots"), std::string::npos);
}

// The page's size: its fixed part, and what each entry adds beyond its name, description and
// checksum.
TEST_F(ModernPageTest, SmallPage) {
  PageEnd end;
  end.total_bytes = 0;
  PageFile page;
  ASSERT_EQ(page.Create(platform::Folder::OpenCurrent(nullptr), "page.html"), 0);
  ModernPage writer{ModernPageSetup()};
  writer.Head(page, PageHead());
  writer.End(page, end);
  ASSERT_EQ(page.Close(), 0);
  const std::string html = ReadFile("page.html");
  // Style, script and the sprite of the twelve icons.
  EXPECT_LE(html.size(), 10240u);
  const std::size_t script = html.find("<script>");
  ASSERT_NE(script, std::string::npos);
  // 8 is the length of the opening tag, so the limit applies to the script's text alone.
  EXPECT_LE(html.find("</script>") - script - 8, 4096u);

  const PageEntry entry{"n", 123456789, kChristmas, kAttrArchive, true, MD5Of(""), "d", ""};
  // Takes off the CR LF, the 32 hex digits of the MD5 and the one-letter description. The entry
  // has a date, a checksum and the "updated" mark, so the limit is tested on a well-filled row.
  EXPECT_LE(Rows(ModernPageSetup(), {entry}).size() - 2 - 32 - 1, 400u);
}

}  // namespace
