/*
 * Turns configured text and descriptions into page bytes or UTF-8, and splits descriptions into
 * lines. PageText and PageDescription both go through Render, which judges the encoding once for
 * the whole text and then works through it from the front; two flags tell it whether a literal
 * "\n" is a line break and whether control bytes are replaced. AsUtf8 and DescriptionLines do
 * without Render, and no state is kept between calls.
 */
#include "vitrine/page/page_text.h"

#include "lib/text/text.h"

namespace {

constexpr std::string_view kMultiLineEnd = "\x04\xC2";
constexpr std::string_view kLineSeparator = "\\n";
constexpr std::string_view kLineBreak = "<br>";

std::string Render(std::string_view text, bool multi_line, bool data, const CodePage& legacy) {
  const TextEncoding encoding = EncodingOf(text);
  const bool utf8 = encoding == TextEncoding::kUtf8;
  // The page's own code page needs no references.
  const CodePage* referenced =
      encoding == TextEncoding::kLegacy && legacy.Number() != CodePage::kDefaultNumber ? &legacy : nullptr;
  std::string page;
  page.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t code_point = 0;
    // NextUtf8 can move pos even when its branch is not taken, so the branches below read the byte
    // at start and set pos from it.
    std::size_t start = pos;
    if (multi_line && text.substr(pos).starts_with(kLineSeparator)) {
      page += kLineBreak;
      pos += kLineSeparator.size();
    } else if (utf8 && NextUtf8(text, &pos, &code_point) && code_point >= 0x80) {
      // The UTF-8 bytes C3 B6 give code point 246, which goes out as "&#246;".
      page += Join("&#", DecimalText(code_point), ";").view();
    } else if (referenced != nullptr && static_cast<unsigned char>(text[start]) >= 0x80 &&
               referenced->Character(static_cast<unsigned char>(text[start])) != 0) {
      // In code page 1251 the byte 0xCF is character 1055 and goes out as "&#1055;"; a high byte
      // for which Character gives 0 is copied as it is.
      page += Join("&#", DecimalText(referenced->Character(static_cast<unsigned char>(text[start]))), ";").view();
      pos = start + 1;
    } else if (data && IsControlByte(text[start])) {
      page += text[start] == '\t' ? ' ' : kControlStandIn;
      pos = start + 1;
    } else {
      page += text[start];
      pos = start + 1;
    }
  }
  return page;
}

}  // namespace

bool IsControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

std::string PageText(std::string_view text, const CodePage& legacy) { return Render(text, false, false, legacy); }

std::string PageDescription(std::string_view description, const CodePage& legacy) {
  if (!description.ends_with(kMultiLineEnd)) return Render(description, false, true, legacy);
  // The marker has to go before Render judges the encoding: its 0xC2 opens a UTF-8 sequence that
  // nothing completes, so with it the text would no longer be UTF-8 as a whole.
  description.remove_suffix(kMultiLineEnd.size());
  return Render(description, true, true, legacy);
}

std::string AsUtf8(std::string_view text, const CodePage& legacy) {
  return EncodingOf(text) == TextEncoding::kLegacy ? legacy.ToUtf8(text, true) : std::string(text);
}

// The views point into the caller's text, which must outlive them. There is at least one line: an
// empty description gives one empty line, and a line feed at the end adds an empty last one.
std::vector<std::string_view> DescriptionLines(std::string_view description) {
  std::vector<std::string_view> lines;
  // The further lines of an entry come after a line feed; each may be a multi-line form of its own.
  for (std::size_t start = 0;;) {
    const std::size_t end = description.find('\n', start);
    std::string_view part = description.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.ends_with(kMultiLineEnd)) {
      part.remove_suffix(kMultiLineEnd.size());
      // "one\ntwo" with the marker pushes "one" here and leaves "two" for the push after the loop.
      for (std::size_t at = part.find(kLineSeparator); at != std::string_view::npos; at = part.find(kLineSeparator)) {
        lines.push_back(part.substr(0, at));
        part.remove_prefix(at + kLineSeparator.size());
      }
    }
    lines.push_back(part);
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}
