// The pieces of a descript.ion line, for the store's own files (format, line table, index and
// file access); other modules use format.h.
#ifndef LIB_DESCRIPT_FORMAT_PARTS_H_
#define LIB_DESCRIPT_FORMAT_PARTS_H_

#include <array>
#include <string>
#include <string_view>

#include "lib/text/encoding.h"

namespace descript_detail {

constexpr char kQuote = '"';
constexpr char kChar255 = '\xFF';
constexpr std::string_view kQuoteBlank = "\" ";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kByteOrderMark = kUtf8ByteOrderMark;

// Takes the next line off `rest`: a line ends with CR LF, LF or a CR alone; the last one needs
// no line end. False when nothing is left.
bool NextLine(std::string_view* rest, std::string_view* line);

// The content without a byte-order mark: the mark says how another manager wrote the file and
// belongs to no line.
std::string_view WithoutMark(std::string_view content);

struct LineParts {
  std::string_view name;
  std::string_view description;
};

// The quoted form's name runs up to the first double quote followed by a blank; the plain form's
// up to the separator, its first character 255 if it holds one anywhere, else its first blank.
LineParts SplitLine(std::string_view line);

// Without leading blanks and characters 255, as TrimLeading, for text of any length. What is left
// stays a part of `text`, also when it is empty, so that its place in a content can be kept.
std::string_view TrimmedLeading(std::string_view text);

// A line that begins with a blank continues the entry before it: another file manager writes
// the further lines of a description so. Only a line without a name of its own: a plain line
// whose name runs up to a character 255 may begin with a blank, and stays the entry it was.
bool IsFurtherLine(std::string_view line);

// One entry as it stands in the content: its first line and the further lines that follow it
// (from the first one's start to the last one's end, line ends between them as they are; empty
// when there are none).
struct EntryLines {
  std::string_view line;
  std::string_view further;
};

// Takes the next entry off `rest`. A further line with no entry before it (at the start, or
// after a line without a name) is a line of its own, without a name.
bool NextEntry(std::string_view* rest, EntryLines* entry);

// Calls each(further line) for the lines of a block of further lines, in order.
template <typename Each>
void ForEachFurtherLine(std::string_view further, Each each) {
  std::string_view line;
  while (NextLine(&further, &line)) each(line);
}

// Another program's data follows a Ctrl-D and its ID byte at the end of an entry's text: it is
// kept, never shown. Only the ID 0xC2 where the text ends (or another program's data begins) is
// a mark whose text is shown: the end of one manager's multi-line entry, which stays with its
// text. So data of another program never begins with that mark, and reads as data again behind
// any new text.
struct TextAndData {
  std::string_view text;
  std::string_view data;  // from its Ctrl-D on; empty when there is none
};

TextAndData SplitData(std::string_view description);

// The description as it is shown: the text of its first line (trimmed), then each further line's
// text without its leading blanks, after a line feed; the other programs' data of every line left
// out.
std::string ShownDescription(std::string_view trimmed, std::string_view further);

// The other programs' data of an entry, of its first line and then of its further lines: what a
// new description keeps after its text.
std::string DataOf(std::string_view description, std::string_view further);

// Calls each(name, trimmed description, further lines) for every entry that has a name, in file
// order, as long as each gives true.
template <typename Each>
void ForEachEntry(std::string_view content, Each each) {
  std::string_view rest = WithoutMark(content);
  EntryLines entry;
  while (NextEntry(&rest, &entry)) {
    LineParts parts = SplitLine(entry.line);
    if (!parts.name.empty() && !each(parts.name, TrimmedLeading(parts.description), entry.further)) return;
  }
}

// UpperChar of every byte, looked up: the index compares names in the millions while it sorts.
extern const std::array<unsigned char, 256> kFolded;

// Negative, 0 or positive as name a comes before, with or after b in the order of their keys.
int CompareFolded(std::string_view a, std::string_view b);

}  // namespace descript_detail

#endif  // LIB_DESCRIPT_FORMAT_PARTS_H_
