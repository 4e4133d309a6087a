// How the fuzz targets of the stores read their input: a first line that says what to change,
// then the file's content.
#ifndef FUZZ_FUZZ_INPUT_H_
#define FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

struct ChangeAndContent {
  std::string_view change;   // the first line, without its LF
  std::string_view content;  // everything after it
};

// False when the input has no first line ended by LF.
inline bool SplitInput(const std::uint8_t* data, std::size_t size, ChangeAndContent* out) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t line_end = input.find('\n');
  if (line_end == std::string_view::npos) return false;
  out->change = input.substr(0, line_end);
  out->content = input.substr(line_end + 1);
  return true;
}

#endif  // FUZZ_FUZZ_INPUT_H_
