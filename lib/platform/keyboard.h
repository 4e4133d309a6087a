// The keyboard: standard input byte by byte, with the terminal in raw mode while a field reads
// it. Turning the bytes into keys is the text library's (KeyDecoder). Implemented in
// keyboard_posix.cpp.
#ifndef LIB_PLATFORM_KEYBOARD_H_
#define LIB_PLATFORM_KEYBOARD_H_

namespace platform {

// While the outermost of these lives, a terminal on standard input is in raw mode (no echo, no
// line editing, Ctrl+C and Ctrl+Z still signal). The old mode comes back on destruction, at exit,
// and on SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE and SIGABRT (restored, then the signal handed
// on to its old disposition); a stop by Ctrl+Z restores it until the process continues. Nothing
// happens when standard input is not a terminal.
class KeyboardRawMode {
 public:
  KeyboardRawMode();
  ~KeyboardRawMode();
  KeyboardRawMode(const KeyboardRawMode&) = delete;
  KeyboardRawMode& operator=(const KeyboardRawMode&) = delete;
};

// What KeyboardReadByte gives instead of a byte.
constexpr int kKeyboardTimedOut = -1;  // nothing came within the timeout
constexpr int kKeyboardEnd = -2;       // end of input, or standard input cannot be read

// Flushes the console, then the next byte of standard input (0..255), waiting at most
// `timeout_ms` milliseconds for it (a negative timeout waits as long as it takes).
int KeyboardReadByte(int timeout_ms);

}  // namespace platform

#endif  // LIB_PLATFORM_KEYBOARD_H_
