// How a file name goes into the page: as a link target and as link text.
//
// Names are the file system's bytes and may hold anything but "/" and NUL, markup characters
// included, so they are never written raw. A piece is the form of one byte or character of the name; a name of
// 255 bytes can take far more than 255 bytes on the page, so the page is written piece by piece.
#ifndef VITRINE_LINK_TEXT_H_
#define VITRINE_LINK_TEXT_H_

#include <string>
#include <string_view>

#include "lib/text/text.h"

// The largest piece: a character reference of the link text up to "&#1114111;".
using LinkPiece = BoundedText<10>;

// One byte of a name in a link target, so that a browser following the link requests exactly that
// file: the unreserved characters of a URL path segment and its sub-delimiters stand for
// themselves ("&" as "&amp;", since the target stands in an HTML attribute); every other byte is
// "%" and two upper-case hexadecimal digits (a blank is "%20", ":" and "#" are encoded too).
LinkPiece LinkTargetPiece(char c);

// The piece of a name's link text at name[*pos], moving *pos behind it: "&", "<", ">" and the
// double quote as their character references; a UTF-8 character beyond ASCII as its numeric
// character reference, since names are UTF-8 here while the page is declared ISO-8859-1; a
// control byte as "?"; every other byte unchanged.
LinkPiece LinkTextPiece(std::string_view name, std::size_t* pos);

// A whole name as a link target and as link text: the pieces of all its bytes, one after another.
// A page lists every name twice as a target and once as text, so the common bytes, which stand
// for themselves, are copied without making a piece of each.
std::string LinkTarget(std::string_view name);
std::string LinkText(std::string_view name);

// A link target (or a path of them) as a URL outside HTML, for the index, a script or a feed's
// reader: "&amp;" back to "&", the one reference LinkTarget writes.
std::string PlainUrl(std::string link_target);

#endif  // VITRINE_LINK_TEXT_H_
