// The key decoder on any bytes a terminal (or something else on standard input) may send: it never
// crashes, gives only keys of the keyboard model, and holds nothing after a pause.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lib/text/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  std::vector<KeyPress> keys;
  // The byte 0xFF stands for a pause of the escape timeout between two bursts.
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF) {
      decoder.Timeout(&keys);
      if (decoder.Pending()) std::abort();
    } else {
      decoder.Feed(data[i], &keys);
    }
  }
  decoder.Timeout(&keys);
  if (decoder.Pending()) std::abort();
  for (const KeyPress& key : keys) {
    if (key.extended && key.code > 0xFF) std::abort();
    if (!key.extended && (key.code == 0 || key.code > 0x10FFFF)) std::abort();
  }
  return 0;
}
