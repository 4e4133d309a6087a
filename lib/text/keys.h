// Keys in the IBM PC keyboard model: the bytes a terminal sends turned into characters and the
// scan codes of the extended keys, and the next key of standard input. Implemented in keys.cpp.
#ifndef LIB_TEXT_KEYS_H_
#define LIB_TEXT_KEYS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// IBM PC keyboard scan codes of the extended keys the terminal can send.
constexpr std::uint8_t kScanF1 = 59;  // F1 to F10 are 59 to 68
constexpr std::uint8_t kScanHome = 71;
constexpr std::uint8_t kScanUp = 72;
constexpr std::uint8_t kScanPageUp = 73;
constexpr std::uint8_t kScanLeft = 75;
constexpr std::uint8_t kScanRight = 77;
constexpr std::uint8_t kScanEnd = 79;
constexpr std::uint8_t kScanDown = 80;
constexpr std::uint8_t kScanPageDown = 81;
constexpr std::uint8_t kScanInsert = 82;
constexpr std::uint8_t kScanDelete = 83;
constexpr std::uint8_t kScanF11 = 133;
constexpr std::uint8_t kScanF12 = 134;

struct KeyPress {
  bool extended = false;  // true: `code` is a scan code (kScan*)
  char32_t code = 0;      // else the character as a Unicode code point; Backspace 8, Enter 13, Escape 27
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Turns the bytes a terminal sends into keys: escape sequences of xterm, VT220, the Linux console
// and rxvt, with or without modifiers (which are ignored), become extended keys; unknown sequences
// are dropped; Backspace (127 or 8) is 8; Enter (CR, LF, or CR LF as one) is 13; UTF-8 becomes
// code points (malformed bytes dropped); NUL is dropped. It only looks at the bytes it is given.
class KeyDecoder {
 public:
  // Takes the next byte; the keys it completes are appended to `keys`.
  void Feed(unsigned char byte, std::vector<KeyPress>* keys);
  // No byte followed within the escape timeout: a pending Escape becomes the key 27, any other
  // unfinished sequence or character is dropped.
  void Timeout(std::vector<KeyPress>* keys);
  // True while the bytes of an unfinished sequence or character are held.
  bool Pending() const { return !pending_.empty(); }

 private:
  void Finish(std::vector<KeyPress>* keys);
  std::string pending_;
  std::size_t utf8_length_ = 0;
  bool after_cr_ = false;
};

// Flushes the console, then waits for the next key of standard input; a lone Escape is told from
// a sequence by a short timeout. End of input, or standard input that cannot be read, gives Enter.
KeyPress KeyboardReadKey();

#endif  // LIB_TEXT_KEYS_H_
