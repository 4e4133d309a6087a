// The descript.ion of a folder: one description read or set at a time, through the folder's handle.
#ifndef LIB_DESCRIPT_STORE_H_
#define LIB_DESCRIPT_STORE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/platform/folder.h"
#include "lib/text/encoding.h"

// The blocks in which descript.ion is read.
constexpr std::size_t kDescriptionBufferSize = 32753;

// The largest descript.ion read: a few hundred thousand long entries. One beyond it (a sparse file
// of a gigabyte, a stray log) is refused for its folder, never read into memory whole.
constexpr long long kDescriptionFileLimit = 64LL * 1024 * 1024;
constexpr std::string_view kDescriptionFileLimitText = "64 MiB";

// Locations of the failures on an opened descript.ion, as the run-time error stop reports them.
constexpr std::uint32_t kRunErrorDescriptRead = 0x00D10001;    // reading
constexpr std::uint32_t kRunErrorDescriptClose = 0x00D10002;   // closing after reading
constexpr std::uint32_t kRunErrorDescriptWrite = 0x00D10003;   // writing the new content
constexpr std::uint32_t kRunErrorDescriptCommit = 0x00D10004;  // syncing and putting it in place
constexpr std::uint32_t kRunErrorDescriptDelete = 0x00D10005;  // deleting the emptied file

// ---- The file ---------------------------------------------------------------------------------
//
// A file is named relative to an open folder, and its description lives in the descript.ion of
// the folder it is in: "x.zip" in that folder's own, "sub/x.zip" in the one of its subfolder sub.
// Everything is read, locked, written and replaced through the folder's handle, so no path above
// it is ever walked again: a parent renamed, swapped for a link or closed to searching meanwhile
// changes nothing of where descriptions go. A name "." or ".." names a folder, not a file of it,
// and has no description.

// An input/output failure on a descript.ion that was opened: the file cannot be trusted to say
// what it holds, or a rewrite did not get in place, so the call that met it stops there and
// leaves the decision to its program (which ends the run with the run-time error stop). The old
// file is left as it was.
struct StoreFailure {
  int error = 0;               // the errno; 0 when nothing failed
  std::uint32_t location = 0;  // one of the kRunErrorDescript* codes
  std::string doing;           // what failed: "read", "write", "replace" or "delete"
  std::string file;            // the file's own name, as its folder spells it

  bool Failed() const { return error != 0; }
  // "cannot DOING FILE: the errno's text", the words for the line before the stop.
  std::string Text() const;
};

// The description of `file` of `folder` in the descript.ion of the file's folder: that of the
// first line of its exact name, else of the first whose name matches by case alone and names no
// entry of the folder (a `file` spelled otherwise than the folder's entry means that entry),
// without leading blanks and characters 255, its further lines after a line feed each, other
// programs' data left out; empty when there is none or the file cannot be opened. A descript.ion
// that is a symbolic link is read where it leads. A failure while reading an opened file, or a
// file beyond kDescriptionFileLimit (EFBIG), gives empty and is told in *failure (when given).
// *encoding (when given) is the file's encoding, kAscii when there is none.
std::string GetDescription(const platform::Folder& folder, const std::string& file, StoreFailure* failure = nullptr,
                           TextEncoding* encoding = nullptr);

// What a description given to the store is written in: `encoding` kLegacy for bytes of
// `code_page` (typed into a field of that code page), kUtf8 for UTF-8 (a folder's name, text typed
// into a UTF-8 field). Text that is not valid UTF-8 counts as the code page's, except in a UTF-8
// file, which keeps it as it is: such bytes come only from that file's own text.
struct WrittenIn {
  TextEncoding encoding = TextEncoding::kUtf8;
  const CodePage* code_page = &CodePage::Default();
};

// Sets the description of `file` of `folder` in the descript.ion of the file's folder, as
// ChangeDescriptions does, under that folder's lock; the last entry removed deletes the file. True
// when the file was rewritten or deleted. False, with nothing changed and the reason in *reason,
// when `file` is empty, its name cannot be stored, the description holds CR or LF, the file's
// folder cannot be opened, an existing descript.ion cannot be read (one that is a symbolic link
// included: it is neither read nor written through), the new one cannot be created, or the folder
// refuses to let it take the old one's place or to delete it (another user's file in a sticky
// folder), or the file's encoding cannot hold the description (see WrittenIn). The old content stays in place until the new one is complete: a failure on the opened
// file while reading, writing, putting in place or deleting gives false, with the failure in
// *failure (when given) and its Text() in *reason, and the old file intact. Afterwards the file
// is hidden and not read-only. Must not be called while a DescriptionBatch of this process holds
// the same folder: it would wait for that lock for ever.
bool SetDescription(const platform::Folder& folder, const std::string& file, std::string_view description,
                    std::string* reason = nullptr, StoreFailure* failure = nullptr, const WrittenIn& written_in = {});

#endif  // LIB_DESCRIPT_STORE_H_
