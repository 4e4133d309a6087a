// The entry index: the listing as data beside the page, for scripts and mirrors. A JSON array
// of one object per listed entry, in the listing's order:
//   {"name": "tool-1.1.sh", "type": "file", "size": 1234, "mtime": "2026-12-24T18:22:06Z",
//    "updated": true, "description": "The tool itself", "md5": "..."}
// Text is UTF-8 (text that is not is read as code page 1252), every control byte escaped; "size"
// is null where the page says n/a (the checksum lists); "mtime" is the entry's own last-write time
// in UTC to the second, whatever the local zone and year (a tree's subfolder included, where the
// page shows its newest file); a tree page's way up is no entry; a multi-line description has its lines joined by "\n"; a checksum
// field ("md5", "sha256", "sha512", in that order) is there for each digest the run computed of
// the entry: the page's and the lists'. Where lists are signed, a list's entry also has
// "form", "signature", "signature_form" and "check" (the command that checks the pair), and the
// signature's entry "signature_of" with the list's name. The file is written like the page: it replaces the old
// one only when complete.
#ifndef VITRINE_ENTRY_INDEX_H_
#define VITRINE_ENTRY_INDEX_H_

#include <string>
#include <string_view>
#include <vector>

#include "lib/digests/algorithms.h"
#include "lib/text/encoding.h"
#include "vitrine/page/page_file.h"
#include "vitrine/page/page_writer.h"

// The field of an entry that holds its checksum of `algorithm`: "md5", "sha256", "sha512".
std::string_view ChecksumField(DigestAlgorithm algorithm);

// Text as a JSON string, quotes included.
std::string JsonString(std::string_view utf8);

// The form of the index, in every object's "version": 2 added "url", "version" and, for a folder of
// a tree, its bytes and entries below it.
inline constexpr int kEntryIndexVersion = 2;

class EntryIndex {
 public:
  // Starts the index `name` beside the page, its text that is not UTF-8 in the folder's code page
  // `legacy`; 0 or the errno, as for the page.
  int Create(const platform::Folder& folder, const std::string& name, const CodePage& legacy = CodePage::Default());
  void Add(const PageEntry& entry);
  // The signed lists whose entries, and whose signatures' entries, say so.
  void SetSignedLists(std::vector<ChecksumListLink> lists) { signed_lists_ = std::move(lists); }
  // Puts the complete index in place; 0 or the errno of the first failure.
  int Close();
  void Abandon();

 private:
  PageFile file_;
  bool first_ = true;
  const CodePage* legacy_ = &CodePage::Default();
  std::vector<ChecksumListLink> signed_lists_;
};

// A page style whose entries also go into an index.
class IndexedPage : public PageWriter {
 public:
  IndexedPage(PageWriter& page, EntryIndex& index) : page_(page), index_(index) {}
  void Head(PageFile& page, const PageHead& head) override { page_.Head(page, head); }
  void FormatEntry(const PageEntry& entry, std::string* line) const override { page_.FormatEntry(entry, line); }
  void WriteEntry(PageFile& page, const PageEntry& entry, std::string_view line) override {
    page_.WriteEntry(page, entry, line);
    index_.Add(entry);
  }
  void End(PageFile& page, const PageEnd& end) override { page_.End(page, end); }

 private:
  PageWriter& page_;
  EntryIndex& index_;
};

#endif  // VITRINE_ENTRY_INDEX_H_
