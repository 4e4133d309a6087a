// The line format of descript.ion: how a line is split into name and description, how entries
// with further lines and other programs' data are read, and the content-level operations.
#include "lib/descript/format.h"

#include <algorithm>

#include "lib/descript/format_parts.h"
#include "lib/text/text.h"

namespace descript_detail {

// Takes one line off *rest, without its line end. CR, LF and CR LF each end a line, and a line end
// at the very end adds no empty line: "a\r\n\nb\n" gives "a", "" and "b".
bool NextLine(std::string_view* rest, std::string_view* line) {
  if (rest->empty()) return false;
  std::size_t end = rest->find_first_of("\r\n");
  if (end == std::string_view::npos) {
    *line = *rest;
    *rest = std::string_view();
    return true;
  }
  *line = rest->substr(0, end);
  std::size_t next = end + 1;
  if ((*rest)[end] == '\r' && next < rest->size() && (*rest)[next] == '\n') ++next;
  rest->remove_prefix(next);
  return true;
}

std::string_view WithoutMark(std::string_view content) {
  return content.starts_with(kByteOrderMark) ? content.substr(kByteOrderMark.size()) : content;
}

// An empty name means the line describes no file. Both parts are views into `line`.
LineParts SplitLine(std::string_view line) {
  if (!line.empty() && line[0] == kQuote) {
    std::string_view rest = line.substr(1);
    std::size_t end = rest.find(kQuoteBlank);
    // A quoted name that is never closed gives no name, and the first two characters are dropped
    // from the description.
    if (end == std::string_view::npos) return {std::string_view(), line.substr(std::min<std::size_t>(2, line.size()))};
    return {rest.substr(0, end), rest.substr(end + kQuoteBlank.size())};
  }
  // kChar255 is looked for first, so a name in front of it may hold blanks without quotes. Only
  // one separator is removed: with two blanks after the name, the description starts with the
  // second.
  std::size_t separator = line.find(kChar255);
  if (separator == std::string_view::npos) separator = line.find(' ');
  if (separator == std::string_view::npos) return {std::string_view(), line};
  return {line.substr(0, separator), line.substr(separator + 1)};
}

std::string_view TrimmedLeading(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \xFF");
  return text.substr(start == std::string_view::npos ? text.size() : start);
}

// The leading blank alone is not enough: if a kChar255 follows later in the line, SplitLine finds
// a name before it and the line is an entry of its own.
bool IsFurtherLine(std::string_view line) { return !line.empty() && line[0] == ' ' && SplitLine(line).name.empty(); }

bool NextEntry(std::string_view* rest, EntryLines* entry) {
  if (!NextLine(rest, &entry->line)) return false;
  entry->further = std::string_view();
  // A line without a name takes no further lines; those after it come back as entries themselves.
  if (SplitLine(entry->line).name.empty()) return true;
  const char* const start = rest->data();
  const char* end = start;
  std::string_view ahead = *rest;
  std::string_view line;
  // Reads ahead on a copy, and *rest moves only past accepted lines, so the line that stops the
  // loop is the next entry. `further` keeps the line ends between its lines but not the last one.
  while (NextLine(&ahead, &line) && IsFurtherLine(line)) {
    end = line.data() + line.size();
    *rest = ahead;
  }
  entry->further = std::string_view(start, static_cast<std::size_t>(end - start));
  return true;
}

// Data starts at the first \x04 that is not part of an end mark, and keeps that \x04. The mark
// counts only at the end or before another \x04, and stays in the text: "t\x04\xC2\x04x" gives the
// text "t\x04\xC2" and the data "\x04x".
TextAndData SplitData(std::string_view description) {
  constexpr std::string_view kMultiLineEnd = "\x04\xC2";
  for (std::size_t at = description.find('\x04'); at != std::string_view::npos; at = description.find('\x04', at + 1)) {
    const std::string_view rest = description.substr(at);
    const bool mark = rest.starts_with(kMultiLineEnd) &&
                      (rest.size() == kMultiLineEnd.size() || rest[kMultiLineEnd.size()] == '\x04');
    if (!mark) return {description.substr(0, at), rest};
  }
  return {description, std::string_view()};
}

// Expects the first line already trimmed; further lines are trimmed here.
std::string ShownDescription(std::string_view trimmed, std::string_view further) {
  std::string shown(SplitData(trimmed).text);
  ForEachFurtherLine(further, [&shown](std::string_view line) {
    shown += '\n';
    shown += SplitData(TrimmedLeading(line)).text;
  });
  return shown;
}

// Pieces are joined with nothing between them, as each still begins with its own \x04.
std::string DataOf(std::string_view description, std::string_view further) {
  std::string data(SplitData(description).data);
  ForEachFurtherLine(further, [&data](std::string_view line) { data += SplitData(line).data; });
  return data;
}

const std::array<unsigned char, 256> kFolded = [] {
  std::array<unsigned char, 256> folded{};
  for (std::size_t c = 0; c < folded.size(); ++c) {
    folded[c] = static_cast<unsigned char>(UpperChar(static_cast<char>(c)));
  }
  return folded;
}();

// Orders by folded bytes taken as unsigned, so bytes from 0x80 up do not turn negative as an index
// or in the order. When one text is the beginning of the other, the shorter comes first.
int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    const unsigned char x = kFolded[static_cast<unsigned char>(a[i])];
    const unsigned char y = kFolded[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace descript_detail

using namespace descript_detail;

std::string ParseName(std::string_view line) { return std::string(SplitLine(line).name); }

std::string ParseDescription(std::string_view line) { return std::string(SplitLine(line).description); }

// A line end would break the entry in two, and a kQuoteBlank inside a quoted name would make
// SplitLine end the name too early.
bool NameStorable(std::string_view name) {
  return !name.empty() && name.find_first_of("\r\n") == std::string_view::npos &&
         name.find(kQuoteBlank) == std::string_view::npos;
}

std::vector<DescriptionEntry> ReadDescriptionEntries(std::string_view content) {
  std::vector<DescriptionEntry> entries;
  ForEachEntry(content, [&entries](std::string_view name, std::string_view description, std::string_view further) {
    // The reference holds because `entries` does not grow again until this callback is done.
    DescriptionEntry& entry = entries.emplace_back();
    entry.name = name;
    entry.description = SplitData(description).text;
    ForEachFurtherLine(further, [&entry](std::string_view line) {
      entry.further_lines.emplace_back(SplitData(TrimmedLeading(line)).text);
    });
    return true;
  });
  return entries;
}
