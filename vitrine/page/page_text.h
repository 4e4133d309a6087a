// How configured text and descriptions go onto the page.
//
// The classic page is declared ISO-8859-1, which browsers read as code page 1252. Yet a Linux
// editor saves vitrine.ini and include files in UTF-8, and other file managers write descriptions
// in it. Text is told apart by EncodingOf, as describe tells descript.ion: text of UTF-8 goes onto
// the page with its characters beyond ASCII as numeric character references, as names do; text of
// the legacy code page goes as its bytes when that is 1252, else as references too. Markup is
// never touched: "<" and "&" stay what they are.
//
// Names and descriptions are data, not page text: a control byte in them (below 0x20, and 0x7F)
// shows as "?". A CR or LF would break the entry's line of the listing in two, and the others are
// not allowed in HTML at all. A TAB in a description shows as a blank: descriptions copied from
// other listings hold them, and inside the classic page's preformatted listing a TAB would jump to
// the next tab stop and push the columns of the line out of place. Configured text keeps its tabs
// and line ends; it is the page's own.
//
// The legacy code page is the folder's own (its settings' CodePage), given with every call: in a
// tree run each folder may have another.
#ifndef VITRINE_PAGE_TEXT_H_
#define VITRINE_PAGE_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "lib/text/encoding.h"

// Whether a byte of a name or a description shows as kControlStandIn.
bool IsControlByte(char c);
constexpr char kControlStandIn = '?';

// A configuration value or a line of an include file as page bytes; `legacy` is the code page of
// text that is not UTF-8.
std::string PageText(std::string_view text, const CodePage& legacy);

// A description as page bytes. A multi-line entry, as one file manager writes it (its lines
// joined by a literal "\n", the whole ending in the bytes 0x04 0xC2), shows as its lines, without
// the two bytes; a "\n" in any other description is text. A TAB shows as a blank, other control
// bytes as "?".
std::string PageDescription(std::string_view description, const CodePage& legacy);

// Text as UTF-8, as the modern page and the entry index hold it: UTF-8 as it is, text of the legacy
// code page `legacy` converted (its controls and unassigned bytes as "?").
std::string AsUtf8(std::string_view text, const CodePage& legacy);

// The lines of a description: each further line of its entry (after a line feed), and within each
// the lines of a multi-line form (without its two closing bytes).
std::vector<std::string_view> DescriptionLines(std::string_view description);

#endif  // VITRINE_PAGE_TEXT_H_
