// The description file store: the only code that reads or writes descript.ion.
//
// A folder's descript.ion holds one line per described file: a double quote, the name, a double
// quote, a blank and the description (the quoted form, the only one written), or the plain form
// name, separator, description, where the separator is the line's first character 255 if it holds
// one anywhere, else its first blank. Lines are cut at 255 characters when read; they are read
// with CR LF or LF ends and written with CR LF. No code page conversion takes place. The file is
// found without regard to case, so an existing DESCRIPT.ION is the one read and rewritten.
#ifndef LIB_DESCRIPT_DESCRIPT_H_
#define LIB_DESCRIPT_DESCRIPT_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/text/text.h"

// The text buffer through which descript.ion is read and written.
constexpr std::size_t kDescriptionBufferSize = 32753;

// Locations reported by the run-time error stop for failures on an opened descript.ion.
constexpr std::uint32_t kRunErrorDescriptRead = 0x00D10001;    // reading a line
constexpr std::uint32_t kRunErrorDescriptClose = 0x00D10002;   // closing after reading
constexpr std::uint32_t kRunErrorDescriptWrite = 0x00D10003;   // writing the new content
constexpr std::uint32_t kRunErrorDescriptCommit = 0x00D10004;  // closing and putting it in place
constexpr std::uint32_t kRunErrorDescriptDelete = 0x00D10005;  // deleting the emptied file

// The description of `file` (a name, with or without folder part) in the descript.ion of its
// folder: the first line whose name matches, without leading blanks and characters 255; empty when
// there is none or the file cannot be opened. A failure while reading an opened file is the
// run-time error stop.
Str255 GetDescription(const Str255& file);

// Sets the description of `file` in the descript.ion of its folder, replacing every line of that
// name, or removes them all when `description` is empty; the last entry removed deletes the file.
// True when the file was rewritten or deleted. False, with nothing changed, when `file` is empty,
// its name cannot be stored (see NameStorable), the description holds CR or LF, an existing
// descript.ion cannot be read, or the new one cannot be created. The old content stays in place
// until the new one is complete: a failure while writing it ends the program through the run-time
// error stop with the old file intact. Afterwards the file is hidden and not read-only.
bool SetDescription(const Str255& file, const Str255& description);

// The folder part of the fully expanded `path`, with its trailing "/", and "descript.ion"; the
// empty path stands for the current folder.
Str255 DescriptionFileName(const Str255& path);

// Empty for an empty path; otherwise the name and extension of the fully expanded path.
Str255 FileNameOnly(const Str255& path);

// The name part of one line of descript.ion; empty when the line has none.
Str255 ParseName(const Str255& line);

// The description part of one line, not yet trimmed.
Str255 ParseDescription(const Str255& line);

// True when `name` (without folder part) can be written as an entry that reads back as itself:
// it is not empty and holds no CR, no LF and no double quote followed by a blank.
bool NameStorable(const Str255& name);

// The descriptions of one folder, read once: Find gives for every name what GetDescription would
// give for it at the time of Load (first matching line wins, the same name comparison and the same
// trimming), without reading the file again. For listing big folders.
class DescriptionIndex {
 public:
  // Reads the descript.ion that GetDescription(path) reads: the one of the folder part of `path`
  // ("pub/" or "pub/x.zip" for the folder pub, "" or any bare name for the current folder). A
  // file that is missing or cannot be opened gives an empty index; a failure while reading an
  // opened file is the run-time error stop.
  static DescriptionIndex Load(const Str255& path);

  // The description of `file` (its folder part is ignored); empty when there is none.
  Str255 Find(const Str255& file) const;

 private:
  struct Entry {
    Str255 key;  // UpperText of the name
    Str255 description;
  };
  std::vector<Entry> entries_;  // sorted by key, one entry per key: the first line's
};

#endif  // LIB_DESCRIPT_DESCRIPT_H_
