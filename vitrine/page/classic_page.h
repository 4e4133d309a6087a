// The classic page: HTML 3.2 in ISO-8859-1, light text on black, one preformatted line per entry
// with date, size, the checksum picture link, the name link, the archive marker and the
// description.
#ifndef VITRINE_CLASSIC_PAGE_H_
#define VITRINE_CLASSIC_PAGE_H_

#include <string>
#include <vector>

#include "lib/digests/algorithms.h"
#include "lib/text/encoding.h"
#include "vitrine/page/page_writer.h"

class ClassicPage : public PageWriter {
 public:
  // A page whose pictures carry the checksum of `checksum`, its text that is not UTF-8 in the
  // folder's code page `legacy`.
  explicit ClassicPage(DigestAlgorithm checksum = DigestAlgorithm::kMD5, const CodePage& legacy = CodePage::Default())
      : checksum_(checksum), legacy_(&legacy) {}
  void Head(PageFile& page, const PageHead& head) override;
  void FormatEntry(const PageEntry& entry, std::string* line) const override;
  void WriteEntry(PageFile& page, const PageEntry&, std::string_view line) override { page.Write(line); }
  void End(PageFile& page, const PageEnd& end) override;
  // Signed lists named below the listing, each with its signature and the command that checks
  // both; a page without them is the page as it has always been.
  void SetSignedLists(std::vector<ChecksumListLink> lists) { signed_lists_ = std::move(lists); }

 private:
  std::vector<ChecksumListLink> signed_lists_;
  DigestAlgorithm checksum_;
  const CodePage* legacy_;
  // Where the pictures are: one copy at the top of a tree serves every page of it ("../../").
  std::string pictures_;
};

#endif  // VITRINE_CLASSIC_PAGE_H_
