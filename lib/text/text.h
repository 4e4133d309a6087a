// Bounded text and the text routines shared by both programs.
//
// Every text of the system is a BoundedText: at most N single-byte characters in fixed storage,
// no heap. Whatever would make a text longer than N keeps its first N bytes and silently drops
// the rest: assigning, appending and inserting alike. Bytes are plain bytes; comparisons are
// byte-wise and case-sensitive unless a routine says otherwise. Positions are counted from 0.
#ifndef LIB_TEXT_TEXT_H_
#define LIB_TEXT_TEXT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "lib/platform/process.h"
#include "lib/text/keys.h"
#include "lib/text/line_reader.h"
#include "lib/text/mask.h"

template <std::size_t N>
class BoundedText {
  static_assert(N >= 1 && N <= 255, "a bounded text holds at most 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t npos = std::string_view::npos;

  constexpr BoundedText() = default;
  BoundedText(const char* text) { Assign(std::string_view(text)); }         // NOLINT: texts convert
  BoundedText(std::string_view text) { Assign(text); }                      // NOLINT
  BoundedText(const std::string& text) { Assign(std::string_view(text)); }  // NOLINT
  template <std::size_t M>
  BoundedText(const BoundedText<M>& other) {  // NOLINT: a longer text is cut
    Assign(other.view());
  }

  BoundedText& Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), N));
    if (length_ > 0) std::memmove(data_, text.data(), length_);
    return *this;
  }

  std::size_t size() const { return length_; }
  std::size_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  bool full() const { return length_ == N; }
  const char* data() const { return data_; }
  std::string_view view() const { return std::string_view(data_, length_); }
  operator std::string_view() const { return view(); }     // NOLINT
  std::string str() const { return std::string(view()); }  // for the operating-system boundary

  char operator[](std::size_t i) const { return data_[i]; }
  char& operator[](std::size_t i) { return data_[i]; }
  char front() const { return data_[0]; }
  char back() const { return data_[length_ - 1]; }

  BoundedText& Append(std::string_view text) {
    std::size_t n = std::min(text.size(), N - length_);
    if (n > 0) std::memmove(data_ + length_, text.data(), n);
    length_ = static_cast<std::uint8_t>(length_ + n);
    return *this;
  }
  BoundedText& Append(char c) {
    if (length_ < N) data_[length_++] = c;
    return *this;
  }
  BoundedText& operator+=(std::string_view text) { return Append(text); }
  BoundedText& operator+=(char c) { return Append(c); }

  // Inserts at pos (at the end when pos is beyond it); the result keeps its first N bytes.
  BoundedText& Insert(std::size_t pos, std::string_view text) {
    pos = std::min<std::size_t>(pos, length_);
    char joined[2 * 255];
    std::size_t n = 0;
    std::memcpy(joined, data_, pos);
    n = pos;
    std::size_t take = std::min(text.size(), N - std::min(N, n));
    std::memcpy(joined + n, text.data(), take);
    n += take;
    std::size_t rest = std::min<std::size_t>(length_ - pos, N - std::min(N, n));
    std::memcpy(joined + n, data_ + pos, rest);
    n += rest;
    return Assign(std::string_view(joined, n));
  }

  // Removes up to count characters from pos.
  BoundedText& Erase(std::size_t pos, std::size_t count = npos) {
    if (pos >= length_) return *this;
    count = std::min<std::size_t>(count, length_ - pos);
    std::memmove(data_ + pos, data_ + pos + count, length_ - pos - count);
    length_ = static_cast<std::uint8_t>(length_ - count);
    return *this;
  }

  // Keeps the first n characters.
  BoundedText& Truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
    return *this;
  }

  BoundedText Sub(std::size_t pos, std::size_t count = npos) const {
    if (pos >= length_) return BoundedText();
    return BoundedText(view().substr(pos, count));
  }

  std::size_t Find(std::string_view what, std::size_t from = 0) const { return view().find(what, from); }
  std::size_t Find(char c, std::size_t from = 0) const { return view().find(c, from); }
  std::size_t FindLast(char c) const { return view().rfind(c); }
  bool Contains(std::string_view what) const { return Find(what) != npos; }
  bool StartsWith(std::string_view what) const { return view().starts_with(what); }
  bool EndsWith(std::string_view what) const { return view().ends_with(what); }

  friend bool operator==(const BoundedText& a, std::string_view b) { return a.view() == b; }
  template <std::size_t M>
  friend bool operator==(const BoundedText& a, const BoundedText<M>& b) {
    return a.view() == b.view();
  }

 private:
  std::uint8_t length_ = 0;
  char data_[N];
};

using Str255 = BoundedText<255>;
// Kept for the behaviour, which names it for the classic field's result; InputText cuts by
// characters now, and no program holds one.
using Str80 = BoundedText<80>;

// Joins texts into one bounded text of 255, cut at 255: Join("a", x, "b").
template <typename... Parts>
Str255 Join(const Parts&... parts) {
  Str255 result;
  (result.Append(std::string_view(parts)), ...);
  return result;
}

// ---- Text routines --------------------------------------------------------------------------------

// Without leading blanks and characters 255; a tab at the start stays.
Str255 TrimLeading(const Str255& text);
// Without trailing tabs, blanks and characters 255.
Str255 TrimTrailing(const Str255& text);
// Cut to its first `width` characters, or blanks in front up to `width`.
Str255 AlignRight(const Str255& text, std::uint8_t width);
// Cut to its first `width` characters, or blanks appended up to `width`.
Str255 AlignLeft(const Str255& text, std::uint8_t width);
// a-z to A-Z and 0x81, 0x84, 0x94 to 0x9A, 0x8E, 0x99; every other byte unchanged.
char UpperChar(char c);
// Every character through UpperChar.
Str255 UpperText(const Str255& text);
// Kept for the behaviour, which names it; neither program calls it.
// Without any blank (32).
Str255 RemoveSpaces(const Str255& text);
// From 1000 up: groups of three digits joined by "." (1234567 gives 1.234.567); below 1000,
// negatives included: the plain number right-aligned in three columns ("  5", "-1234"). Sizes
// are 64-bit, so the grouped form serves every value from 1000 to the largest one.
Str255 ThousandsText(std::int64_t n);
// Exactly `digits` upper-case hexadecimal digits of the value's low part, zeros in front; from
// the ninth digit on they are zeros, since the value has 32 bits.
Str255 HexText(std::uint32_t value, std::uint8_t digits);
// 1st, 2nd, 3rd, then "th" for every number from 4 up (also 21, 22, 23, 31).
Str255 DayOrdinal(int day);
// "Monday, the 9th of January 2006": today's date, or the given one.
Str255 LongDateText();
Str255 LongDateText(const platform::LocalTime& t);
// "09:05": the current time, or the given one.
Str255 ClockText();
Str255 ClockText(const platform::LocalTime& t);
// The plain decimal number: "-7", "0", "1234".
Str255 DecimalText(std::int64_t n);
// The decimal number with zeros in front up to `digits` characters: ZeroPadded(9, 2) is "09".
Str255 ZeroPadded(int n, std::uint8_t digits);
// A console headline: "----=[ ", the text, " ]=-", then "-" up to 78 characters; a longer
// result is not cut.
Str255 Headline(const Str255& text);

// Kept for the behaviour, which names them among the shared routines; the code uses std::min
// and std::max.
inline std::int32_t Minimum(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
inline std::int32_t Maximum(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

// ---- Character sets -------------------------------------------------------------------------------
// descript.ion keeps Windows code page 1252; the terminal speaks UTF-8, and file names are the
// file system's UTF-8 bytes.

// Text typed at the console, as descript.ion keeps it. The input field already gives every typed
// character as its code page 1252 byte, so of the console-to-Windows table only its one change
// within ASCII is left: the apostrophe becomes a double quotation mark. Same length as the input.
Str255 OemToAnsiText(const Str255& text);
// The Unicode character of a code page 1252 byte; 0 for the five bytes it leaves unassigned. The
// table is built in, for where the C library has no converters.
char32_t Cp1252ToUnicode(std::uint8_t byte);
// The code page 1252 byte of a Unicode character; false for the characters the code page lacks
// (the C1 controls U+0080 to U+009F among them).
bool UnicodeToCp1252(char32_t code_point, char* byte);
// Windows 1252 text (a stored description) as UTF-8, one terminal cell per byte: the five
// unassigned bytes and every control character show as "?", so a description cannot steer the
// terminal.
std::string Cp1252ToUtf8(std::string_view bytes);
// Decodes the UTF-8 character at text[*pos] and moves *pos behind it; a malformed byte (a stray
// continuation, an overlong form, a surrogate, beyond U+10FFFF, cut short) is passed alone and
// gives false.
bool NextUtf8(std::string_view text, std::size_t* pos, char32_t* code_point);
// UTF-8 text (a file or folder name) as Windows 1252; a character without a 1252 form and every
// malformed byte become "?".
Str255 Utf8ToCp1252(std::string_view utf8);

// A file or folder name (or a path) as a console line shows it: every line that names one passes
// it through here. Where a person may be watching (the console or standard error is a terminal)
// every control character (C0, DEL and the C1 controls) and every byte that is not part of a
// UTF-8 character shows as "?", as ls shows names, so that a name cannot move the cursor,
// recolour or retitle the terminal; redirected output gets the name's bytes, and so does a name
// of printable characters anywhere. Never longer than the name.
std::string ConsoleName(std::string_view name);
// The terminal cells that UTF-8 text takes: two for a wide character (CJK, most emoji), none for a
// combining or format character, one for any other character and for each control character and
// malformed byte (which ConsoleName shows as "?").
std::size_t TerminalCells(std::string_view utf8);

#endif  // LIB_TEXT_TEXT_H_
