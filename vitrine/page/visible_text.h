// Text a page shows as it reads: the bidirectional formatting controls (embeddings, overrides and
// isolates, U+202A-U+202E and U+2066-U+2069) reorder the characters around them, so that a name
// such as "invoice", U+202E, "fdp.exe" reads as "invoiceexe.pdf". On a page they are shown as
// text, never applied.
#ifndef VITRINE_VISIBLE_TEXT_H_
#define VITRINE_VISIBLE_TEXT_H_

#include <string>
#include <string_view>

// `utf8` with every bidirectional control that stands in it as a whole UTF-8 character replaced
// by its name in angle brackets ("<U+202E>"), for the page writer to escape as any other text;
// every other byte unchanged.
std::string VisibleText(std::string_view utf8);
// The same for text that goes onto the page as markup (a classic page's descriptions, which may
// hold HTML): the brackets as character references, "&lt;U+202E&gt;".
std::string VisibleMarkup(std::string_view utf8);

#endif  // VITRINE_VISIBLE_TEXT_H_
