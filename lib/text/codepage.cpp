// Code page 1252, the one of descript.ion, and its way to and from the UTF-8 terminal.
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/text/encoding.h"
#include "lib/text/text.h"

namespace {

// Windows 1252 as Unicode; 0 marks the five unassigned bytes. Below 0x80 and from 0xA0 on it is
// Latin-1, so only the block in between needs a table.
constexpr char16_t kCp1252Block80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

// The result 0 stands for both byte 0 and an unassigned byte, so a caller that must tell them
// apart has to look at the byte too. Byte 0x85 takes entry 5, U+2026.
char32_t Cp1252ToUnicode(std::uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return kCp1252Block80[byte - 0x80];
  return byte;
}

// Needs *pos below text.size(). A failure moves *pos by one byte and leaves *code_point untouched,
// so a caller's loop always ends and the next byte gets its own chance as a lead: "\xC3(" fails
// once and then yields "(".
bool NextUtf8(std::string_view text, std::size_t* pos, char32_t* code_point) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(*pos);
  std::size_t length = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || *pos + length > text.size()) {
    ++*pos;
    return false;
  }
  // The mask keeps the payload bits of the lead. For E2 82 AC it is 0x0F, and the value grows from
  // 0x2 over 0x82 to 0x20AC.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    std::uint8_t next = byte(*pos + i);
    if ((next & 0xC0) != 0x80) {
      ++*pos;
      return false;
    }
    value = (value << 6) | (next & 0x3F);
  }
  constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  // The smallest value for each length turns away overlong forms: E0 9F BF gives 0x7FF, below the
  // 0x800 that three bytes start at.
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++*pos;
    return false;
  }
  *pos += length;
  *code_point = value;
  return true;
}

Str255 OemToAnsiText(const Str255& text) {
  Str255 result = text;
  for (std::size_t i = 0; i < result.size(); ++i) {
    if (result[i] == '\'') result[i] = '"';
  }
  return result;
}

bool UnicodeToCp1252(char32_t code_point, char* byte) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
    *byte = static_cast<char>(code_point);
    return true;
  }
  // Code point 0 was answered above, so the zeros of the unassigned bytes cannot match here.
  for (int i = 0; i < 32; ++i) {
    if (kCp1252Block80[i] == code_point) {
      *byte = static_cast<char>(0x80 + i);
      return true;
    }
  }
  return false;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    char32_t code_point = Cp1252ToUnicode(byte);
    bool shown = code_point != 0 && byte >= 32 && byte != 0x7F;
    out += Utf8Of(shown ? code_point : U'?');
  }
  return out;
}

Str255 Utf8ToCp1252(std::string_view utf8) {
  Str255 result;
  std::size_t pos = 0;
  // Text beyond the capacity of Str255 is dropped without notice.
  while (pos < utf8.size() && !result.full()) {
    char32_t code_point = 0;
    char byte = '?';
    // Each malformed byte costs one "?", but a whole character that the code page lacks costs one
    // in total.
    if (NextUtf8(utf8, &pos, &code_point) && !UnicodeToCp1252(code_point, &byte)) byte = '?';
    result += byte;
  }
  return result;
}
