// The description file store: the only code that reads or writes descript.ion.
//
// A folder's descript.ion holds one line per described file: a double quote, the name, a double
// quote, a blank and the description (the quoted form, the one written), or the plain form
// name, separator, description, where the separator is the line's first character 255 if it holds
// one anywhere, else its first blank. Lines end with CR LF, LF or a CR alone when read and with
// CR LF when written; a UTF-8 byte-order mark at the start of the file is no part of the first
// line. The file is found without regard to case, so an existing DESCRIPT.ION is the one read and
// rewritten. A line names a file by its exact bytes; a line whose name differs from a file's only
// by case names it too when the folder holds no entry of the line's own name, so a.txt and A.TXT
// are two entries and an old line of other letters still finds its file.
//
// An entry may go on over further lines, each beginning with a blank and without a name of its
// own, as another file manager writes them; and after a Ctrl-D and an ID byte its text may carry
// another program's data. Both stay with their entry, byte for byte, through every rewrite; the
// further lines are shown as further lines of the description (after a line feed), the data never.
// A new description takes the place of the text and its further lines, and keeps the data after it.
//
// A file has one encoding (EncodingOf: UTF-8, the legacy code page, or ASCII yet to be decided),
// and a description is stored only in it: UTF-8 text going into a file of the code page is
// converted, or refused when the code page lacks one of its characters; text of the code page
// going into a UTF-8 file is converted; a file of ASCII alone takes UTF-8, with a byte-order mark
// put in front, with the first description beyond ASCII. So no file ends up holding two encodings.
//
// Lines and descriptions are kept whole, not cut to a bounded text: other file managers store
// entries of many hundred bytes (multi-line ones, their line breaks written as the two characters
// "\n" and the entry ended by the bytes 0x04 0xC2, or as further lines), and every rewrite must give
// them back byte for byte. So descriptions read from the file are std::string. A descript.ion
// beyond kDescriptionFileLimit is not read at all.
//
// Writers serialize: every read-modify-write holds the folder's lock (platform::FolderLock) from
// before the file is read until the new one is in place. Readers take no lock, since the file is
// only ever replaced whole.
//
// The module in its parts: format.h (the lines and what a change makes of a content), store.h
// (one description read or set in a folder's file), batch.h (many set as one run) and index.h
// (a folder's descriptions read once for a listing). Other modules include this header.
#ifndef LIB_DESCRIPT_DESCRIPT_H_
#define LIB_DESCRIPT_DESCRIPT_H_

#include "lib/descript/batch.h"
#include "lib/descript/format.h"
#include "lib/descript/index.h"
#include "lib/descript/store.h"

#endif  // LIB_DESCRIPT_DESCRIPT_H_
