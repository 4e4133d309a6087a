/*
 * Replaces bidirectional controls by their code point's name in one pass over the bytes; the two
 * public functions differ only in the format they hand to it.
 */
#include "vitrine/page/visible_text.h"

#include <cstdio>

namespace {

// Each control is three bytes in UTF-8: E2 80 AA..AE and E2 81 A6..A9.
bool IsBidiControl(unsigned char second, unsigned char third) {
  return (second == 0x80 && third >= 0xAA && third <= 0xAE) || (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

std::string Visible(std::string_view utf8, const char* form) {
  // Every control starts with E2, so text without that byte needs no scan.
  if (utf8.find('\xE2') == std::string_view::npos) return std::string(utf8);
  std::string shown;
  shown.reserve(utf8.size() + 8);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\xE2' && i + 2 < utf8.size() &&
        IsBidiControl(static_cast<unsigned char>(utf8[i + 1]), static_cast<unsigned char>(utf8[i + 2]))) {
      // E2 80 AE gives 0x2000 | 0 | 0x2E = 0x202E; E2 81 A6 gives 0x2000 | 0x40 | 0x26 = 0x2066.
      const unsigned code = 0x2000u | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                            (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      char name[24];
      std::snprintf(name, sizeof name, form, code);
      shown += name;
      i += 2;
    } else {
      shown += utf8[i];
    }
  }
  return shown;
}

}  // namespace

std::string VisibleText(std::string_view utf8) { return Visible(utf8, "<U+%04X>"); }

std::string VisibleMarkup(std::string_view utf8) { return Visible(utf8, "&lt;U+%04X&gt;"); }
