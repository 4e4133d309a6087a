#include "lib/platform/code_page.h"

#include <iconv.h>

#include <cstdint>
#include <string>

namespace platform {

// Each byte is converted alone: a single-byte code page gives one character for it or none, so
// the 256 answers are the whole code page.
bool CodePageCharacters(int number, std::array<char32_t, 256>* characters) {
  if (number <= 0) return false;
  const std::string name = "CP" + std::to_string(number);
  iconv_t converter = iconv_open("UTF-32LE", name.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  bool single_byte = true;
  for (int byte = 0; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    unsigned char out[8] = {};
    char* in_at = &in;
    char* out_at = reinterpret_cast<char*>(out);
    std::size_t in_left = 1, out_left = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const std::size_t done = iconv(converter, &in_at, &in_left, &out_at, &out_left);
    const std::size_t produced = sizeof out - out_left;
    if (done == static_cast<std::size_t>(-1) && in_left == 1) {
      (*characters)[static_cast<std::size_t>(byte)] = 0;  // unassigned, or the lead of a longer form
      continue;
    }
    if (produced != 4) {
      single_byte = false;
      break;
    }
    (*characters)[static_cast<std::size_t>(byte)] =
        static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<std::uint32_t>(out[3]) << 24));
  }
  iconv_close(converter);
  // A code page of several bytes per character leaves most of its upper half as leads.
  int assigned = 0;
  for (char32_t c : *characters) assigned += c != 0 ? 1 : 0;
  return single_byte && assigned >= 192;
}

}  // namespace platform
