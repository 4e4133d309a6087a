// How configured text and descriptions go onto the page.
//
// The page is declared ISO-8859-1, which browsers read as code page 1252, the code page of
// descript.ion. Yet a Linux editor saves vitrine.ini and include files in UTF-8, and other file
// managers write descriptions in it. Text that is valid UTF-8 and holds a character beyond ASCII is
// taken for UTF-8: those characters go onto the page as numeric character references, as names do.
// Any other text goes as its bytes. Markup is never touched: "<" and "&" stay what they are.
//
// Names and descriptions are data, not page text: a control byte in them (below 0x20, and 0x7F)
// shows as "?". A CR or LF would break the entry's line of the listing in two, and the others are
// not allowed in HTML at all. Configured text keeps its tabs and line ends; it is the page's own.
#ifndef VITRINE_PAGE_TEXT_H_
#define VITRINE_PAGE_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

// Whether a byte of a name or a description shows as kControlStandIn.
bool IsControlByte(char c);
constexpr char kControlStandIn = '?';

// A configuration value or a line of an include file as page bytes.
std::string PageText(std::string_view text);

// A description as page bytes. A multi-line entry, as one file manager writes it (its lines
// joined by a literal "\n", the whole ending in the bytes 0x04 0xC2), shows as its lines, without
// the two bytes; a "\n" in any other description is text. Control bytes show as "?".
std::string PageDescription(std::string_view description);

// Text as UTF-8, as the modern page and the entry index hold it: valid UTF-8 as it is, any other
// text read as code page 1252 (its controls and unassigned bytes as "?").
std::string AsUtf8(std::string_view text);

// The lines of a description: those of a multi-line entry (without its two closing bytes), or the
// description alone.
std::vector<std::string_view> DescriptionLines(std::string_view description);

#endif  // VITRINE_PAGE_TEXT_H_
