// The configuration store: one INI-form text file held in memory as a single block of bytes.
//
// Items are "key=value" lines under "[GROUP]" headers, found line by line, case-blind. The
// store reads the file once at Init and writes the whole block back at Flush (Done flushes when
// something changed), adding a stamp group that tells when and by which program it was written.
// A missing file is created with a small default profile. The file is reached through its folder,
// held open from Init on, so it is the same file at Flush whatever becomes of the path to it.
// Problems that would cost the user content are told on the console; only Flush and Done give a
// failure back, so that a program can end on a configuration it could not put in place.
//
//   IniFilePtr ini = IniFile::Init(folder, "vitrine.ini", "vitrine", "vitrine");
//   std::string page = ini->GetItem("output");
//   ini->SetItem("LastRun", DateText());
//   ini->Done(false);
#ifndef LIB_INI_FILE_INI_FILE_H_
#define LIB_INI_FILE_INI_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/platform/file.h"
#include "lib/platform/folder.h"
#include "lib/text/text.h"

// One line naming the maker and the maker's home page: in the note line of a new file and as the
// value of the stamp group's "_Copyright" item.
inline constexpr std::string_view MakerNotice = "vitrine tools, by their authors - https://vitrine-tools.example/";

// The store's revision identification: the value of the stamp group's "_CVS" item.
inline constexpr std::string_view StoreRevision = "$Id: ini_file.cpp,v 1.1 2026/12/22 vitrine tools $";

// The largest configuration file the store reads: a hand-made file is a few kilobytes, and a
// bigger one (a sparse file, a log written there by mistake) would cost its size in memory.
inline constexpr std::uint32_t kLargestConfigFile = 1u << 20;

// Why a file could not be loaded, for a person: the errno's text, or for EFBIG the limit above.
std::string LoadErrorText(int error);

// Position, counted from 1, of the first case-blind (UpperChar) occurrence of `target` that lies
// wholly inside the first `length` bytes of `buffer`; 0 when there is none or the target is empty.
std::uint32_t BruteSearch(const char* buffer, std::uint32_t length, std::string_view target);

// A line of a group as the store reads it: the key as written (blanks around it taken off), the
// value (empty when the line has no "=" or no line end), and its line number in the file,
// counted from 1. For telling a person what a line says, not for reading settings.
struct ConfigItem {
  std::uint32_t line = 0;
  std::string key;
  std::string value;
  bool has_equals = false;  // false: a line that is neither a note, blank, nor key=value
};

// A value as GetLong reads it: a signed 32-bit number in the usual notation, 0 otherwise.
std::int32_t ConfigNumber(std::string_view text);

class IniFile;
using IniFilePtr = std::unique_ptr<IniFile>;

class IniFile {
 public:
  // Loads the file `file_name` of `folder` (a name, or a path relative to it) whole, creating it
  // with the default profile when no entry of that name exists, and selects group_name, appending its
  // header when it is missing. The file's folder is opened once, here; Name() is the file's full
  // path as far as it can be had, for the console. Changed is false afterwards, so a store whose
  // group had to be created writes nothing back unless something else changes it. A file that
  // exists but cannot be read, or is larger than kLargestConfigFile (EFBIG), gives an empty store
  // that is never written back, and its errno in *read_error (0 otherwise): a program must not run
  // on the settings it could not read, so telling it is the caller's.
  static IniFilePtr Init(const platform::Folder& folder, const std::string& file_name,
                         std::string_view application_name, std::string_view group_name, int* read_error = nullptr);
  // The same for a path relative to the current folder, or absolute.
  static IniFilePtr Init(const std::string& file_name, std::string_view application_name, std::string_view group_name,
                         int* read_error = nullptr);

  // Selects a group, named with or without brackets, case-blind; an empty name selects the whole
  // buffer (and gives true). Only a header that starts a line is a group: false when there is
  // none in the buffer; the selection then stays. The group's range runs to the next line that
  // starts with "[", so a "[" inside a value ends nothing.
  bool SetGroup(std::string_view new_group);
  // Appends the header "[NAME]" (upper-cased) and CR LF at the end of the buffer and selects it.
  // Does not test whether the group exists already.
  void CreateGroup(std::string_view new_group);
  // Kept for the behaviour, which names it; neither program calls it.
  // Takes the group's header and its lines (up to the next line that starts with "[") out of the
  // buffer and selects the whole buffer; nothing is taken out when the group is not found.
  void EraseGroup(std::string_view group_name);

  // The value of an item of the current group (key with or without its "="), or empty. An item is
  // a line "key=value": blanks may stand before the key, around "=" and before the value (spaces
  // only there, a tab opens the value); the key is compared case-blind and must be the line's
  // whole key; a line whose first non-blank character is ";" or "#" is a note and never an item.
  // The first such line of the group wins. The value is the rest of its line, however long.
  std::string GetItem(std::string_view item_name) const;
  // The value as a signed 32-bit number (decimal, or "$"/"0x" hex, "&" octal, "%" binary); 0 when
  // missing, not a number or out of range.
  std::int32_t GetLong(std::string_view item_name) const;
  // Kept for the behaviour, which names it; neither program calls it.
  // False for "FALSE" (any case); true otherwise. Repairs the item: a missing or empty one is
  // written as "False", every value but TRUE and FALSE as "True".
  bool GetBool(std::string_view item_name);

  // The item lines of the current group in file order, lines without "=" among them, notes and
  // blank lines left out; the header's line is not one of them.
  std::vector<ConfigItem> Items() const;
  // The same for the lines before the file's first group header, which no group holds.
  std::vector<ConfigItem> ItemsBeforeGroups() const;
  // Whether Init found its group in the file; false when it had to add it. A file the store
  // created itself is never told as lacking it: see Created.
  bool GroupFound() const { return group_found_; }
  bool Created() const { return created_; }

  // Replaces the item's line of the current group (the old line goes, the new one is appended at
  // the end of the group), adds it, or with an empty value removes it. Sets Changed. The change is
  // remembered, to be made again at Flush in the file as it is then.
  void SetItem(std::string_view item_name, std::string_view value);
  // Kept for the behaviour, which names them; neither program calls them.
  void SetLong(std::string_view item_name, std::int32_t value);  // the plain decimal text
  void SetBool(std::string_view item_name, bool value);          // "TRUE" or "FALSE"

  // Writes the stamp group [ABOUTQUILLON] with the application's _About, _Copyright and _CVS items and
  // leaves it selected.
  void About();
  // Holding the lock of the file's folder, reads the file again, makes in it the changes asked for
  // since Init (or the last Flush), then About, then replaces the file with the result,
  // atomically: the old file stays as it was when anything fails, which is told on the console
  // with the reason (a file that is a symbolic link is never written through). A file that is gone
  // by then is not made again. With backup, the old file is kept under its name with its last
  // three characters replaced by "Bak". Clears Changed. 0, or the errno of the failure.
  int Flush(bool backup);
  // From now on a Flush that the file system refuses for want of rights (a shared file of another
  // user's, a read-only mount) writes nothing, tells nothing and gives 0: for a file found on the
  // search path, which this user may read without owning it.
  void StampOnlyWhereAllowed() { only_where_allowed_ = true; }
  // Flushes when Changed, then releases the buffer. The store is empty afterwards. 0, or the errno
  // of a flush that failed.
  int Done(bool backup);

  // The identity of the store's file, links followed; 0 or the errno.
  int Identify(platform::FileIdentity* identity) const;

  // Whether the buffer holds changes not yet written back.
  bool Changed() const { return changed_; }
  // The whole buffer as the store holds it.
  std::string_view Content() const { return std::string_view(Bytes(), size_); }
  // The file's full path as far as it can be had, for the console; the caller may give the
  // spelling under which it found the file.
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // The selected group's header as the buffer has it, and the group's range in the buffer.
  const std::string& Group() const { return group_; }
  std::uint32_t GroupStart() const { return group_start_; }
  std::uint32_t GroupSize() const { return group_size_; }

 private:
  enum class Selection { kNone, kWhole, kGroup };
  // A change asked for, as Flush makes it again: in the group `group` ("" for the whole buffer).
  struct Change {
    enum class Kind { kSet, kCreateGroup, kEraseGroup } kind;
    std::string group;
    std::string key;
    std::string value;
  };

  enum class LineKind { kBlank, kNote, kItem, kMalformed };
  // A line of the buffer as item lines are read: [start, end) with its line end; the key and the
  // value as offsets; `ended` false for a last line without a line end.
  struct ItemLine {
    std::uint32_t start = 0, end = 0;
    std::uint32_t key_start = 0, key_end = 0;
    std::uint32_t value_start = 0, value_end = 0;
    LineKind kind = LineKind::kBlank;
    bool ended = false;
  };

  IniFile() = default;

  std::uint32_t ItemsStart() const;
  ItemLine ReadLine(std::uint32_t start, std::uint32_t end) const;
  bool FindItem(std::string_view name, ItemLine* found) const;
  std::vector<ConfigItem> ItemsIn(std::uint32_t start, std::uint32_t end) const;

  int Load();
  void Select(const std::string& group);
  // Adds the line `header` (a group's "[name]") at the end and selects that group.
  void AppendGroup(const std::string& header);
  void Set(std::string_view item_name, std::string_view value);
  void Erase(std::string_view group_name);
  void Remember(Change::Kind kind, std::string key = {}, std::string value = {});
  const char* Bytes() const { return buffer_ ? buffer_.get() : ""; }
  bool LineStart(std::uint32_t pos) const { return pos == 0 || Bytes()[pos - 1] == '\n'; }
  void SelectWhole();
  void SelectFrom(std::uint32_t start);
  void Reselect();
  void Adopt(const std::vector<char>& content);
  void Notice(std::string_view what);

  platform::Folder folder_;  // the file's folder
  std::string file_;         // the file's name in folder_
  Selection selection_ = Selection::kNone;
  bool read_only_ = false;  // the file is never written back: it could not be read
  bool only_where_allowed_ = false;
  bool group_found_ = false;
  bool created_ = false;
  std::vector<Change> changes_;  // since Init or the last Flush
  bool changed_ = false;
  std::uint32_t size_ = 0;  // of buffer_'s bytes, the content
  std::unique_ptr<char[]> buffer_;
  std::string name_;
  std::string app_;    // the application name, for the stamp group
  std::string group_;  // the selected group's header
  std::uint32_t group_start_ = 0;
  std::uint32_t group_size_ = 0;
};

#endif  // LIB_INI_FILE_INI_FILE_H_
