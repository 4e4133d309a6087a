#include "vitrine/entry_line.h"

#include "lib/md5/md5.h"
#include "lib/support/support.h"
#include "vitrine/checksum_list.h"
#include "vitrine/entry_digests.h"
#include "vitrine/link_text.h"
#include "vitrine/page_text.h"

namespace {

constexpr std::uint8_t kSizeWidth = 12;
constexpr std::uint8_t kProgressNameWidth = 58;

// The progress text is for a person watching: a log or a page on a redirected output gets none.
void ShowProgress(const SearchRecord& entry) {
  if (!platform::ConsoleIsTerminal()) return;
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWrite("Adding: ");
  platform::ConsoleWrite(ConsoleName(PathFit(entry.name, kProgressNameWidth)).view());
  platform::ConsoleWrite("  ");
  platform::ConsoleWrite(ThousandsText(static_cast<std::int64_t>(entry.size)).view());
  platform::ConsoleWrite("\r");
  platform::ConsoleFlush();
}

void WriteSize(PageFile& page, const SearchRecord& entry) {
  if (entry.size == 0 || IsChecksumList(entry.name)) {
    page.Write(AlignRight("n/a", kSizeWidth).view());
    return;
  }
  Str255 size = ThousandsText(static_cast<std::int64_t>(entry.size));
  page.Write(size.size() < kSizeWidth ? AlignRight(size, kSizeWidth).view() : size.view());
}

}  // namespace

bool IsExcluded(const ListingRun& run, const Str255& name) {
  Str255 upper = UpperText(name);
  for (std::size_t i = 1; i < run.ExcludedNames.size(); ++i) {
    if (upper == run.ExcludedNames[i]) return true;
  }
  return false;
}

void AddEntry(ListingRun& run) {
  const SearchRecord& entry = run.current_entry;
  if (IsExcluded(run, entry.name)) return;
  if ((entry.attributes & kAttrFolder) == 0) run.total_bytes += static_cast<std::int64_t>(entry.size);
  ShowProgress(entry);

  PageFile& page = run.page;
  page.Write("<br>");
  page.Write(Wandle_Datum(entry.time).view());
  page.Write("<b>");
  WriteSize(page, entry);
  page.Write("</b>  ");
  const std::string target = LinkTarget(entry.name.view());
  page.Write("<b><a href=\"");
  page.Write(target);
  page.Write("\">");
  if (!run.command_line->IsOption("NoMD5")) {
    const std::optional<TMD5Digest> digest = EntryDigest(run, entry);
    // Today's browsers show ALT on hover no more; title shows the checksum there. Without a
    // checksum it says "n/a", as the size column says of what has no size.
    Str255 checksum = Join("MD5 checksum: ", digest ? DigestText(*digest) : Str255("n/a"), "  click here to download!");
    page.Write("<img src=\"file.gif\" ALT=\"");
    page.Write(checksum.view());
    page.Write("\" title=\"");
    page.Write(checksum.view());
    page.Write("\" border=0>");
    if (digest && run.command_line->IsOption("MD5Sum")) WriteChecksumLine(run, *digest, entry.name);
  }
  page.Write("</a>  <a href=\"");
  page.Write(target);
  page.Write("\">");
  page.Write(LinkText(entry.name.view()));
  page.Write("</a> </b>");
  if ((entry.attributes & kAttrArchive) != 0) {
    page.Write("<img src=\"new.gif\" ALT=\"updated/refreshed file!\"> ");
  }
  // Whole: another manager's multi-line entries run far beyond the 255 characters of a text.
  const std::string description = run.descriptions.Find(entry.name);
  if (!description.empty()) {
    page.Write("<small>");
    page.Write(PageDescription(description));
    page.Write("</small>");
  }
  page.WriteLine("");
  ++run.entries_added;
}
