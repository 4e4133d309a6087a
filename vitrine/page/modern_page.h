// The modern page: HTML5 in UTF-8 for today's browsers and phones. One table of name, size, date,
// description and checksum, folders first; light and dark by the visitor's preference; the style
// and the icons inside the page, so it needs no other file and works from file:// as from any
// static host. A small script sorts by the column headers and filters by a typed text; without
// it the page shows the listing's own order and no controls.
#ifndef VITRINE_MODERN_PAGE_H_
#define VITRINE_MODERN_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/digests/algorithms.h"
#include "lib/text/encoding.h"
#include "vitrine/listing/listing_order.h"
#include "vitrine/page/page_words.h"
#include "vitrine/page/page_writer.h"

// What the modern page needs beyond the page data.
struct ModernPageSetup {
  std::string language = "en";  // the page's lang
  // The page's fixed words: those of the language, or English where the table lacks it.
  const PageWords* words = &EnglishPageWords();
  bool checksums = true;                             // the table has a checksum column (no -NoMD5)
  DigestAlgorithm checksum = DigestAlgorithm::kMD5;  // the one it shows, named in its header
  std::vector<ChecksumListLink> checksum_lists;
  ListingOrder order = ListingOrder::kFolder;        // the column the rows stand sorted by
  bool folders = false;                              // folders are listed: they go first
  const CodePage* code_page = &CodePage::Default();  // the folder's, of text that is not UTF-8
};

class ModernPage : public PageWriter {
 public:
  explicit ModernPage(ModernPageSetup setup);
  void Head(PageFile& page, const PageHead& head) override;
  void FormatEntry(const PageEntry& entry, std::string* line) const override { WriteRow(*line, entry); }
  void WriteEntry(PageFile& page, const PageEntry& entry, std::string_view line) override;
  void End(PageFile& page, const PageEnd& end) override;

 private:
  void WriteRow(std::string& row, const PageEntry& entry) const;
  void Count(const PageEntry& entry);

  ModernPageSetup setup_;
  // With folders listed, the rows of files wait here until every folder's row is written.
  std::string file_rows_;
  // What the rows hold, the subfolders' content in a tree included, for the totals.
  FolderContent listed_;
};

// A size as a visitor reads it: "512 B", "1.4 KiB", "3.0 GiB"; `point` is the decimal point.
std::string HumanSize(std::uint64_t bytes, char point = '.');

// UTF-8 text as HTML text: "&", "<", ">" and the double quote as references, and the controls a
// page must not hold as "?".
std::string HtmlText(std::string_view utf8);

#endif  // VITRINE_MODERN_PAGE_H_
