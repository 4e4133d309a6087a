#include "vitrine/page/classic_page.h"

#include "lib/dates/dates.h"
#include "lib/text/encoding.h"
#include "vitrine/page/link_text.h"
#include "vitrine/page/page_text.h"
#include "vitrine/page/visible_text.h"

namespace {

constexpr std::string_view kSourceRevision = "$Header: vitrine/main.cpp,v 1.0 vitrine tools $";
constexpr std::uint8_t kSizeWidth = 12;
constexpr std::uint8_t kTotalWidth = 15;

// The banner's two lines joined by CR LF, as the GENERATOR meta line and the footer show it.
void WriteBanner(PageFile& page) {
  page.Write(kBannerName);
  page.Write("\r\n");
  page.Write(kBannerCopyright);
}

// A configured value after a tab, a line of an include file after two blanks.
void WriteConfigLine(PageFile& page, const TextLine& line, const CodePage& legacy) {
  page.Write(line.source == TextLine::Source::kValue ? "\t" : "  ");
  page.WriteLine(PageText(line.text, legacy));
}

void WriteBlock(PageFile& page, const TextBlock& block, const CodePage& legacy) {
  for (const TextLine& line : block) WriteConfigLine(page, line, legacy);
}

// A number right-aligned in its column; one beyond the column is written in full rather than cut.
void WriteAligned(PageFile& page, const Str255& number, std::uint8_t width) {
  page.Write(number.size() < width ? AlignRight(number, width).view() : number.view());
}
void WriteAligned(std::string& line, const Str255& number, std::uint8_t width) {
  line += number.size() < width ? AlignRight(number, width).view() : number.view();
}

}  // namespace

void ClassicPage::Head(PageFile& page, const PageHead& head) {
  pictures_.clear();
  for (std::size_t up = 1; up < head.trail.size(); ++up) pictures_ += "../";
  page.WriteLine("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\r\n");
  page.WriteLine("<html><head>");
  page.WriteLine("\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">");
  page.Write("\t<meta name=\"GENERATOR\" content=\"");
  WriteBanner(page);
  page.WriteLine("\">");
  page.Write("\t<meta name=\"Author\" content=\"");
  page.Write(kSourceRevision);
  page.WriteLine("\">");
  if (head.no_index) page.WriteLine("\t<meta name=\"robots\" content=\"noindex\">");
  WriteBlock(page, head.header, *legacy_);
  // Only with a feed, so that a page without one stays as it always was; HTML 3.2 has LINK.
  if (!head.feed_link.empty()) {
    page.WriteLine("\t<link rel=\"alternate\" type=\"application/atom+xml\" href=\"" + head.feed_link + "\">");
  }
  page.Write("\t<title>");
  page.Write(PageText(head.title, *legacy_));
  page.WriteLine("</title>");
  page.WriteLine("</head>");
  page.WriteLine(
      "<body text=\"#F0F0F0\" bgcolor=\"#000000\" link=\"#FFFF00\" vlink=\"#C0C0C0\" alink=\"#C0FFC0\" "
      "background=\"" +
      pictures_ + "background.gif\">");
  if (head.updated) {
    page.WriteLine("<hr><center><font face=\"Arial, Helvetica, sans-serif\">");
    page.Write("<h3>Last Updated: ");
    page.Write(DateText(*head.updated).view());
    page.Write(" ");
    page.Write(head.zone);
    page.Write("  (");
    page.Write(TimeText(*head.updated).view());
    page.WriteLine(")</h3>");
    page.WriteLine("</font></center><hr>");
  }
  WriteBlock(page, head.text_before, *legacy_);
  page.WriteLine("<pre>");
}

void ClassicPage::FormatEntry(const PageEntry& entry, std::string* line) const {
  std::string& row = *line;
  row += "<br>";
  row += PackedDateText(entry.time).view();
  row += "<b>";
  if (!entry.size || *entry.size == 0) {
    row += AlignRight("n/a", kSizeWidth).view();
  } else {
    WriteAligned(row, ThousandsText(static_cast<std::int64_t>(*entry.size)), kSizeWidth);
  }
  row += "</b>  ";
  const std::string target = entry.link.empty() ? LinkTarget(entry.name) : std::string(entry.link);
  row += "<b><a href=\"";
  row += target;
  row += "\">";
  if (entry.checksum_column) {
    // Today's browsers show ALT on hover no more; title shows the checksum there. Without a
    // checksum it says "n/a", as the size column says of what has no size.
    const Str255 digest = entry.digests ? DigestText(entry.digests->Of(checksum_)) : Str255("n/a");
    const Str255 checksum = Join(FunctionsOf(checksum_).name, " checksum: ", digest, "  click here to download!");
    row += "<img src=\"" + pictures_ + "file.gif\" ALT=\"";
    row += checksum.view();
    row += "\" title=\"";
    row += checksum.view();
    row += "\" border=0>";
  }
  row += "</a>  <a href=\"";
  row += target;
  row += "\">";
  row += LinkText(VisibleText(entry.name));
  row += "</a> </b>";
  if ((entry.attributes & kAttrArchive) != 0) {
    row += "<img src=\"" + pictures_ + "new.gif\" ALT=\"updated/refreshed file!\"> ";
  }
  if (!entry.description.empty()) {
    row += "<small>";
    // Further lines of an entry come after a line feed, and show as lines of its text. Legacy
    // bytes hold no bidirectional control: E2 80 AE there are three letters of their own.
    const auto text_line = [&](std::string_view text) {
      row += (PageDescription(EncodingOf(text) == TextEncoding::kLegacy ? std::string(text) : VisibleMarkup(text),
                              *legacy_));
    };
    std::string_view rest = entry.description;
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      text_line(rest.substr(0, end));
      row += "<br>";
      rest.remove_prefix(end + 1);
    }
    text_line(rest);
    row += "</small>";
  }
  row += "\r\n";
}

void ClassicPage::End(PageFile& page, const PageEnd& end) {
  if (end.total_bytes) {
    page.Write("<hr><br>Total: <b>");
    WriteAligned(page, ThousandsText(*end.total_bytes), kTotalWidth);
    page.Write("</b>  ");
    page.Write(ThousandsText(end.entries_added).view());
    page.WriteLine(" Files");
  }
  page.WriteLine("");
  for (const ChecksumListLink& list : signed_lists_) {
    page.WriteLine("Checksums: <a href=\"" + LinkTarget(list.name) + "\">" + LinkText(list.name) + "</a> (" +
                   std::string(list.form) + "), signed: <a href=\"" + LinkTarget(list.signature) + "\">" +
                   LinkText(list.signature) + "</a> (" + std::string(list.signature_form) + ")");
    page.WriteLine("  check: " + LinkText(list.check));
  }
  page.WriteLine("</pre><hr><font size=\"-1\">");
  page.Write("Web page created with <b> <a href=\"");
  page.Write(kHomePage);
  page.Write("\">");
  WriteBanner(page);
  page.WriteLine("</a></b>");
  if (end.script_note) {
    page.WriteLine("<SCRIPT language=\"JavaScript\" type=\"text/javascript\">");
    page.WriteLine("<!--");
    page.WriteLine("    document.write(\"<br>This web page is located @ \" + document.location);");
    page.WriteLine("// -->");
    page.WriteLine("</SCRIPT>");
    page.WriteLine(" - This site requires Java Script enabled! ");
  }
  WriteBlock(page, end.text_at_end, *legacy_);
  page.WriteLine("</font></body></html>");
  page.WriteLine("");
}
