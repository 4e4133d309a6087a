/*
 * Tells ASCII, UTF-8 and legacy text apart, converts between single-byte code pages and UTF-8, and
 * prepares text for the console. NextUtf8 does the decoding throughout, so detection and
 * conversion agree on what valid UTF-8 is. CodePage objects come from Find, which keeps them in a
 * table shared under a lock. ConsoleText gets the encoding, the code page and the locale answer as
 * arguments and from them chooses to convert, mask or pass on the bytes.
 */
#include "lib/text/encoding.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "lib/platform/code_page.h"
#include "lib/platform/process.h"
#include "lib/text/text.h"

namespace {

// The bytes 0x04 0xC2 that end a multi-line entry of one file manager, at the end of a line.
bool MultiLineEndAt(std::string_view content, std::size_t pos) {
  // `pos` is the place of the second byte, 0xC2, and must lie inside the content.
  if (pos == 0 || content[pos - 1] != '\x04' || content[pos] != '\xC2') return false;
  return pos + 1 == content.size() || content[pos + 1] == '\r' || content[pos + 1] == '\n';
}

}  // namespace

// The manager that ends its multi-line entries so writes the same two bytes in a file of UTF-8:
// they are its mark, not text, and leave the file UTF-8.
TextEncoding EncodingOf(std::string_view content) {
  // The mark settles it alone; what follows is not checked.
  if (content.starts_with(kUtf8ByteOrderMark)) return TextEncoding::kUtf8;
  bool beyond_ascii = false;
  for (std::size_t pos = 0; pos < content.size();) {
    // The two-byte mark has to be tested before decoding: 0xC2 followed by a line end is malformed
    // UTF-8 and would make the file legacy. Skipping it leaves beyond_ascii alone, so a file with
    // no other high byte stays ASCII.
    if (static_cast<unsigned char>(content[pos]) < 0x80 || MultiLineEndAt(content, pos)) {
      ++pos;
      continue;
    }
    char32_t character = 0;
    if (!NextUtf8(content, &pos, &character)) return TextEncoding::kLegacy;
    beyond_ascii = true;
  }
  return beyond_ascii ? TextEncoding::kUtf8 : TextEncoding::kAscii;
}

// Expects a valid code point, as it makes no check for surrogates or values above 0x10FFFF. U+20AC
// takes the three-byte branch and becomes E2 82 AC.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

CodePage::CodePage(int number, const std::array<char32_t, 256>& characters) : number_(number), characters_(characters) {
  // ASCII is the same in every code page asked for here, NUL included, which the table marks 0.
  characters_[0] = 0;
  // Going up in byte order matters: the stable sort keeps that order among equal characters and
  // Byte finds the first of them, so the lowest byte wins. NUL is left out of the list.
  for (int byte = 1; byte < 256; ++byte) {
    if (characters_[static_cast<std::size_t>(byte)] != 0) {
      bytes_.emplace_back(characters_[static_cast<std::size_t>(byte)], static_cast<char>(byte));
    }
  }
  // Of two bytes for one character the first one is the character's.
  std::stable_sort(bytes_.begin(), bytes_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The lock is held while a page is built, so two threads cannot make the same one twice. Entries
// are never removed, which keeps the returned pointers valid. A number that gave no page is stored
// as null and not tried again.
const CodePage* CodePage::Find(int number) {
  static std::mutex made_lock;
  static std::map<int, std::unique_ptr<CodePage>> made;
  std::lock_guard<std::mutex> hold(made_lock);
  auto it = made.find(number);
  if (it != made.end()) return it->second.get();
  std::array<char32_t, 256> characters{};
  std::unique_ptr<CodePage> page;
  // The platform's table comes first; the built-in one serves only 1252 and overwrites all 256
  // entries.
  if (platform::CodePageCharacters(number, &characters)) {
    page.reset(new CodePage(number, characters));
  } else if (number == kDefaultNumber) {
    for (int byte = 0; byte < 256; ++byte)
      characters[static_cast<std::size_t>(byte)] = Cp1252ToUnicode(static_cast<std::uint8_t>(byte));
    page.reset(new CodePage(number, characters));
  }
  // Taken before the move below, which leaves `page` empty.
  const CodePage* found = page.get();
  made.emplace(number, std::move(page));
  return found;
}

// Find cannot return null for this number, because the built-in table steps in when the platform
// has none.
const CodePage& CodePage::Default() { return *Find(kDefaultNumber); }

// Character 0 gets false, since the sorted list holds no entry for it; FromUtf8 therefore handles
// NUL itself.
bool CodePage::Byte(char32_t character, char* byte) const {
  if (character > 0 && character < 0x80) {
    *byte = static_cast<char>(character);
    return true;
  }
  auto it = std::lower_bound(bytes_.begin(), bytes_.end(), character,
                             [](const auto& entry, char32_t c) { return entry.first < c; });
  if (it == bytes_.end() || it->first != character) return false;
  *byte = it->second;
  return true;
}

std::string CodePage::ToUtf8(std::string_view bytes, bool shown) const {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const char32_t character = byte == 0 ? U'\0' : characters_[byte];
    const bool control = character < 0x20 || (character >= 0x7F && character < 0xA0);
    // A 0 from the table means unassigned unless the byte itself is 0, hence the second look at
    // the byte.
    if (shown && (control || (character == 0 && byte != 0))) {
      out += '?';
    } else if (character == 0 && byte != 0) {
      out += Utf8Of(U'\uFFFD');
    } else {
      out += Utf8Of(character);
    }
  }
  return out;
}

bool CodePage::FromUtf8(std::string_view utf8, std::string* bytes, char32_t* missing) const {
  // After a failure *bytes holds what was converted before the offending place.
  bytes->clear();
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t character = 0;
    char byte = 0;
    // Malformed input leaves *missing untouched, so a caller that presets it to 0 can tell this
    // from a character the code page lacks.
    if (!NextUtf8(utf8, &pos, &character)) return false;
    if (character == 0) {
      byte = '\0';
    } else if (!Byte(character, &byte)) {
      if (missing != nullptr) *missing = character;
      return false;
    }
    bytes->push_back(byte);
  }
  return true;
}

bool ConsoleLocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::optional<std::string> value = platform::GetEnv(name);
    if (!value || value->empty()) continue;
    std::string set;
    const std::size_t dot = value->find('.');
    // The first variable with a value decides even without a character set: LC_ALL=C gives false
    // whatever LANG says.
    if (dot == std::string::npos) return false;
    // Takes what lies between the dot and any "@": "de_DE.UTF-8@euro" gives "UTF-8", compared as
    // "utf8". With no "@" the count is huge and substr stops at the end.
    for (char c : value->substr(dot + 1, value->find('@', dot) - dot - 1)) {
      if (c != '-') set += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return set == "utf8";
  }
  return false;
}

std::string ConsoleText(std::string_view text, TextEncoding encoding, const CodePage& code_page, bool utf8_locale,
                        bool terminal) {
  // The end of a multi-line entry goes to a pipe as the two bytes the other manager reads.
  constexpr std::string_view kMultiLineEnd = "\x04\xC2";
  // The mark is cut off before any conversion, or code page 1252 would turn its 0xC2 into the two
  // UTF-8 bytes of "Â".
  if (!terminal && text.ends_with(kMultiLineEnd)) {
    text.remove_suffix(kMultiLineEnd.size());
    return ConsoleText(text, encoding, code_page, utf8_locale, terminal) + std::string(kMultiLineEnd);
  }
  if (utf8_locale && encoding == TextEncoding::kLegacy) return code_page.ToUtf8(text, terminal);
  if (!terminal) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const auto byte = static_cast<unsigned char>(text[pos]);
    // Outside a UTF-8 locale the text is handled byte by byte; bytes from 0x80 up go out as
    // stored.
    if (!utf8_locale) {
      out += byte < 0x20 || byte == 0x7F ? '?' : text[pos];
      ++pos;
      continue;
    }
    char32_t character = 0;
    // A failure moves pos by one, so each stray byte shows as its own "?".
    const bool whole = NextUtf8(text, &pos, &character);
    if (!whole || character < 0x20 || (character >= 0x7F && character < 0xA0)) {
      out += '?';
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}
