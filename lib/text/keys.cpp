// Terminal bytes turned into keys, and keys read from standard input.
#include "lib/text/keys.h"

#include <deque>
#include <string_view>

#include "lib/platform/console.h"
#include "lib/platform/keyboard.h"

// clang-format off: the tables below are laid out by hand, in the columns that show their order.

namespace {

constexpr unsigned char kEsc = 0x1B;

// Longer than any key sequence a terminal sends; a longer one is noise and dropped.
constexpr std::size_t kLongestSequence = 32;

// A terminal sends a key's sequence in one write; a lone Escape is followed by silence. Long
// enough for a slow remote line, short enough that Escape still feels immediate.
constexpr int kEscapeTimeoutMs = 100;

KeyPress Character(char32_t code) { return KeyPress{false, code}; }
KeyPress Extended(std::uint8_t scan) { return KeyPress{true, scan}; }

// The key of "CSI number ~" (VT220, xterm, the Linux console; rxvt ends with $, ^ or @ under
// modifiers); 0 when unknown.
std::uint8_t TildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return kScanHome;  // 7 and 8: rxvt
    case 2:
      return kScanInsert;
    case 3:
      return kScanDelete;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPageUp;
    case 6:
      return kScanPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(kScanF1 + number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<std::uint8_t>(kScanF1 + 5 + number - 17);
    case 23:
      return kScanF11;
    case 24:
      return kScanF12;
    default:
      return 0;
  }
}

// The key of a sequence's final letter, shared by CSI and SS3 forms (rxvt's lower-case arrows
// carry Shift or Ctrl); 0 when unknown.
std::uint8_t LetterKey(char final) {
  switch (final) {
    case 'A':
    case 'a':
      return kScanUp;
    case 'B':
    case 'b':
      return kScanDown;
    case 'C':
    case 'c':
      return kScanRight;
    case 'D':
    case 'd':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    default:
      return 0;
  }
}

// The key of a complete escape sequence, or 0. `body` is what follows the introducer ("[" or
// "O"), final byte included; an rxvt Meta prefix (a second ESC) is already stripped.
std::uint8_t SequenceKey(char introducer, std::string_view body) {
  char final = body.back();
  std::string_view params = body.substr(0, body.size() - 1);
  if (introducer == '[' && params == "[") {  // the Linux console's F1 to F5
    return final >= 'A' && final <= 'E' ? static_cast<std::uint8_t>(kScanF1 + (final - 'A')) : 0;
  }
  // Parameters are a number and, for a modified key, ";" and the modifier, which is ignored.
  int number = -1;
  std::size_t i = 0;
  if (i < params.size() && params[i] >= '0' && params[i] <= '9') {
    number = 0;
    while (i < params.size() && params[i] >= '0' && params[i] <= '9' && number < 1000) {
      number = number * 10 + (params[i++] - '0');
    }
  }
  if (i < params.size() && params[i] == ';') {
    ++i;
    while (i < params.size() && params[i] >= '0' && params[i] <= '9') ++i;
  }
  if (i != params.size()) return 0;
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    return introducer == '[' && number >= 0 ? TildeKey(number) : 0;
  }
  if (final >= 'P' && final <= 'S') {
    // F1 to F4: SS3 alone, or "CSI 1 ; modifier"; "CSI row ; column R" is a position report.
    bool key = introducer == 'O' || number <= 1;
    return key ? static_cast<std::uint8_t>(kScanF1 + (final - 'P')) : 0;
  }
  return LetterKey(final);
}

std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

void KeyDecoder::Feed(unsigned char byte, std::vector<KeyPress>* keys) {
  if (pending_.empty()) {
    bool after_cr = after_cr_;
    after_cr_ = false;
    if (byte == kEsc) {
      pending_.push_back(static_cast<char>(byte));
    } else if (byte == '\r') {
      after_cr_ = true;
      keys->push_back(Character(13));
    } else if (byte == '\n') {
      if (!after_cr) keys->push_back(Character(13));
    } else if (byte == 0x7F || byte == 0x08) {
      keys->push_back(Character(8));
    } else if (byte != 0 && byte < 0x80) {
      keys->push_back(Character(byte));
    } else if (Utf8Length(byte) > 0) {
      utf8_length_ = Utf8Length(byte);
      pending_.push_back(static_cast<char>(byte));
    }
    return;
  }

  if (static_cast<unsigned char>(pending_[0]) != kEsc) {  // inside a UTF-8 character
    if ((byte & 0xC0) != 0x80) {
      pending_.clear();
      Feed(byte, keys);
      return;
    }
    pending_.push_back(static_cast<char>(byte));
    if (pending_.size() == utf8_length_) Finish(keys);
    return;
  }

  // Inside an escape sequence: ESC, an optional second ESC (rxvt's Meta), "[" or "O", then
  // parameter bytes up to a final byte.
  std::size_t start = pending_.size() > 1 && pending_[1] == '\x1b' ? 2 : 1;
  std::size_t have = pending_.size() - start;  // bytes after the ESC (or ESC ESC)
  if (have == 0) {
    if (byte == '[' || byte == 'O' || (byte == kEsc && start == 1)) {
      pending_.push_back(static_cast<char>(byte));
    } else {
      pending_.clear();  // Alt with a key, or Meta with a non-sequence: not a key of the field
    }
    return;
  }
  char introducer = pending_[start];
  bool linux_f_key = introducer == '[' && have == 2 && pending_[start + 1] == '[';
  if (introducer == '[' && have == 1 && byte == '[') {
    pending_.push_back(static_cast<char>(byte));
    return;
  }
  bool parameter = byte >= 0x30 && byte <= 0x3F;
  bool rxvt_shift = byte == '$' && have > 1 && pending_.back() >= '0' && pending_.back() <= '9';
  bool final = (byte >= 0x40 && byte <= 0x7E) || rxvt_shift;
  if (parameter && !linux_f_key && pending_.size() < kLongestSequence) {
    pending_.push_back(static_cast<char>(byte));
    return;
  }
  if (!final) {
    pending_.clear();
    if (byte < 0x20 || byte >= 0x7F) Feed(byte, keys);  // a control or text byte cut it short
    return;
  }
  pending_.push_back(static_cast<char>(byte));
  std::uint8_t scan = SequenceKey(introducer, std::string_view(pending_).substr(start + 1));
  if (scan != 0) keys->push_back(Extended(scan));
  pending_.clear();
}

void KeyDecoder::Finish(std::vector<KeyPress>* keys) {
  std::size_t length = pending_.size();
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(pending_[i]); };
  char32_t value = byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3F);
  constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  bool valid = value >= kSmallest[length] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
  if (valid) keys->push_back(Character(value));
  pending_.clear();
}

void KeyDecoder::Timeout(std::vector<KeyPress>* keys) {
  if (pending_ == "\x1b" || pending_ == "\x1b\x1b") keys->push_back(Character(27));
  pending_.clear();
}

// ---- Reading keys -----------------------------------------------------------------------------

namespace {

struct KeyboardState {
  KeyDecoder decoder;
  std::deque<KeyPress> ready;
  bool at_end = false;
};

KeyboardState& Keyboard() {
  static KeyboardState state;
  return state;
}

}  // namespace

KeyPress KeyboardReadKey() {
  KeyboardState& state = Keyboard();
  platform::ConsoleFlush();
  std::vector<KeyPress> keys;
  while (state.ready.empty()) {
    if (state.at_end) return Character(13);
    int byte = platform::KeyboardReadByte(state.decoder.Pending() ? kEscapeTimeoutMs : -1);
    if (byte == platform::kKeyboardTimedOut) {
      state.decoder.Timeout(&keys);
    } else if (byte == platform::kKeyboardEnd) {
      state.decoder.Timeout(&keys);
      state.at_end = true;
    } else {
      state.decoder.Feed(static_cast<unsigned char>(byte), &keys);
    }
    state.ready.insert(state.ready.end(), keys.begin(), keys.end());
    keys.clear();
  }
  KeyPress key = state.ready.front();
  state.ready.pop_front();
  return key;
}
// clang-format on
