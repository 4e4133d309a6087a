/*
 * Trims, pads and folds bounded texts, and formats numbers, dates, times and headlines. The text
 * routines build a new Str255 and leave their argument unchanged. DecimalText is the base of the
 * grouped, zero-padded and ordinal forms, which the date and clock texts then join together. The
 * date and clock overloads without an argument pass the current time to those that take one.
 */
#include "lib/text/text.h"

#include "lib/platform/paths.h"

namespace {

// The cast gives the value a stored byte 255 has as a char, signed or not, so the trims can
// compare directly.
constexpr char kHardBlank = static_cast<char>(255);  // the console code page's non-breaking space

constexpr const char* kWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

}  // namespace

Str255 TrimLeading(const Str255& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == kHardBlank)) ++i;
  // For a text of nothing but blanks, i equals the size and Sub gives an empty text.
  return text.Sub(i);
}

Str255 TrimTrailing(const Str255& text) {
  std::size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == kHardBlank)) --n;
  return text.Sub(0, n);
}

Str255 AlignRight(const Str255& text, std::uint8_t width) {
  if (text.size() >= width) return text.Sub(0, width);
  Str255 result;
  for (std::size_t i = text.size(); i < width; ++i) result += ' ';
  result += text.view();
  return result;
}

// The padding loop always ends: width is at most 255, which the result can hold.
Str255 AlignLeft(const Str255& text, std::uint8_t width) {
  if (text.size() >= width) return text.Sub(0, width);
  Str255 result = text;
  while (result.size() < width) result += ' ';
  return result;
}

char UpperChar(char c) { return platform::FoldChar(c); }

Str255 UpperText(const Str255& text) {
  Str255 result = text;
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = UpperChar(result[i]);
  return result;
}

Str255 RemoveSpaces(const Str255& text) {
  Str255 result;
  for (char c : text.view()) {
    if (c != ' ') result += c;
  }
  return result;
}

Str255 DecimalText(std::int64_t n) {
  // A 64-bit magnitude has at most 20 digits. They are stored lowest first and read back in
  // reverse.
  char digits[24];
  int count = 0;
  // Through the unsigned magnitude, so that the smallest value has a form too.
  std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  // The body runs at least once, so 0 gives "0" and not an empty text.
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  Str255 result;
  if (n < 0) result += '-';
  while (count > 0) result += digits[--count];
  return result;
}

Str255 ThousandsText(std::int64_t n) {
  // Negative numbers all end here, so the grouping below never meets a minus sign. The size check
  // is needed because AlignRight cuts: "-1234" would become "-12".
  if (n < 1000) {
    Str255 plain = DecimalText(n);  // a longer negative number is shown whole
    return plain.size() < 3 ? AlignRight(plain, 3) : plain;
  }
  Str255 plain = DecimalText(n);
  Str255 result;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // A point goes in where the digits left are a multiple of three: in 1234567 before the 2 (six
    // left) and the 5 (three left).
    if (i > 0 && (plain.size() - i) % 3 == 0) result += '.';
    result += plain[i];
  }
  return result;
}

Str255 HexText(std::uint32_t value, std::uint8_t digits) {
  constexpr const char* kHex = "0123456789ABCDEF";
  Str255 result;
  for (int i = digits - 1; i >= 0; --i) {
    // A shift by 32 bits or more is undefined for this type, so digits from the ninth on are set
    // to zero directly. With two digits, 0x1AB gives "AB".
    result += i >= 8 ? '0' : kHex[(value >> (4 * i)) & 0xF];
  }
  return result;
}

Str255 DayOrdinal(int day) {
  const char* suffix = day == 1 ? "st" : day == 2 ? "nd" : day == 3 ? "rd" : "th";
  return Join(DecimalText(day), suffix);
}

Str255 LongDateText(const platform::LocalTime& t) {
  // Months count from 1 and the table from 0: January gives 12 % 12 = 0, December 23 % 12 = 11. A
  // month of 0 still stays within the table.
  return Join(kWeekdays[t.weekday % 7], ", the ", DayOrdinal(t.day), " of ", kMonths[(t.month + 11) % 12], " ",
              DecimalText(t.year));
}

Str255 LongDateText() { return LongDateText(platform::Now()); }

// A number that already has enough characters is kept whole: ZeroPadded(2006, 2) is "2006".
Str255 ZeroPadded(int n, std::uint8_t digits) {
  Str255 plain = DecimalText(n);
  Str255 result;
  for (std::size_t i = plain.size(); i < digits; ++i) result += '0';
  result += plain.view();
  return result;
}

Str255 ClockText(const platform::LocalTime& t) { return Join(ZeroPadded(t.hour, 2), ":", ZeroPadded(t.minute, 2)); }

Str255 ClockText() { return ClockText(platform::Now()); }

// The frame takes 11 characters, so a text of 10 is followed by 57 dashes, and one of 67 or more
// by none.
Str255 Headline(const Str255& text) {
  Str255 line = Join("----=[ ", text, " ]=-");
  while (line.size() < 78) line += '-';
  return line;
}
