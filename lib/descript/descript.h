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
#ifndef LIB_DESCRIPT_DESCRIPT_H_
#define LIB_DESCRIPT_DESCRIPT_H_

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/platform/file.h"
#include "lib/platform/folder.h"
#include "lib/platform/replace.h"
#include "lib/platform/thread.h"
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

// ---- The content, without the file ----------------------------------------------------------

// One entry: a line that has a name, and the further lines of its description that follow it,
// each beginning with a blank (as another file manager writes them). What follows a Ctrl-D and an
// ID byte is another program's data: kept by every rewrite, never shown, so never part of these
// texts; only the ID 0xC2, the end of that manager's multi-line form ("\n" between its lines),
// stays with its text.
struct DescriptionEntry {
  std::string name;         // as the line has it, a folder part included
  std::string description;  // without its leading blanks and characters 255
  std::vector<std::string> further_lines;  // each without its leading blanks
};

// The entries of a whole descript.ion content, in file order. Lines without a name are skipped.
std::vector<DescriptionEntry> ReadDescriptionEntries(std::string_view content);

// A description to set: `name` has no folder part and is NameStorable; `description` holds no
// CR or LF, and an empty one removes the entry.
struct DescriptionChange {
  std::string name;
  std::string description;
};

// The content that setting `changes` (the last one of a name wins) makes of `content`: every line
// whose name matches a change's (a change of its exact name before one of another letter case;
// with no folder to ask, a line of other case matches; folder part not removed) gets that
// change's description and keeps its name's spelling, or goes for an empty description, further
// lines with it; a description the entry already shows leaves it whole. A name no line matches is
// added at the end in the spelling given, in the order of the changes. Every
// other line keeps its name and its whole description: it is written in the quoted form, or
// copied unchanged when the quoted form cannot hold its name with the same meaning. Lines without
// a name go. A byte-order mark at the start stays. When `content` has no line at all, an empty
// description is added as an entry too. The empty text when no entry is left.
std::string ChangeDescriptions(std::string_view content, const std::vector<DescriptionChange>& changes);

// The name part of one line of descript.ion; empty when the line has none.
std::string ParseName(std::string_view line);

// The description part of one line, not yet trimmed.
std::string ParseDescription(std::string_view line);

// True when `name` (without folder part) can be written as an entry that reads back as itself:
// it is not empty and holds no CR, no LF and no double quote followed by a blank.
bool NameStorable(std::string_view name);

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

// Many descriptions of files of one open folder set as one unattended run: a folder's descript.ion
// is read and parsed once, under its lock, which is held until Finish; the changes are written at
// most once a second, or ten times as seldom as a rewrite takes, and at Finish. So N descriptions
// cost what reading the file once and writing it a few times costs, not N rewrites, and a rewrite
// looks again only at the entries set since the one before. Each Set gets one outcome, in the order of the Sets, once it is
// known: stored when the rewrite that holds it is in place. Refusals are those of SetDescription.
// Files of another folder (told by the folder's identity, not its spelling) end the group of the
// folder before. Set and Finish return the StoreFailure of a read or rewrite they made (Failed()
// false when there was none); after one, the batch has dropped every change not yet in place,
// decides none of the undecided Sets, and has released the lock.
class DescriptionBatch {
 public:
  struct Outcome {
    bool stored = false;
    std::string reason;  // why not, when not stored
  };

  // The files of the Sets are named relative to `folder`, which outlives the batch.
  explicit DescriptionBatch(const platform::Folder& folder);
  // Releases the lock; changes not written by Finish are dropped.
  ~DescriptionBatch();
  DescriptionBatch(const DescriptionBatch&) = delete;
  DescriptionBatch& operator=(const DescriptionBatch&) = delete;

  [[nodiscard]] StoreFailure Set(const std::string& file, std::string_view description,
                                 const WrittenIn& written_in = {});
  friend std::string ChangeDescriptions(std::string_view content, const std::vector<DescriptionChange>& changes);
  // Starts reading descript.ion of the folder of `file` (relative to the batch's folder) on a
  // thread of its own, under its lock, so that a big one is parsed by the first Set of a file of
  // that folder while the caller does other work. A failure while reading comes from that Set.
  void Prepare(const std::string& file);
  // Writes what is not written yet and releases the lock.
  [[nodiscard]] StoreFailure Finish();
  // The outcomes known since the last call, in the order of the Sets; at most `most` of them,
  // the rest left for the next call, so that a caller need not hold those of a whole big folder
  // at once.
  std::vector<Outcome> TakeOutcomes(std::size_t most = static_cast<std::size_t>(-1));

 private:
  // The changes not written yet, their texts side by side in blocks of a fixed size that are
  // never copied to grow: a big run holds one for every file until a rewrite.
  class Changes {
   public:
    struct Change {
      std::string_view name;
      std::string_view description;
    };
    void Add(std::string_view name, std::string_view description) {
      const std::size_t size = name.size() + description.size();
      if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < size) {
        blocks_.emplace_back().reserve(std::max(kBlockSize, size));
      }
      std::string& block = blocks_.back();
      places_.push_back(Place{static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.size()),
                              static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(description.size())});
      block += name;
      block += description;
    }
    Change operator[](std::size_t i) const {
      const Place& place = places_[i];
      const std::string_view text = std::string_view(blocks_[place.block]).substr(place.at);
      return {text.substr(0, place.name_size), text.substr(place.name_size, place.description_size)};
    }
    std::size_t size() const { return places_.size(); }
    bool empty() const { return places_.empty(); }
    void clear() {
      blocks_.clear();
      places_.clear();
    }

   private:
    static constexpr std::size_t kBlockSize = 64 * 1024;
    struct Place {
      std::uint32_t block;
      std::uint32_t at;  // in its block
      std::uint32_t name_size;
      std::uint32_t description_size;
    };
    std::vector<std::string> blocks_;
    std::vector<Place> places_;
  };
  // A Set as it waits for its outcome: a big run holds one for every file until a rewrite.
  static constexpr std::uint32_t kNoReason = static_cast<std::uint32_t>(-1);
  struct Pending {
    bool decided = false;
    bool stored = false;
    std::uint32_t reason = kNoReason;  // in reasons_
  };
  std::uint32_t KeepReason(const std::string& reason);
  StoreFailure Begin(platform::Folder folder, const platform::FileIdentity& identity);
  // Waits for the reading Prepare started, if any; its failure into prepared_failure_.
  void JoinPrepared();
  // `last`: the folder's lines are let go right after.
  StoreFailure Write(bool last = false);
  // Releases the lock and forgets the folder, with its changes not yet written.
  void Release();
  void Decide(bool stored, const std::string& reason);
  void Dropped(const std::string& reason);
  void Refuse(const std::string& reason);
  // The description as the file's encoding holds it, into *stored; false with the reason in
  // *refusal when it cannot hold it. A first description beyond ASCII decides a file of ASCII.
  bool InFileEncoding(std::string_view description, const WrittenIn& written_in, std::string* stored,
                      std::string* refusal);

  const platform::Folder& base_;
  platform::FolderLock lock_;
  platform::Folder folder_;           // the folder whose descript.ion is being changed; none before
  platform::FileIdentity identity_;   // folder_'s
  bool at_base_ = false;              // folder_ is base_ itself, reached by a bare name
  std::string name_;                  // its descript.ion as the folder spells it
  bool existed_ = false;              // name_ was there when it was last read or written
  std::string content_;               // as read, until lines_ takes it
  std::string refusal_;   // why nothing of this folder can be stored, when its file cannot be read
  // The content as on disk, parsed once when it is read and kept up to date by every rewrite, with
  // the byte-order mark a first UTF-8 description adds.
  class Lines;
  std::unique_ptr<Lines> lines_;
  TextEncoding encoding_ = TextEncoding::kAscii;  // content_'s with the changes not written yet
  Changes changes_;  // not written yet
  std::vector<Pending> pending_;             // one per Set not yet taken, in order
  std::vector<std::string> reasons_;         // of the outcomes in pending_, each kept once
  std::chrono::steady_clock::time_point last_write_;
  std::chrono::steady_clock::duration interval_{};  // from one rewrite to the next
  platform::Thread preparing_;       // the reading Prepare started, until joined
  StoreFailure prepared_failure_;    // of that reading, until a Set returns it
  platform::FileIdentity prepared_;  // the folder it read
};

// The descriptions of one folder, read once: Find gives for every name what GetDescription would
// give for it at the time of Load (first matching line wins, the same name comparison and the same
// trimming), without reading the file again. For listing big folders.
class DescriptionIndex {
 public:
  // Reads the descript.ion that GetDescription(folder, path) reads: the one of the folder part of
  // `path` relative to `folder` ("pub/" or "pub/x.zip" for its subfolder pub, "" or any bare name
  // for `folder` itself). A file that is missing gives an empty index; one that cannot be opened
  // too, with the errno in *error (0 otherwise). A failure while reading an opened file gives an
  // empty index and is told in *failure (when given).
  static DescriptionIndex Load(const platform::Folder& folder, const std::string& path, int* error = nullptr,
                               StoreFailure* failure = nullptr);

  // The description of `file` (its folder part is ignored); empty when there is none. `exists`
  // tells whether the folder holds an entry of a name, for the lines that match `file` only by
  // case; without it, none is held.
  std::string Find(std::string_view file, const std::function<bool(std::string_view)>& exists = {}) const;
  // The one encoding of the file, as EncodingOf gives it (kAscii for none): each description is
  // text of it, whatever its own bytes would suggest.
  TextEncoding Encoding() const { return encoding_; }

 private:
  // A line that names a file and its further lines, by places in content_.
  struct Entry {
    std::uint32_t name_at;
    std::uint32_t name_length;
    std::uint32_t description_at;  // trimmed, to the line's end
    std::uint32_t description_size;
    std::uint32_t further_at;
    std::uint32_t further_size;
  };
  std::string_view NameOf(const Entry& entry) const;

  std::string content_;         // the whole file
  std::vector<Entry> entries_;  // sorted by name as UpperText folds it, then in file order
  TextEncoding encoding_ = TextEncoding::kAscii;
};

#endif  // LIB_DESCRIPT_DESCRIPT_H_
