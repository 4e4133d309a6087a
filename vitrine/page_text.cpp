/*
 * Turns configured text and descriptions into page bytes, and descriptions into separate lines.
 * Render does the work for both kinds of page text, with one flag for line separators and one for
 * control bytes. The encoding is judged over the whole text before any byte is written.
 */
#include "vitrine/page_text.h"

#include "lib/text/text.h"

namespace {

constexpr std::string_view kMultiLineEnd = "\x04\xC2";
// A backslash and the letter n, two bytes, not a line feed.
constexpr std::string_view kLineSeparator = "\\n";
constexpr std::string_view kLineBreak = "<br>";

bool IsUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t code_point = 0;
    if (!NextUtf8(text, &pos, &code_point)) return false;
  }
  return true;
}

// One malformed sequence anywhere makes the whole text count as not UTF-8, even after valid
// characters.
bool IsUtf8BeyondAscii(std::string_view text) {
  bool beyond_ascii = false;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t code_point = 0;
    if (!NextUtf8(text, &pos, &code_point)) return false;
    beyond_ascii = beyond_ascii || code_point >= 0x80;
  }
  return beyond_ascii;
}

std::string Render(std::string_view text, bool multi_line, bool data) {
  const bool utf8 = IsUtf8BeyondAscii(text);
  std::string page;
  page.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t code_point = 0;
    // NextUtf8 moves pos even when the character turns out to be ASCII, so the later branches work
    // from start and set pos themselves.
    std::size_t start = pos;
    if (multi_line && text.substr(pos).starts_with(kLineSeparator)) {
      page += kLineBreak;
      pos += kLineSeparator.size();
    } else if (utf8 && NextUtf8(text, &pos, &code_point) && code_point >= 0x80) {
      // The bytes C3 A9 become "&#233;".
      page += Join("&#", DecimalText(code_point), ";").view();
    } else if (data && IsControlByte(text[start])) {
      page += kControlStandIn;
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

std::string PageText(std::string_view text) { return Render(text, false, false); }

std::string PageDescription(std::string_view description) {
  if (!description.ends_with(kMultiLineEnd)) return Render(description, false, true);
  description.remove_suffix(kMultiLineEnd.size());
  return Render(description, true, true);
}

std::string AsUtf8(std::string_view text) { return IsUtf8(text) ? std::string(text) : Cp1252ToUtf8(text); }

// The views point into the caller's bytes, which must outlive them. There is at least one line: an
// empty description gives one empty line, and a separator at the very end gives a last empty one.
std::vector<std::string_view> DescriptionLines(std::string_view description) {
  if (!description.ends_with(kMultiLineEnd)) return {description};
  description.remove_suffix(kMultiLineEnd.size());
  std::vector<std::string_view> lines;
  for (std::size_t at = description.find(kLineSeparator); at != std::string_view::npos;
       at = description.find(kLineSeparator)) {
    lines.push_back(description.substr(0, at));
    description.remove_prefix(at + kLineSeparator.size());
  }
  lines.push_back(description);
  return lines;
}
