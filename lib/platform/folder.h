// Folders held open, and every name of a folder reached through its handle: look-ups, attributes,
// opening, removing and renaming, case-blind; and the search over an open folder. Implemented in
// folder_posix.cpp.
#ifndef LIB_PLATFORM_FOLDER_H_
#define LIB_PLATFORM_FOLDER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/platform/descriptor.h"
#include "lib/platform/file.h"

// A local date and time in the file-system packed layout: bits 25-31 year - 1980, 21-24 month,
// 16-20 day, 11-15 hour, 5-10 minute, 0-4 seconds / 2.
using PackedDateTime = std::uint32_t;

// Attribute bits of a folder entry.
constexpr std::uint8_t kAttrReadOnly = 0x01;
constexpr std::uint8_t kAttrHidden = 0x02;
constexpr std::uint8_t kAttrSystem = 0x04;
constexpr std::uint8_t kAttrVolumeLabel = 0x08;
constexpr std::uint8_t kAttrFolder = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;

namespace platform {

// A folder held open; closed by the destructor. A name given to a method is relative to this
// folder and may have a folder part ("sub/x.zip"); every component is looked up case-blind: the
// exact name first, else the first entry whose name equals it under FoldChar. Nothing above the
// folder is walked, so the handle keeps working when a parent is renamed, swapped for a link or
// cannot be searched, and below PATH_MAX's depth. Attributes as GetAttributes describes them.
class Folder {
 public:
  Folder() = default;
  Folder(Folder&& other) noexcept = default;
  Folder& operator=(Folder&& other) noexcept = default;

  // The current folder (".").
  static Folder OpenCurrent(int* error);
  // A folder relative to the current one or absolute, case-blind; empty is the current folder.
  static Folder Open(std::string_view path, int* error);
  bool IsOpen() const { return fd_.IsOpen(); }

  // Makes this folder the process's current folder, for the searches that start there; 0 or the
  // errno.
  int MakeCurrent() const;

  // A folder relative to this one ("pub", "pub/sub/", "../x"; an absolute path as such).
  Folder OpenFolder(std::string_view relative_path, int* error) const;
  // The entry `name` of this folder (no folder part, exact spelling) as a folder, only when it is
  // one itself: a symbolic link, even to a folder, is refused with ELOOP, anything else but a
  // folder with ENOTDIR.
  Folder OpenSubfolder(std::string_view name, int* error) const;
  // The folder that holds `path` (this one again, opened anew, when it has no folder part), and
  // its last component into *name. Not open, with *error set, when the folder part cannot be
  // opened.
  Folder OpenParent(std::string_view path, std::string* name, int* error) const;

  // `name` as spelled on disk; the rules of ResolveName, relative to this folder.
  std::string Resolve(std::string_view name) const;

  // True when an entry of that name is present (file, folder, anything; a dangling link counts).
  bool Exists(std::string_view name) const;
  // True when an entry of exactly that name, byte for byte, is present: no other letter case.
  bool ExistsExactly(std::string_view name) const;
  // True when the name is a regular file, links followed.
  bool IsRegularFile(std::string_view name) const;
  // What the entry spelled exactly `name` (no folder part, no case folding) is, a link not
  // followed; nullopt when no entry has that very name. For the files a program writes, whose
  // names mean their bytes: an entry that matches only by case is another file.
  enum class ExactKind : std::uint8_t { kFile, kFolder, kLink, kOther };
  std::optional<ExactKind> KindOfExactly(std::string_view name) const;
  // The identity of the entry spelled exactly `name`, links followed; 0 or the errno (ENOENT when
  // only an entry of another case is there).
  int IdentifyExactly(std::string_view name, FileIdentity* identity) const;
  // The attribute bits of the entry; nullopt when it is missing.
  std::optional<std::uint8_t> Attributes(std::string_view name) const;
  // Sets them as SetAttributes does; false when the entry is missing or cannot be changed.
  bool SetAttributes(std::string_view name, std::uint8_t attributes) const;

  // The identity of the entry, links followed; 0 or the errno.
  int Identify(std::string_view name, FileIdentity* identity) const;
  // The identity of this folder itself; 0 or the errno.
  int Identify(FileIdentity* identity) const;
  // True when both names lead to one and the same file, links followed.
  bool SameFile(std::string_view a, std::string_view b) const;

  // Opens the regular file `name` for reading only, and gives its identity at the open (when
  // `identity` is given). Never blocks: anything that is not a regular file is refused with
  // EISDIR or EINVAL.
  File OpenRead(std::string_view name, FileIdentity* identity, int* error) const;
  // The same, but a last component that is a symbolic link is refused with ELOOP: for a file that
  // is read to be replaced, so that what is read is the file the replacement takes the place of.
  File OpenReadNoFollow(std::string_view name, FileIdentity* identity, int* error) const;
  // The same for a name already resolved (no folder part): taken byte for byte, never searched for
  // under another spelling, which in a big folder costs a read of every name.
  File OpenReadNoFollowExactly(std::string_view name, FileIdentity* identity, int* error) const;
  // The entry spelled exactly `name` (no folder part) opened for reading without a look at it, for
  // a file the caller has looked at already: it never blocks, but what it opens may no longer be
  // a regular file, so the caller compares the file's identity after the read with its own.
  File OpenLooked(std::string_view name, int* error) const;
  // Creates a file anew, truncating an existing one. Mode 0666 & ~umask.
  File Create(std::string_view name, int* error) const;
  // Creates the file `name` (no folder part, exact spelling) only where no entry of that name
  // exists, not even a dangling link: EEXIST otherwise. Mode 0666 & ~umask.
  File CreateNew(std::string_view name, int* error) const;
  // Deletes a file; 0 or the errno.
  int Remove(std::string_view name) const;
  // Makes the folder `name` (no folder part, exact spelling) in this one, the user's alone (mode
  // 0700); 0 or the errno (EEXIST where an entry of that name is there).
  int MakeSubfolder(std::string_view name) const;
  // Renames within this folder (the target keeps an existing entry's spelling); 0 or the errno.
  int Rename(std::string_view from, std::string_view to) const;
  // Renames `from` of this folder to `to` of `to_folder`; 0 or the errno.
  int Rename(std::string_view from, const Folder& to_folder, std::string_view to) const;

  // True when this folder was removed while it was held (no name leads to it any more).
  bool Deleted() const;
  // The folder's full path, for a person to read, best effort; empty when it cannot be had
  // (deleted, or no way up to the root). Never "/" unless it is the root.
  std::string DisplayPath() const;
  // The folder's own name, its last component; "/" for the root, empty when it cannot be had.
  std::string Name() const;

  // The descriptor for system calls; ownership stays here.
  int Get() const { return fd_.Get(); }

 private:
  explicit Folder(Descriptor fd) : fd_(std::move(fd)) {}
  File OpenReadNoFollowIn(std::string_view name, bool exactly, FileIdentity* identity, int* error) const;
  Descriptor fd_;
};

struct FolderEntry {
  std::string name;             // as the file system spells it, no folder part
  std::uint64_t size = 0;       // byte size; 0 for a folder
  std::uint8_t attributes = 0;  // kAttr* bits
  PackedDateTime time = 0;      // last write, local time, clamped to 1980..2107
  std::int64_t modified_s = 0;  // last write, seconds since 1970 (UTC), unclamped
};

// Which names a search delivers; asked before the entry is looked at, so that a name it turns
// down costs no stat. An empty filter takes every name.
using NameFilter = std::function<bool(std::string_view name)>;

// What a folder's own record says an entry is, before the entry is looked at.
enum class NameKind : std::uint8_t {
  kFile,     // a regular file
  kFolder,   // a folder
  kUnknown,  // a link, or a file system that keeps no kinds: only a look at the entry tells
};

// The names of one open folder that may be files or folders, "." and ".." left out, in the file
// system's order, each with its kind; sockets, FIFOs and devices are left out too. Only the
// folder is read, no entry is looked at, so a big folder costs a read of its entries. False when
// the folder cannot be read.
bool ListNames(const Folder& folder, const std::function<void(std::string_view name, NameKind kind)>& each);

// The entries of one folder looked at one by one, as FolderSearch delivers them: a caller that
// has the names (ListNames) looks at each where it suits it, on any thread, one looker a thread.
class EntryLooker {
 public:
  explicit EntryLooker(std::uint8_t attribute_set) : attribute_set_(attribute_set) {}

  // The entry `name` (exact spelling, no folder part) of `folder` into *entry, and its identity
  // (links followed) into *identity; false when FolderSearch with this attribute set would skip it.
  bool Look(const Folder& folder, std::string_view name, FolderEntry* entry, FileIdentity* identity);

 private:
  friend class FolderSearch;
  bool LookAt(int folder_fd, std::string name, FolderEntry* entry, FileIdentity* identity);
  std::uint8_t attribute_set_;
};

// Searches one open folder for the entries whose names `filter` takes, in the file system's order.
// Only regular files and folders are entries (links followed; sockets, FIFOs, devices and
// dangling links skipped). An entry that carries hidden, system, volume label or folder outside
// `attribute_set` is skipped. "." and ".." are folders, never hidden: they are delivered whenever
// folders are, and callers skip them. The search reads a fresh open of the folder of its own.
class FolderSearch {
 public:
  FolderSearch(const Folder& folder, NameFilter filter, std::uint8_t attribute_set);
  ~FolderSearch();
  FolderSearch(const FolderSearch&) = delete;
  FolderSearch& operator=(const FolderSearch&) = delete;

  // The next match into `entry`; false when there is none (or the folder cannot be searched).
  bool Next(FolderEntry& entry);
  // The same, with the entry's identity (links followed) into *identity.
  bool Next(FolderEntry& entry, FileIdentity* identity);

 private:
  void* dir_ = nullptr;  // DIR*
  NameFilter filter_;
  EntryLooker looker_;
};

// The names of the regular files of one open folder that `filter` takes, links to regular files
// included, in the file system's order: what a search with every attribute allowed but folder's
// finds, for a caller that needs the names alone. The folder's own record of an entry's kind
// answers for every name but links (and entries of a file system that keeps no kinds), so a big
// folder costs a read of its entries, not a stat of each. Empty when the folder cannot be read.
std::vector<std::string> RegularFileNames(const Folder& folder, const NameFilter& filter);

// ---- Names given by path: relative to the current folder (or absolute), each component resolved
// case-blind as the Folder methods resolve theirs.

// True when a directory entry of that name is present: file, folder or any other kind; the entry
// is only looked up, never opened. A dangling link counts.
bool EntryExists(std::string_view path);

// True when the name is a regular file, following links.
bool IsRegularFile(std::string_view path);

}  // namespace platform

#endif  // LIB_PLATFORM_FOLDER_H_
