// The page of a listing run as data, and the interface of the page styles that write it.
//
// A run hands its writer what the page says, never how: the texts the publisher configured, the
// moment of the update, one record per listed entry and the totals. Each style turns them into
// its own markup, so every style lists the same folder alike.
#ifndef VITRINE_PAGE_WRITER_H_
#define VITRINE_PAGE_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/digests/algorithms.h"
#include "lib/platform/folder.h"
#include "lib/platform/process.h"
#include "lib/text/text.h"
#include "vitrine/page/page_file.h"

// The banner: on the console at start-up, and on the page.
inline constexpr std::string_view kBannerName = "vitrine 1.00 - the folder page generator";
inline constexpr std::string_view kBannerCopyright = "Copyright (c) the vitrine tools authors, free software";
// Where the generator line of a page's footer links to.
inline constexpr std::string_view kHomePage = "https://vitrine-tools.example/";

// One line of a configured text block: a configuration value itself, or a line of the include
// file a value names (a byte-order mark and empty lines already dropped).
struct TextLine {
  enum class Source { kValue, kIncluded };
  Source source = Source::kValue;
  std::string text;  // as configured or read: not yet page text
};
using TextBlock = std::vector<TextLine>;

// One folder on the way from the top of a tree to a page's own folder.
struct PathStep {
  std::string name;  // the folder's name as the file system spells it
  std::string link;  // the page of that folder relative to this page; empty for this page itself
};

// What the page says before its listing.
struct PageHead {
  std::string title;  // as configured
  TextBlock header;   // lines for the head of the document
  // The moment of the run and the value of TZ, when the page tells its last update.
  std::optional<platform::LocalTime> updated;
  std::string zone;
  TextBlock text_before;  // lines before the listing
  // The folders from the top of a tree to this one; a run over one folder has that folder alone.
  // Empty when the folder's name cannot be had.
  std::vector<PathStep> trail;
  // The folder's header file as HTML (readme_block.h), shown above the listing; empty for none.
  std::string header_html;
  // The folder's feed, relative to the page and in link form; empty for none.
  std::string feed_link;
  bool no_index = false;  // the page asks search engines not to index it (NoIndex)
};

// What a tree holds below one of its folders, as the walk found it.
struct FolderContent {
  std::uint64_t bytes = 0;  // of the files
  std::int64_t files = 0;
  std::int64_t folders = 0;
};

// One listed entry.
struct PageEntry {
  std::string_view name;  // as the folder spells it
  // None for the checksum lists, whose size this very run may change.
  std::optional<std::uint64_t> size;
  PackedDateTime time = 0;
  std::uint8_t attributes = 0;   // kAttr* bits; kAttrArchive marks an updated file
  bool checksum_column = false;  // checksums are shown on this page (no -NoMD5)
  // The entry's digests, when it has them: the one the page shows and those of the lists.
  std::optional<DigestValues> digests;
  std::string_view description;  // whole, as descript.ion holds it; empty for none
  // Where the entry links to when that is not the entry itself, in link form (each name already
  // escaped): a subfolder's page or the parent's in a tree run. Empty: the entry.
  std::string_view link;
  // The real last-write time, seconds since 1970 (UTC), for the index; none for the way up.
  std::optional<std::int64_t> modified_s = std::nullopt;
  // For a subfolder of a tree run: what is below it, as its row shows.
  std::optional<FolderContent> below = std::nullopt;
};

// A checksum list of the folder, linked below the listing with the command that checks it.
struct ChecksumListLink {
  std::string name;       // "SHA256SUMS"
  std::string_view tool;  // "sha256sum"
  // With signed lists: the list's form, its signature's name and form, and the command that
  // checks both ("gpg --verify SHA256SUMS.asc SHA256SUMS && sha256sum -c SHA256SUMS").
  std::string_view form = {};            // "GNU form"
  std::string signature = {};            // "SHA256SUMS.asc"; empty for a list that is not signed
  std::string_view signature_form = {};  // "OpenPGP"
  std::string check = {};
};

// What the page says after its listing.
struct PageEnd {
  std::optional<std::int64_t> total_bytes;  // with the entry count, when the page tells totals
  std::int32_t entries_added = 0;
  bool script_note = true;  // the note that shows the page's own address (no -NoJava)
  TextBlock text_at_end;
  std::string readme_html;  // the folder's README as HTML, shown below the listing; empty for none
  // The search index of the whole tree, relative to the page and in link form, and this folder's
  // path from the top (UTF-8, each name followed by "/"); empty when the tree has none.
  std::string search_index;
  std::string search_path;
};

// A page style. A run calls Head once, Entry for each listed entry in order, then End once; all
// write into the same page, whose write failures the page itself keeps for its Close.
//
// An entry's line is made in two steps, so that the lines of a big folder are made on the threads
// that looked at their entries and the one thread that writes the page only puts bytes in order:
// FormatEntry makes the line and changes nothing in the writer (between Head and End it may run
// on several threads at once), WriteEntry takes the entries in order with their lines.
class PageWriter {
 public:
  virtual ~PageWriter() = default;
  virtual void Head(PageFile& page, const PageHead& head) = 0;
  // The line of `entry`, appended to `line`.
  virtual void FormatEntry(const PageEntry& entry, std::string* line) const = 0;
  // `entry` in its place, with `line` as FormatEntry made it for that same entry.
  virtual void WriteEntry(PageFile& page, const PageEntry& entry, std::string_view line) = 0;
  void Entry(PageFile& page, const PageEntry& entry) {
    std::string line;
    FormatEntry(entry, &line);
    WriteEntry(page, entry, line);
  }
  virtual void End(PageFile& page, const PageEnd& end) = 0;
};

#endif  // VITRINE_PAGE_WRITER_H_
