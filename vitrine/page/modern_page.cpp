#include "vitrine/page/modern_page.h"

#include <array>
#include <cstdio>

#include "lib/text/text.h"
#include "vitrine/outputs/iso_time.h"
#include "vitrine/page/file_kinds.h"
#include "vitrine/page/link_text.h"
#include "vitrine/page/page_text.h"
#include "vitrine/page/readme_block.h"
#include "vitrine/page/search_script.h"
#include "vitrine/page/visible_text.h"

namespace {

// Colours are chosen for a contrast of at least 4.5:1 in both schemes, the badge's too.
constexpr std::string_view kStyle =
    ":root{color-scheme:light dark;--bg:#fff;--fg:#1b1b1b;--m:#575757;--a:#0645ad;--l:#d0d0d0;--h:#f2f2f2;"
    "--ub:#1a7f37;--uf:#fff;--fo:#a66f00}"
    "@media(prefers-color-scheme:dark){:root{--bg:#121212;--fg:#e8e8e8;--m:#b3b3b3;--a:#8ab4f8;--l:#3a3a3a;"
    "--h:#1e1e1e;--ub:#7ee2a8;--uf:#08301a;--fo:#f0c05a}}"
    "body{margin:0 auto;max-width:75em;padding:1em;background:var(--bg);color:var(--fg);"
    "font:16px/1.45 system-ui,sans-serif}"
    "a{color:var(--a)}"
    "h1{font-size:1.5em;line-height:1.25;margin:.1em 0 .5em;overflow-wrap:anywhere}"
    "h1 span{color:var(--m);font-weight:400;margin:0 .2em}h1 [aria-current]{color:inherit;font-weight:700;margin:0}"
    // Rows are laid out each on its own, in columns of set widths, so that the browser lays out
    // only the rows in view: a page of ten thousand entries shows at once.
    "table{border-collapse:collapse;width:100%}"
    "th,td{text-align:left;vertical-align:top;padding:.35em .5em;border-bottom:1px solid var(--l)}"
    "th{background:var(--h);white-space:nowrap}"
    "tbody tr{content-visibility:auto;contain-intrinsic-size:auto 2.3em}"
    "@media(min-width:40.01em){table,thead,tbody{display:block}tr{display:grid;grid-template-columns:"
    "minmax(0,5fr) 7.5em 10em minmax(0,6fr);border-bottom:1px solid var(--l)}.k tr{grid-template-columns:"
    "minmax(0,5fr) 7.5em 10em minmax(0,6fr) 12.5em}th,td{border:0}thead tr{background:var(--h)}}"
    "td:nth-child(2),th:nth-child(2){text-align:right}td:nth-child(2),td:nth-child(3){white-space:nowrap}"
    "td a,td:nth-child(4){overflow-wrap:anywhere}"
    "td small{display:block;color:var(--m);font-size:.8em}"
    "code{font-family:ui-monospace,monospace;font-size:.85em}"
    // The checksum shows its first characters, enough to compare by eye; focus or a click shows
    // it whole above the row, and find-in-page finds it whole.
    // A copy button too wide for the column, in a language of long words, goes below it.
    ".h{position:relative}"
    ".h code{display:inline-block;width:14ch;overflow:hidden;text-overflow:ellipsis;vertical-align:bottom;"
    "cursor:pointer}"
    ".h code:focus{position:absolute;z-index:1;right:.5em;width:auto;max-width:min(36em,85vw);white-space:normal;"
    "word-break:break-all;background:var(--bg);outline:2px solid var(--a);padding:.15em .3em;cursor:text}"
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
    "@media(max-width:40em){body{padding:.5em}h1{font-size:1.25em}table,tbody,tr,td{display:block}"
    "thead tr{display:flex;flex-wrap:wrap}th{border:0}th:nth-child(n+4){display:none}"
    "tr{border-bottom:1px solid var(--l);padding:.4em 0}tbody tr{contain-intrinsic-size:auto 4.5em}"
    "td{border:0;padding:.1em 0}"
    "td:nth-child(2),td:nth-child(3),.h{display:inline-block;margin-right:1em}td small{display:inline;"
    "margin-left:.4em}td:empty{display:none}}";

// One sprite of every kind's icon, in the order of FileKind; the rows refer to them by id, in
// capitals, apart from the page's own ids.
constexpr std::string_view kIconIds =
    "DZOKT"
    "WIAVS"
    "HF";
static_assert(kIconIds.size() == kFileKinds);

constexpr std::string_view kIcons =
    "<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\">"
    "<symbol id=\"D\" viewBox=\"0 0 16 16\"><path style=\"fill:var(--fo)\" d=\"M1 2.5h5l1.5 2H15V14H1z\"/></symbol>"
    "<symbol id=\"Z\" viewBox=\"0 0 16 16\"><use href=\"#F\"/>"
    "<path d=\"M6 2h1v1H6zm1 1h1v1H7zM6 4h1v1H6zm1 1h1v1H7zM6 6h2v3H6z\"/></symbol>"
    "<symbol id=\"O\" viewBox=\"0 0 16 16\"><circle cx=\"8\" cy=\"8\" r=\"6.5\" fill=\"none\" stroke=\"currentColor\"/>"
    "<circle cx=\"8\" cy=\"8\" r=\"2\"/></symbol>"
    "<symbol id=\"K\" viewBox=\"0 0 16 16\" fill=\"none\" stroke=\"currentColor\"><path d=\"M2 4.5 8 1.5l6 3v7l-6 "
    "3-6-3zM2 4.5l6 3 6-3M8 7.5v7\"/></symbol>"
    "<symbol id=\"T\" viewBox=\"0 0 16 16\"><use href=\"#F\"/><path d=\"M5 8h6M5 10.5h6M5 13h4\" "
    "stroke=\"currentColor\"/></symbol>"
    "<symbol id=\"W\" viewBox=\"0 0 16 16\"><use href=\"#F\"/>"
    "<path d=\"M5 7h6v3H5zM5 11.5h6v1H5z\"/></symbol>"
    "<symbol id=\"I\" viewBox=\"0 0 16 16\"><path d=\"M1.5 2.5h13v11h-13z\" fill=\"none\" stroke=\"currentColor\"/>"
    "<path d=\"M3 12l3.5-4.5L9 10.5l2-2 2 3.5z\"/><circle cx=\"11\" cy=\"5.5\" r=\"1.3\"/></symbol>"
    "<symbol id=\"A\" viewBox=\"0 0 16 16\"><path d=\"M6 3.2v7.6a2.2 2.2 0 1 0 1 1.9V6.3l6-1.5v4a2.2 2.2 0 1 0 1 "
    "1.9V1.5z\"/></symbol>"
    "<symbol id=\"V\" viewBox=\"0 0 16 16\"><path d=\"M1.5 3.5h13v9h-13z\" fill=\"none\" stroke=\"currentColor\"/>"
    "<path d=\"M6.5 5.5v5l4-2.5z\"/></symbol>"
    "<symbol id=\"S\" viewBox=\"0 0 16 16\" fill=\"none\" stroke=\"currentColor\"><path d=\"M5.5 4 1.5 8l4 4M10.5 "
    "4l4 4-4 4M9.2 2.5l-2.4 11\"/></symbol>"
    "<symbol id=\"H\" viewBox=\"0 0 16 16\" fill=\"none\" stroke=\"currentColor\"><path d=\"M8 1l6 2.5V8c0 3.5-2.7 "
    "5.8-6 7-3.3-1.2-6-3.5-6-7V3.5zM5 8l2 2 4-4\"/></symbol>"
    "<symbol id=\"F\" viewBox=\"0 0 16 16\"><path d=\"M3 1h6.5L13 4.5V15H3zM9 1.5V5h3.5\" fill=\"none\" "
    "stroke=\"currentColor\"/></symbol></svg>";

// The script, in pieces that share the variables of the first: the page's words (W) come before
// it. Everything it adds is the script's own, so without script the page shows none of it.
//
// The rows, their keys (taken once per column, at the first sort by it) and the state of the view,
// which the address keeps.
constexpr std::string_view kScriptStart =
    "var d=document,t=d.getElementById(\"t\"),b=t.tBodies[0],hs=t.tHead.rows[0].cells,"
    "rows=[].slice.call(b.rows),co=new Intl.Collator(d.documentElement.lang||void 0,{numeric:true,"
    "sensitivity:\"base\"}),q=d.getElementById(\"q\"),f=q.querySelector(\"input\"),n=d.getElementById(\"n\"),"
    "cols=[\"name\",\"size\",\"date\"],keys=[],st={c:-1,up:true,q:\"\"},"
    "first=[].map.call(hs,function(h){return h.getAttribute(\"aria-sort\")});"
    "function rank(r){return r.className==\"d p\"?0:r.className==\"d\"?1:2}"
    "function key(i){if(keys[i])return keys[i];return keys[i]=rows.map(function(r){var c=r.cells[i];"
    "return i==1?+c.getAttribute(\"data-v\"):i==2?Date.parse(c.firstChild.getAttribute(\"datetime\")):"
    "c.firstChild.textContent})}";

// Sorting: the way up first, then folders, then files, in any order; names as numbers where they
// hold digits (1.9 before 1.10), ties by name. Column -1 is the page's own order.
constexpr std::string_view kSortScript =
    "function order(i,up){var s=up?1:-1,k=i<0?null:key(i),k0=key(0),ix=rows.map(function(r,j){return j});"
    "for(var j=0;j<3;j++){var a=i<0?first[j]:j==i?(up?\"ascending\":\"descending\"):null;"
    "if(a)hs[j].setAttribute(\"aria-sort\",a);else hs[j].removeAttribute(\"aria-sort\")}"
    "if(k)ix.sort(function(x,y){var a=rank(rows[x]),z=rank(rows[y]);if(a!=z)return a-z;"
    "var r=i?k[x]-k[y]:co.compare(k[x],k[y]);return r*s||co.compare(k0[x],k0[y])||x-y});"
    "var fr=d.createDocumentFragment();ix.forEach(function(j){fr.appendChild(rows[j])});b.appendChild(fr)}"
    "[0,1,2].forEach(function(i){var h=hs[i],k=d.createElement(\"button\");k.type=\"button\";"
    "k.textContent=h.textContent;h.textContent=\"\";h.appendChild(k);k.onclick=function(){"
    "show({c:i,up:h.getAttribute(\"aria-sort\")!=\"ascending\",q:st.q},true)}});";

// The filter: the rows whose name or description holds the typed text, letter case and accents
// aside (cafe finds café); the way up stays. A search over more than this page hooks in here.
constexpr std::string_view kFilterScript =
    "var folded=null,fold=function(v){return v.normalize(\"NFD\").replace(/[\\u0300-\\u036f]/g,\"\")"
    ".toLowerCase().replace(/\\u00df/g,\"ss\").replace(/\\u0142/g,\"l\").replace(/\\u00f8/g,\"o\")"
    ".replace(/\\u0111/g,\"d\").replace(/\\u00e6/g,\"ae\").replace(/\\u0153/g,\"oe\")};"
    "function filter(v){v=fold(v);var m=0,all=0;if(v&&!folded)folded=rows.map(function(r){"
    "return fold(r.cells[0].textContent+\"\\n\"+r.cells[3].textContent)});"
    "rows.forEach(function(r,j){var up=!rank(r),s=up||!v||folded[j].indexOf(v)>=0;r.hidden=!s;"
    "if(!up){all++;if(s)m++}});n.textContent=v?W.shown.replace(\"{m}\",m).replace(\"{n}\",all):\"\"}"
    "f.oninput=function(){show({c:st.c,up:st.up,q:f.value},false)};q.hidden=false;";

// The address: #sort=size-desc&q=iso. A sort is a step the back button goes back over; typing
// in the filter replaces the address, so that it is one step, not one per letter.
constexpr std::string_view kAddressScript =
    "function address(s){var p=[];if(s.c>=0)p.push(\"sort=\"+cols[s.c]+\"-\"+(s.up?\"asc\":\"desc\"));"
    "if(s.q)p.push(\"q=\"+encodeURIComponent(s.q));return p.join(\"&\")}"
    "function read(){var s={c:-1,up:true,q:\"\"};location.hash.slice(1).split(\"&\").forEach(function(p){"
    "var e=p.indexOf(\"=\"),k=p.slice(0,e),v=p.slice(e+1);try{v=decodeURIComponent(v)}catch(x){return}"
    "var m=/^(name|size|date)-(asc|desc)$/.exec(v);if(k==\"sort\"&&m){s.c=cols.indexOf(m[1]);s.up=m[2]==\"asc\"}"
    "if(k==\"q\")s.q=v});return s}"
    "function apply(s,all){if(all||s.c!=st.c||s.up!=st.up)order(s.c,s.up);"
    "if(all||s.q!=st.q){if(f.value!=s.q)f.value=s.q;filter(s.q)}st=s}"
    "function show(s,step){apply(s,false);var h=address(s);if(h==location.hash.slice(1))return;"
    "if(step)location.hash=h;else location.replace(\"#\"+h)}"
    "addEventListener(\"hashchange\",function(){apply(read(),false)});"
    "if(location.hash.length>1)apply(read(),true);";

// The copy buttons: each copies the whole checksum, also where the cell shows its start only.
constexpr std::string_view kCopyScript =
    "if(hs.length>4){rows.forEach(function(r){var c=r.cells[4];if(!c.firstChild)return;"
    "var k=d.createElement(\"button\");k.type=\"button\";k.className=\"c\";k.textContent=W.copy;"
    "k.setAttribute(\"aria-label\",W.copy_label.replace(\"{name}\",r.cells[0].firstChild.textContent));"
    "c.appendChild(k)});"
    "b.addEventListener(\"click\",function(e){var k=e.target;if(k.className!=\"c\")return;"
    "var c=k.previousSibling,g=d.createRange(),s=getSelection(),ok=false;g.selectNodeContents(c);"
    "s.removeAllRanges();s.addRange(g);try{ok=d.execCommand(\"copy\")}catch(x){}"
    "if(navigator.clipboard)navigator.clipboard.writeText(c.textContent).then(function(){"
    "k.textContent=W.copied},function(){});if(ok)k.textContent=W.copied})}";

constexpr std::string_view kScriptEnd = "})();";

// Text as a string of the script, safe inside the page's script element.
std::string ScriptString(std::string_view utf8) {
  std::string text = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') text += '\\';
    if (c == '<') {
      text += "\\x3c";
      continue;
    }
    text += c;
  }
  return text + "\"";
}

// The filter box's script among the others: the search of a tree hooks into its filter().
std::string FilterScript() { return std::string(kFilterScript); }

// The whole script, the page's words first.
std::string PageScript(const PageWords& words) {
  std::string script = "(function(){var W={shown:" + ScriptString(words.shown) + ",copy:" + ScriptString(words.copy) +
                       ",copied:" + ScriptString(words.copied) + ",copy_label:" + ScriptString(words.copy_label) + "};";
  script += kScriptStart;
  script += kSortScript;
  script += FilterScript();
  script += kAddressScript;
  script += kCopyScript;
  script += kScriptEnd;
  return script;
}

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

bool IsWayUp(const PageEntry& entry) { return (entry.attributes & kAttrFolder) != 0 && entry.name == ".."; }

std::string Icon(FileKind kind, const PageWords& words) {
  const auto index = static_cast<std::size_t>(kind);
  return "<svg class=\"i\" role=\"img\" aria-label=\"" + HtmlText(words.kinds[index]) + "\"><use href=\"#" +
         std::string(1, kIconIds[index]) + "\"/></svg>";
}

}  // namespace

std::string HumanSize(std::uint64_t bytes, char point) {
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
  std::string shown = text + std::string(kUnits[unit]);
  if (const std::size_t at = shown.find('.'); at != std::string::npos) shown[at] = point;
  return shown;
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
  const PageWords& words = *setup_.words;
  const std::string title = AsUtf8(head.title, *setup_.code_page);
  // The folder's path from the top names the page among all those of a tree; without a title of
  // the site, its name alone.
  std::string path;
  for (const PathStep& step : head.trail) path += (path.empty() ? "" : "/") + AsUtf8(step.name, *setup_.code_page);
  const std::string folder = head.trail.empty() ? std::string() : AsUtf8(head.trail.back().name, *setup_.code_page);
  std::string page_title = title;
  if (title.empty()) {
    page_title = HtmlText(folder);
  } else if (!path.empty()) {
    page_title += " \xE2\x80\x93 " + HtmlText(path);
  }
  page.WriteLine("<!DOCTYPE html>");
  page.WriteLine("<html lang=\"" + HtmlText(AsUtf8(setup_.language, *setup_.code_page)) + "\">");
  page.WriteLine("<head>");
  page.WriteLine("<meta charset=\"utf-8\">");
  page.WriteLine("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
  page.WriteLine("<meta name=\"generator\" content=\"" + std::string(kBannerName) + "\">");
  if (head.no_index) page.WriteLine("<meta name=\"robots\" content=\"noindex\">");
  if (!head.feed_link.empty()) {
    page.WriteLine("<link rel=\"alternate\" type=\"application/atom+xml\" title=\"New files\" href=\"" +
                   head.feed_link + "\">");
  }
  WriteBlock(page, head.header, *setup_.code_page);
  page.WriteLine("<title>" + page_title + "</title>");
  page.Write("<style>");
  page.Write(kStyle);
  page.WriteLine("</style>");
  page.WriteLine("</head>");
  page.WriteLine("<body>");
  page.WriteLine(kIcons);
  if (head.updated) {
    page.WriteLine("<p class=\"m\">" + HtmlText(words.last_updated) + " <time datetime=\"" +
                   IsoWithOffset(*head.updated, platform::UtcOffsetAt(*head.updated)) + "\">" +
                   IsoMinute(*head.updated) + "</time></p>");
  }
  if (!title.empty()) page.WriteLine("<p class=\"m\">" + title + "</p>");
  // The heading: the folder's path from the top, each folder above this one a link to its page.
  std::string heading = "<nav aria-label=\"" + HtmlText(words.folders_label) + "\"><h1 id=\"h\">";
  for (std::size_t i = 0; i < head.trail.size(); ++i) {
    const PathStep& step = head.trail[i];
    if (i > 0) heading += "<span>/</span>";
    const std::string name = HtmlText(AsUtf8(step.name, *setup_.code_page));
    heading += step.link.empty() ? "<a aria-current=\"page\">" + name + "</a>"
                                 : "<a href=\"" + step.link + "\">" + name + "</a>";
  }
  page.WriteLine(heading + "</h1></nav>");
  WriteBlock(page, head.text_before, *setup_.code_page);
  if (!head.header_html.empty()) page.WriteLine(ShownBlock(head.header_html, "Header"));
  page.WriteLine("<p id=\"q\" hidden><label>" + HtmlText(words.filter) +
                 " <input type=\"search\"></label> <span id=\"n\" aria-live=\"polite\"></span></p>");
  // The table's class says it has a checksum column, which takes a column of its own width.
  page.WriteLine(setup_.checksums ? "<table id=\"t\" class=\"k\" aria-labelledby=\"h\">"
                                  : "<table id=\"t\" aria-labelledby=\"h\">");
  // The column the listing stands sorted by says so from the start.
  auto header = [&](std::string_view name, ListingOrder order, std::string_view direction) {
    std::string th = "<th scope=\"col\"";
    if (setup_.order == order) th += " aria-sort=\"" + std::string(direction) + "\"";
    return th + ">" + HtmlText(name) + "</th>";
  };
  page.Write("<thead><tr>");
  page.Write(header(words.name, ListingOrder::kName, "ascending"));
  page.Write(header(words.size, ListingOrder::kSize, "descending"));
  page.Write(header(words.date, ListingOrder::kDate, "descending"));
  page.Write("<th scope=\"col\">" + HtmlText(words.description) + "</th>");
  if (setup_.checksums) {
    page.Write("<th scope=\"col\">" + std::string(FunctionsOf(setup_.checksum).name) + "</th>");
  }
  page.WriteLine("</tr></thead>");
  page.WriteLine("<tbody>");
}

void ModernPage::WriteRow(std::string& row, const PageEntry& entry) const {
  const PageWords& words = *setup_.words;
  const bool folder = (entry.attributes & kAttrFolder) != 0;
  const bool up = IsWayUp(entry);
  row += up ? "<tr class=\"d p\"><td><a href=\"" : folder ? "<tr class=\"d\"><td><a href=\"" : "<tr><td><a href=\"";
  // A folder's own address ends in "/", so a static host serves its page without a redirect.
  row += entry.link.empty() ? LinkTarget(entry.name) + (folder ? "/" : "") : std::string(entry.link);
  row += "\">";
  if (up) {
    row += "<svg class=\"i\" role=\"img\" aria-label=\"" + HtmlText(words.parent) + "\"><use href=\"#D\"/></svg>";
  } else {
    row += Icon(folder ? FileKind::kFolder : KindOfFile(entry.name), words);
  }
  row += HtmlText(AsUtf8(entry.name, *setup_.code_page));
  row += "</a>";
  if ((entry.attributes & kAttrArchive) != 0) row += "<span class=\"u\">" + HtmlText(words.updated) + "</span>";
  row += "</td>";
  const auto size_cell = [&](std::uint64_t bytes) {
    const std::string exact = DecimalText(static_cast<std::int64_t>(bytes)).str();
    return "<td data-v=\"" + exact + "\" title=\"" + exact + " B\">" + HumanSize(bytes, words.decimal_point);
  };
  if (folder && entry.below) {
    row += size_cell(entry.below->bytes) + "<small>" +
           HtmlText(Counted(words, words.entries, entry.below->files + entry.below->folders)) + "</small></td>";
  } else if (folder || !entry.size) {
    row += folder ? "<td data-v=\"-1\"></td>" : "<td data-v=\"-1\">n/a</td>";
  } else {
    row += size_cell(*entry.size) + "</td>";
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
    row += entry.digests ? "<td class=\"h\"><code tabindex=\"0\">" +
                               DigestText(entry.digests->Of(setup_.checksum)).str() + "</code></td>"
                         : "<td></td>";
  }
  row += "</tr>\r\n";
}

void ModernPage::Count(const PageEntry& entry) {
  if (IsWayUp(entry)) return;
  if ((entry.attributes & kAttrFolder) == 0) {
    ++listed_.files;
    return;
  }
  ++listed_.folders;
  if (entry.below) {
    listed_.bytes += entry.below->bytes;
    listed_.files += entry.below->files;
    listed_.folders += entry.below->folders;
  }
}

void ModernPage::WriteEntry(PageFile& page, const PageEntry& entry, std::string_view line) {
  Count(entry);
  // Without folders every row is written at once; with them, a folder's row goes straight to the
  // page and the files' rows follow them all.
  if (setup_.folders && (entry.attributes & kAttrFolder) == 0) {
    file_rows_ += line;
    return;
  }
  page.Write(line);
}

void ModernPage::End(PageFile& page, const PageEnd& end) {
  const PageWords& words = *setup_.words;
  page.Write(file_rows_);
  file_rows_.clear();
  page.WriteLine("</tbody>");
  page.WriteLine("</table>");
  if (end.total_bytes) {
    // In a tree, what is below the subfolders counts too: the top page's total is the tree's.
    const std::uint64_t bytes = static_cast<std::uint64_t>(*end.total_bytes) + listed_.bytes;
    std::string line = "<p class=\"m\" id=\"s\">" + HtmlText(words.total) + ": ";
    if (listed_.folders > 0) line += HtmlText(Counted(words, words.folders, listed_.folders)) + ", ";
    line += HtmlText(Counted(words, words.files, listed_.files)) + ", <span title=\"" +
            DecimalText(static_cast<std::int64_t>(bytes)).str() + " B\">" + HumanSize(bytes, words.decimal_point) +
            "</span></p>";
    page.WriteLine(line);
  }
  if (!end.readme_html.empty()) page.WriteLine(ShownBlock(end.readme_html, "README"));
  for (const ChecksumListLink& list : setup_.checksum_lists) {
    const std::string name = HtmlText(AsUtf8(list.name, *setup_.code_page));
    if (!list.signature.empty()) {
      const std::string signature = HtmlText(AsUtf8(list.signature, *setup_.code_page));
      page.WriteLine("<p class=\"m\">" + HtmlText(words.checksums) + " <a href=\"" + LinkTarget(list.name) + "\">" +
                     name + "</a> (" + std::string(list.form) + "), " + HtmlText(words.signed_as) + " <a href=\"" +
                     LinkTarget(list.signature) + "\">" + signature + "</a> (" + std::string(list.signature_form) +
                     "); " + HtmlText(words.check_with) + " <code>" + HtmlText(AsUtf8(list.check, *setup_.code_page)) +
                     "</code></p>");
      continue;
    }
    page.WriteLine("<p class=\"m\">" + HtmlText(words.checksums) + " <a href=\"" + LinkTarget(list.name) + "\">" +
                   name + "</a>; " + HtmlText(words.check_with) + " <code>" + std::string(list.tool) + " -c " + name +
                   "</code></p>");
  }
  page.WriteLine("<footer>");
  page.WriteLine("<p>" + HtmlText(words.created_with) + " <a href=\"" + std::string(kHomePage) + "\">" +
                 std::string(kBannerName) + "</a></p>");
  WriteBlock(page, end.text_at_end, *setup_.code_page);
  page.WriteLine("</footer>");
  if (end.script_note) {
    page.Write("<script>");
    page.Write(PageScript(words));
    page.WriteLine("</script>");
    if (!end.search_index.empty()) page.WriteLine(SearchScriptElement(end.search_index, end.search_path));
  }
  page.WriteLine("</body>");
  page.WriteLine("</html>");
}
