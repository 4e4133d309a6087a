// What a descript.ion is written in, and the code pages of the files that are not UTF-8.
//
// A file has one encoding, read from the file itself: a UTF-8 byte-order mark, or content that is
// valid UTF-8 and holds a byte above 127, makes it UTF-8; any other byte above 127 makes it a
// file of the legacy code page (1252 unless the user names another); ASCII alone, or no file at
// all, is either, and takes UTF-8 as soon as text beyond ASCII is stored. The bytes 0x04 0xC2 that
// end a multi-line entry of one file manager are its mark in either encoding. Both programs decide by
// EncodingOf, so that what describe writes is what vitrine reads.
#ifndef LIB_TEXT_ENCODING_H_
#define LIB_TEXT_ENCODING_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

enum class TextEncoding {
  kAscii,   // no byte above 127 and no byte-order mark: yet to be decided
  kUtf8,    // a byte-order mark, or valid UTF-8 beyond ASCII
  kLegacy,  // bytes above 127 that are not UTF-8: the legacy code page
};

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The encoding of a whole file's content (or of one text).
TextEncoding EncodingOf(std::string_view content);

// A single-byte code page: 1252, 1250, 1251, 866, 437 and the others the C library converts.
class CodePage {
 public:
  static constexpr int kDefaultNumber = 1252;

  // Code page `number`; nullptr when the C library knows no single-byte code page of that number.
  // Each one is made once and lives for the whole run.
  static const CodePage* Find(int number);
  // Code page 1252, also where the C library has no converters installed.
  static const CodePage& Default();

  int Number() const { return number_; }
  // The character of a byte; 0 for a byte the code page leaves unassigned.
  char32_t Character(unsigned char byte) const { return characters_[byte]; }
  // The byte of a character; false when the code page lacks it.
  bool Byte(char32_t character, char* byte) const;
  // The bytes as UTF-8. With `shown`, for a person to read: a control character and an
  // unassigned byte show as "?", so that stored text cannot steer a terminal; without it, a
  // control character stays itself and an unassigned byte becomes U+FFFD.
  std::string ToUtf8(std::string_view bytes, bool shown) const;
  // UTF-8 text as bytes of the code page, into *bytes; false when it holds a character the code
  // page lacks (the first one in *missing, when given) or a byte that is no UTF-8.
  bool FromUtf8(std::string_view utf8, std::string* bytes, char32_t* missing = nullptr) const;

 private:
  CodePage(int number, const std::array<char32_t, 256>& characters);
  int number_;
  std::array<char32_t, 256> characters_;
  std::vector<std::pair<char32_t, char>> bytes_;  // sorted by character
};

// The character as UTF-8 bytes.
std::string Utf8Of(char32_t character);

// True when the console's locale writes UTF-8: the first of LC_ALL, LC_CTYPE and LANG that is set
// and not empty names a UTF-8 character set ("C.UTF-8", "de_DE.utf8"). Unset, "C" or "POSIX":
// false, so text goes out as the bytes it is.
bool ConsoleLocaleIsUtf8();

// A description (`text`, written in `encoding`) for the console: in a UTF-8 locale, text of the
// legacy code page as UTF-8 and UTF-8 text as it is; otherwise the bytes as stored. On a terminal
// (`terminal`) a control character, and in a UTF-8 locale a byte that is not part of a
// character, shows as "?", so that a description cannot steer the terminal. The end of a
// multi-line entry (0x04 0xC2) goes to a pipe as those two bytes.
std::string ConsoleText(std::string_view text, TextEncoding encoding, const CodePage& code_page, bool utf8_locale,
                        bool terminal);

#endif  // LIB_TEXT_ENCODING_H_
