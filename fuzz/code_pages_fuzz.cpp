// The code page and terminal conversions on any bytes: the typed-text conversion keeps the length,
// the UTF-8 decoder never steps outside its text, and the round trips give back what they promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Str255 text(bytes);

  if (OemToAnsiText(text).size() != text.size()) std::abort();

  // Every character decoded moves the position forward and stays inside the text.
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t before = pos;
    char32_t code_point = 0;
    bool valid = NextUtf8(bytes, &pos, &code_point);
    if (pos <= before || pos > bytes.size()) std::abort();
    if (valid && (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))) std::abort();
  }

  // A 1252 text shown on the terminal and read back is the same text wherever the terminal form
  // does not stand in "?" for a byte.
  std::string shown = Cp1252ToUtf8(text.view());
  Str255 back = Utf8ToCp1252(shown);
  if (back.size() != text.size()) std::abort();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (back[i] != text[i] && back[i] != '?') std::abort();
  }

  // Every byte the terminal form shows as a character is typed back as that byte.
  for (char c : text.view()) {
    std::string shown_byte = Cp1252ToUtf8(std::string_view(&c, 1));
    std::size_t at = 0;
    char32_t code_point = 0;
    if (!NextUtf8(shown_byte, &at, &code_point) || at != shown_byte.size()) std::abort();
    char typed = 0;
    if (!UnicodeToCp1252(code_point, &typed)) std::abort();
    if (typed != c && typed != '?') std::abort();
  }

  // A name shown on the console is never longer than the name, and its cells are countable.
  if (ConsoleName(text).size() > text.size()) std::abort();
  if (TerminalCells(bytes) > 2 * bytes.size()) std::abort();
  return 0;
}
