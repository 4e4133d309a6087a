#include "vitrine/page/modern_page.h"

#include <array>
#include <cstdio>

#include "lib/text/text.h"
#include "vitrine/outputs/iso_time.h"
#include "vitrine/page/link_text.h"
#include "vitrine/page/page_text.h"
#include "vitrine/page/readme_block.h"
#include "vitrine/page/search_script.h"
#include "vitrine/page/visible_text.h"

namespace {

// Colours are chosen for a contrast of at least 4.5:1 in both schemes, the badge's too.
constexpr std::string_view kStyle =
    ":root{color-scheme:light dark;--bg:#fff;--fg:#1b1b1b;--m:#575757;--a:#0645ad;--l:#d0d0d0;--h:#f2f2f2;"
    "--ub:#1a7f37;--uf:#fff}"
    "@media(prefers-color-scheme:dark){:root{--bg:#121212;--fg:#e8e8e8;--m:#b3b3b3;--a:#8ab4f8;--l:#3a3a3a;"
    "--h:#1e1e1e;--ub:#7ee2a8;--uf:#08301a}}"
    "body{margin:0 auto;max-width:75em;padding:1em;background:var(--bg);color:var(--fg);"
    "font:16px/1.45 system-ui,sans-serif}"
    "a{color:var(--a)}"
    "table{border-collapse:collapse;width:100%}"
    "caption{text-align:left;font-weight:600;padding:.3em 0}"
    "th,td{text-align:left;vertical-align:top;padding:.35em .5em;border-bottom:1px solid var(--l)}"
    "th{background:var(--h);white-space:nowrap}"
    "td:nth-child(2){text-align:right}td:nth-child(2),td:nth-child(3){white-space:nowrap}"
    "td a,td:nth-child(4){overflow-wrap:anywhere}"
    "code{font-family:ui-monospace,monospace;font-size:.85em;word-break:break-all}"
    ".i{width:1em;height:1em;vertical-align:-.15em;margin-right:.3em;fill:currentColor}"
    ".u{background:var(--ub);color:var(--uf);border-radius:.6em;padding:0 .45em;font-size:.8em;margin-left:.4em}"
    "button{font:inherit;color:inherit;cursor:pointer}"
    "th button{font-weight:600;background:none;border:0;padding:0}"
    "th[aria-sort=ascending] button::after{content:\" \\25B2\"}"
    "th[aria-sort=descending] button::after{content:\" \\25BC\"}"
    ".c{margin-left:.4em;font-size:.8em;color:var(--a);background:none;border:1px solid var(--l);"
    "border-radius:.3em}"
    "footer,.m{color:var(--m);font-size:.875em}"
    "[hidden]{display:none!important}"
    "@media(max-width:40em){body{padding:.5em}table,tbody,tr,td{display:block}thead tr{display:flex;"
    "flex-wrap:wrap}th{border:0}th:nth-child(n+4){display:none}tr{border-bottom:1px solid var(--l);"
    "padding:.4em 0}td{border:0;padding:.1em 0}td:nth-child(2),td:nth-child(3){display:inline-block;"
    "margin-right:1em}td:empty{display:none}}";

constexpr std::string_view kIcons =
    "<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\">"
    "<symbol id=\"f\" viewBox=\"0 0 16 16\"><path d=\"M3 1h6.5L13 4.5V15H3zM9 1.5V5h3.5\" fill=\"none\" "
    "stroke=\"currentColor\"/></symbol>"
    "<symbol id=\"d\" viewBox=\"0 0 16 16\"><path d=\"M1 2.5h5l1.5 2H15V14H1z\"/></symbol></svg>";

// Sorting by the first three column headers (folders stay first, ties go by name), the filter
// box and the copy buttons. Everything it adds is the script's own, so without script the page
// shows none of it.
constexpr std::string_view kScript =
    "(function(){var d=document,t=d.getElementById(\"t\"),b=t.tBodies[0],hs=t.tHead.rows[0].cells,"
    "rows=[].slice.call(b.rows),co=new Intl.Collator(void 0,{numeric:true,sensitivity:\"base\"}),"
    "q=d.getElementById(\"q\"),f=q.querySelector(\"input\"),n=d.getElementById(\"n\");"
    "function key(r,i){var c=r.cells[i];return i==1?+c.getAttribute(\"data-v\"):i==2?"
    "Date.parse(c.firstChild.getAttribute(\"datetime\")):c.firstChild.textContent}"
    "function sort(i){var h=hs[i],up=h.getAttribute(\"aria-sort\")!=\"ascending\",s=up?1:-1;"
    "for(var j=0;j<3;j++)hs[j].removeAttribute(\"aria-sort\");"
    "h.setAttribute(\"aria-sort\",up?\"ascending\":\"descending\");"
    "rows.sort(function(x,y){var fx=x.className==\"d\",fy=y.className==\"d\";if(fx!=fy)return fx?-1:1;"
    "var a=key(x,i),z=key(y,i),r=i?a-z:co.compare(a,z);return r*s||co.compare(key(x,0),key(y,0))});"
    "var fr=d.createDocumentFragment();rows.forEach(function(r){fr.appendChild(r)});b.appendChild(fr)}"
    "[0,1,2].forEach(function(i){var h=hs[i],k=d.createElement(\"button\");k.type=\"button\";"
    "k.textContent=h.textContent;h.textContent=\"\";h.appendChild(k);k.onclick=function(){sort(i)}});"
    "f.oninput=function(){var v=f.value.toLowerCase(),m=0;rows.forEach(function(r){"
    "var s=!v||(key(r,0)+\"\\n\"+r.cells[3].textContent).toLowerCase().indexOf(v)>=0;r.hidden=!s;if(s)m++});"
    "n.textContent=v?m+\" of \"+rows.length+\" shown\":\"\"};q.hidden=false;"
    "if(hs.length>4){rows.forEach(function(r){var c=r.cells[4];if(!c.firstChild)return;"
    "var k=d.createElement(\"button\");k.type=\"button\";k.className=\"c\";k.textContent=\"Copy\";"
    "k.setAttribute(\"aria-label\",\"Copy the checksum of \"+key(r,0));c.appendChild(k)});"
    "b.addEventListener(\"click\",function(e){var k=e.target;if(k.className!=\"c\")return;"
    "var c=k.previousSibling,g=d.createRange(),s=getSelection(),ok=false;g.selectNodeContents(c);"
    "s.removeAllRanges();s.addRange(g);try{ok=d.execCommand(\"copy\")}catch(x){}"
    "if(navigator.clipboard)navigator.clipboard.writeText(c.textContent).then(function(){"
    "k.textContent=\"Copied\"},function(){});if(ok)k.textContent=\"Copied\"})}})();";

// A configured value after a tab, a line of an include file after two blanks, as on the classic
// page; both are the publisher's markup, now in UTF-8.
void WriteBlock(PageFile& page, const TextBlock& block, const CodePage& legacy) {
  for (const TextLine& line : block) {
    page.Write(line.source == TextLine::Source::kValue ? "\t" : "  ");
    page.WriteLine(AsUtf8(line.text, legacy));
  }
}

bool IsPageControl(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c < 0xA0) || (c >= 0xFDD0 && c <= 0xFDEF) ||
         (c & 0xFFFE) == 0xFFFE;
}

std::string Plural(std::int64_t n, std::string_view one, std::string_view many) {
  return DecimalText(n).str() + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string HumanSize(std::uint64_t bytes) {
  if (bytes < 1024) return DecimalText(static_cast<std::int64_t>(bytes)).str() + " B";
  constexpr std::array<std::string_view, 6> kUnits = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // 1023.96 KiB would round to "1024.0 KiB": it is 1.0 MiB.
  while (value >= 1023.95 && unit + 1 < kUnits.size()) {
    value /= 1024;
    ++unit;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%.1f ", value);
  return text + std::string(kUnits[unit]);
}

std::string HtmlText(std::string_view text) {
  const std::string visible = VisibleText(text);
  const std::string_view utf8 = visible;
  std::string html;
  html.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t start = pos;
    char32_t c = 0;
    if (!NextUtf8(utf8, &pos, &c) || IsPageControl(c)) {
      html += '?';
      continue;
    }
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      default:
        html.append(utf8.substr(start, pos - start));
    }
  }
  return html;
}

ModernPage::ModernPage(ModernPageSetup setup) : setup_(std::move(setup)) {}

void ModernPage::Head(PageFile& page, const PageHead& head) {
  const std::string title = AsUtf8(head.title, *setup_.code_page);
  page.WriteLine("<!DOCTYPE html>");
  page.WriteLine("<html lang=\"" + HtmlText(AsUtf8(setup_.language, *setup_.code_page)) + "\">");
  page.WriteLine("<head>");
  page.WriteLine("<meta charset=\"utf-8\">");
  page.WriteLine("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
  page.WriteLine("<meta name=\"generator\" content=\"" + std::string(kBannerName) + "\">");
  if (!head.feed_link.empty()) {
    page.WriteLine("<link rel=\"alternate\" type=\"application/atom+xml\" title=\"New files\" href=\"" +
                   head.feed_link + "\">");
  }
  WriteBlock(page, head.header, *setup_.code_page);
  page.WriteLine("<title>" + title + "</title>");
  page.Write("<style>");
  page.Write(kStyle);
  page.WriteLine("</style>");
  page.WriteLine("</head>");
  page.WriteLine("<body>");
  page.WriteLine(kIcons);
  if (head.updated) {
    page.WriteLine("<p class=\"m\">Last updated: <time datetime=\"" +
                   IsoWithOffset(*head.updated, platform::UtcOffsetAt(*head.updated)) + "\">" +
                   IsoMinute(*head.updated) + "</time></p>");
  }
  if (!head.trail.empty()) {
    std::string nav = "<nav class=\"m\" aria-label=\"Folders\">";
    for (std::size_t i = 0; i < head.trail.size(); ++i) {
      const PathStep& step = head.trail[i];
      if (i > 0) nav += " / ";
      const std::string name = HtmlText(AsUtf8(step.name, *setup_.code_page));
      nav += step.link.empty() ? "<span aria-current=\"page\">" + name + "</span>"
                               : "<a href=\"" + step.link + "\">" + name + "</a>";
    }
    page.WriteLine(nav + "</nav>");
  }
  WriteBlock(page, head.text_before, *setup_.code_page);
  if (!head.header_html.empty()) page.WriteLine(ShownBlock(head.header_html, "Header"));
  page.WriteLine("<p id=\"q\" hidden><label>Filter <input type=\"search\"></label> <span id=\"n\" "
                 "aria-live=\"polite\"></span></p>");
  page.WriteLine("<table id=\"t\">");
  page.WriteLine("<caption>" + (title.empty() ? std::string("Files") : title) + "</caption>");
  // The column the listing stands sorted by says so from the start.
  auto header = [&](std::string_view name, ListingOrder order, std::string_view direction) {
    std::string th = "<th scope=\"col\"";
    if (setup_.order == order) th += " aria-sort=\"" + std::string(direction) + "\"";
    return th + ">" + std::string(name) + "</th>";
  };
  page.Write("<thead><tr>");
  page.Write(header("Name", ListingOrder::kName, "ascending"));
  page.Write(header("Size", ListingOrder::kSize, "descending"));
  page.Write(header("Date", ListingOrder::kDate, "descending"));
  page.Write("<th scope=\"col\">Description</th>");
  if (setup_.checksums) {
    page.Write("<th scope=\"col\">" + std::string(FunctionsOf(setup_.checksum).name) + "</th>");
  }
  page.WriteLine("</tr></thead>");
  page.WriteLine("<tbody>");
}

void ModernPage::WriteRow(std::string& row, const PageEntry& entry) const {
  const bool folder = (entry.attributes & kAttrFolder) != 0;
  row += folder ? "<tr class=\"d\"><td><a href=\"" : "<tr><td><a href=\"";
  // A folder's own address ends in "/", so a static host serves its page without a redirect.
  row += entry.link.empty() ? LinkTarget(entry.name) + (folder ? "/" : "") : std::string(entry.link);
  row += folder ? "\"><svg class=\"i\"><use href=\"#d\"/></svg>" : "\"><svg class=\"i\"><use href=\"#f\"/></svg>";
  row += HtmlText(AsUtf8(entry.name, *setup_.code_page));
  row += "</a>";
  if ((entry.attributes & kAttrArchive) != 0) row += "<span class=\"u\">updated</span>";
  row += "</td>";
  if (folder || !entry.size) {
    row += folder ? "<td data-v=\"-1\"></td>" : "<td data-v=\"-1\">n/a</td>";
  } else {
    const std::string bytes = DecimalText(static_cast<std::int64_t>(*entry.size)).str();
    row += "<td data-v=\"" + bytes + "\" title=\"" + bytes + " bytes\">" + HumanSize(*entry.size) + "</td>";
  }
  const platform::LocalTime time = Unpacked(entry.time);
  row += "<td><time datetime=\"" + IsoWithOffset(time, platform::UtcOffsetAt(time)) + "\">" + IsoMinute(time) +
         "</time></td><td>";
  const std::vector<std::string_view> lines = DescriptionLines(entry.description);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) row += "<br>";
    row += HtmlText(AsUtf8(lines[i], *setup_.code_page));
  }
  row += "</td>";
  if (setup_.checksums) {
    row += entry.digests ? "<td><code>" + DigestText(entry.digests->Of(setup_.checksum)).str() + "</code></td>"
                         : "<td></td>";
  }
  row += "</tr>\r\n";
}

void ModernPage::Entry(PageFile& page, const PageEntry& entry) {
  // Without folders every row is written at once; with them, a folder's row goes straight to the
  // page and the files' rows follow them all.
  if (setup_.folders && (entry.attributes & kAttrFolder) == 0) {
    WriteRow(file_rows_, entry);
    return;
  }
  std::string row;
  WriteRow(row, entry);
  page.Write(row);
}

void ModernPage::End(PageFile& page, const PageEnd& end) {
  page.Write(file_rows_);
  file_rows_.clear();
  page.WriteLine("</tbody>");
  page.WriteLine("</table>");
  if (end.total_bytes) {
    const std::int64_t bytes = *end.total_bytes;
    page.WriteLine("<p class=\"m\">Total: <span title=\"" + DecimalText(bytes).str() + " bytes\">" +
                   HumanSize(static_cast<std::uint64_t>(bytes)) + "</span> in " +
                   Plural(end.entries_added, "entry", "entries") + "</p>");
  }
  if (!end.readme_html.empty()) page.WriteLine(ShownBlock(end.readme_html, "README"));
  for (const ChecksumListLink& list : setup_.checksum_lists) {
    const std::string name = HtmlText(AsUtf8(list.name, *setup_.code_page));
    page.WriteLine("<p class=\"m\">Checksums: <a href=\"" + LinkTarget(list.name) + "\">" + name +
                   "</a>; check downloaded files with <code>" + std::string(list.tool) + " -c " + name +
                   "</code></p>");
  }
  page.WriteLine("<footer>");
  page.WriteLine("<p>Web page created with <a href=\"" + std::string(kHomePage) + "\">" + std::string(kBannerName) +
                 "</a></p>");
  WriteBlock(page, end.text_at_end, *setup_.code_page);
  page.WriteLine("</footer>");
  if (end.script_note) {
    page.Write("<script>");
    page.Write(kScript);
    page.WriteLine("</script>");
    if (!end.search_index.empty()) page.WriteLine(SearchScriptElement(end.search_index, end.search_path));
  }
  page.WriteLine("</body>");
  page.WriteLine("</html>");
}
