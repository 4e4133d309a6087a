// How a file name goes into the page: as a link target and as link text.
//
// Names are the file system's bytes and may hold anything but "/" and NUL, markup characters
// included, so they are never written raw. A piece is the form of one byte of the name; a name of
// 255 bytes can take far more than 255 bytes on the page, so the page is written piece by piece.
#ifndef VITRINE_LINK_TEXT_H_
#define VITRINE_LINK_TEXT_H_

#include "lib/text/text.h"

// The largest piece: "&quot;" and "&amp;" of the link text, "%XX" of the link target.
using LinkPiece = BoundedText<6>;

// One byte of a name in a link target, so that a browser following the link requests exactly that
// file: the unreserved characters of a URL path segment and its sub-delimiters stand for
// themselves ("&" as "&amp;", since the target stands in an HTML attribute); every other byte is
// "%" and two upper-case hexadecimal digits (a blank is "%20", ":" and "#" are encoded too).
LinkPiece LinkTargetPiece(char c);

// One byte of a name in the link text: "&", "<", ">" and the double quote as their character
// references, every other byte unchanged.
LinkPiece LinkTextPiece(char c);

#endif  // VITRINE_LINK_TEXT_H_
