/*
 * Writes single entries through ClassicPage into page.html in a scratch folder and compares what
 * is then on disk, byte for byte, with a line laid out by hand. Head and End are not called, so
 * the file holds just the entry's line.
 */
#include "vitrine/page/classic_page.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/digests/algorithms.h"
#include "lib/platform/scratch_folder.h"

namespace {

DigestValues MD5Of(std::string_view text) { return DigestsOfText(text, DigestSet(DigestAlgorithm::kMD5)); }

// 24.12.2026, as the folder search packs it.
constexpr PackedDateTime kChristmas = (46u << 25) | (12u << 21) | (24u << 16);

using ClassicPageTest = platform::testing::ScratchFolder;

TEST_F(ClassicPageTest, EntryLines) {
  // The name "a b&.zip" in both links of its line, up to the end of the opening tag.
  const std::string target = "href=\"a%20b&amp;.zip\">";
  // The digits are the MD5 of "abc", the text the first case hashes.
  const std::string with_digest = "MD5 checksum: 900150983cd24fb0d6963f7d28e17f72  click here to download!";
  const std::string without_digest = "MD5 checksum: n/a  click here to download!";
  struct Case {
    PageEntry entry;
    std::string line;
  };
  // Sizes stand right-aligned in twelve characters: "1.234.567" gets three blanks before it, "n/a"
  // nine. With the flag before the digest false and no digest, the first link is left empty.
  const Case cases[] = {
      {{"a b&.zip", 1234567, kChristmas, kAttrArchive, true, MD5Of("abc"), "Big <b>file</b>", ""},
       "<br>24.12.2026<b>   1.234.567</b>  <b><a " + target + "<img src=\"file.gif\" ALT=\"" + with_digest +
           "\" title=\"" + with_digest + "\" border=0></a>  <a " + target +
           "a b&amp;.zip</a> </b><img src=\"new.gif\" ALT=\"updated/refreshed file!\"> <small>Big <b>file</b></small>"},
      // A file that could not be read: the picture link says so.
      {{"a b&.zip", 0, kChristmas, 0, true, std::nullopt, "", ""},
       "<br>24.12.2026<b>         n/a</b>  <b><a " + target + "<img src=\"file.gif\" ALT=\"" + without_digest +
           "\" title=\"" + without_digest + "\" border=0></a>  <a " + target + "a b&amp;.zip</a> </b>"},
      // The checksum list has no size to tell; without checksums the picture link goes.
      {{"md5sums.md5", std::nullopt, kChristmas, 0, false, std::nullopt, "Caf\xC3\xA9", ""},
       "<br>24.12.2026<b>         n/a</b>  <b><a href=\"md5sums.md5\"></a>  <a href=\"md5sums.md5\">md5sums.md5</a> "
       "</b><small>Caf&#233;</small>"},
      // A size beyond its column is written whole.
      {{"big", 5368709120000ULL, kChristmas, 0, false, std::nullopt, "", ""},
       "<br>24.12.2026<b>5.368.709.120.000</b>  <b><a href=\"big\"></a>  <a href=\"big\">big</a> </b>"},
  };
  for (const Case& c : cases) {
    PageFile page;
    ASSERT_EQ(page.Create(platform::Folder::OpenCurrent(nullptr), "page.html"), 0);
    ClassicPage().Entry(page, c.entry);
    // Closed before the file is read back, so that the comparison sees the finished page.
    ASSERT_EQ(page.Close(), 0);
    // The cases leave out the line break, so it is added here.
    EXPECT_EQ(ReadFile("page.html"), c.line + "\r\n") << c.entry.name;
  }
}

}  // namespace
