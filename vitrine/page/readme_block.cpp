#include "vitrine/page/readme_block.h"

#include <cmark.h>

#include <algorithm>
#include <cstdlib>

#include "lib/platform/file.h"
#include "vitrine/page/modern_page.h"
#include "vitrine/page/page_text.h"

namespace {

// A README is a page of text; anything larger is no README but a file that happens to have the name.
constexpr std::size_t kLargestShownFile = 1 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsMarkdownName(std::string_view name) {
  const std::string upper = UpperName(name);
  return upper.ends_with(".MD") || upper.ends_with(".MARKDOWN");
}

}  // namespace

std::string FirstShownFile(const platform::Folder& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name.empty() || name.find('/') != std::string::npos) continue;
    if (folder.KindOfExactly(name) == platform::Folder::ExactKind::kFile) return name;
  }
  return std::string();
}

bool ShownFiles::LeavesOut(std::string_view name) const {
  return std::find(left_out.begin(), left_out.end(), name) != left_out.end();
}

ShownFiles ChooseShownFiles(const platform::Folder& folder, const VitrineSettings& settings) {
  ShownFiles shown;
  if (settings.style != PageStyle::kModern) return shown;
  shown.header = FirstShownFile(folder, settings.header_names);
  shown.readme = FirstShownFile(folder, settings.readme_names);
  // One file named by both keys is shown once, above the listing.
  if (shown.readme == shown.header) shown.readme.clear();
  if (settings.list_readme) return shown;
  for (const std::string* name : {&shown.header, &shown.readme}) {
    if (!name->empty()) shown.left_out.push_back(*name);
  }
  return shown;
}

std::string MarkdownHtml(std::string_view utf8) {
  char* html = cmark_markdown_to_html(utf8.data(), utf8.size(), CMARK_OPT_SAFE);
  if (html == nullptr) return std::string();
  std::string text(html);
  std::free(html);
  return text;
}

std::string PlainTextHtml(std::string_view utf8) {
  // The page keeps its lines short at phone widths: long lines wrap rather than scroll sideways.
  return "<pre style=\"white-space:pre-wrap;overflow-wrap:anywhere\">" + HtmlText(utf8) + "</pre>";
}

std::string ShownFileHtml(const platform::Folder& folder, const std::string& name, const CodePage& legacy,
                          std::string* problem) {
  int error = 0;
  platform::File file = folder.OpenReadNoFollow(name, nullptr, &error);
  if (!file.IsOpen()) {
    *problem = "cannot be opened (" + platform::ErrorText(error) + ")";
    return std::string();
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const long n = file.Read(buffer, sizeof buffer, &error);
    if (n < 0) {
      *problem = "cannot be read (" + platform::ErrorText(error) + ")";
      return std::string();
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kLargestShownFile) {
      *problem = "is larger than 1 MiB, it is not shown";
      return std::string();
    }
  }
  file.Close();
  std::string_view content = text;
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  std::string utf8 = AsUtf8(content, legacy);
  // Lines may end in CR LF; the page shows a CR as "?".
  std::erase(utf8, '\r');
  return IsMarkdownName(name) ? MarkdownHtml(utf8) : PlainTextHtml(utf8);
}

std::string ShownBlock(std::string_view html, std::string_view label) {
  std::string block = "<section class=\"rd\" aria-label=\"" + std::string(label) +
                      "\"><style>.rd{overflow-wrap:anywhere}.rd pre{white-space:pre-wrap}.rd "
                      "img{max-width:100%}</style>\r\n";
  // The page's lines end in CR LF, as every text file this program writes; in a <pre> the browser
  // reads CR LF as one line break.
  for (char c : html) {
    if (c == '\n' && !block.ends_with('\r')) block += '\r';
    block += c;
  }
  return block + "</section>";
}
