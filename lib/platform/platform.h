// The operating-system layer: the only code that calls the operating system.
//
// Everything above this header is portable. It speaks std::string and std::string_view at this
// boundary only; the modules above turn them into bounded texts. This file includes no other
// header of the project. The POSIX implementation lives in platform_posix.cpp (names, attributes,
// folder search, files, process, clock), files_posix.cpp (replacing files, folder locks, error
// texts), identity_posix.cpp (open folders, file identity, processors, the cache folder, locked
// files), console_posix.cpp (console output) and keyboard_posix.cpp (keys).
#ifndef LIB_PLATFORM_PLATFORM_H_
#define LIB_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// ---- Names and paths -------------------------------------------------------------------------

// The byte folding under which names compare without regard to case: a-z to A-Z and the console
// umlauts 0x81, 0x84, 0x94 to 0x9A, 0x8E, 0x99. UpperChar of the text library is this folding.
char FoldChar(char c);

// True when a and b are equal byte for byte after FoldChar.
bool SameNameFolded(std::string_view a, std::string_view b);

// The current folder, without a trailing "/" (except for the root "/").
std::string CurrentFolder();

// `path` expanded against the current folder, lexically: "." and ".." folded, repeated "/"
// merged, no symbolic link resolved. A trailing "/" of the input is kept.
std::string FullPath(std::string_view path);

// The name an existing entry is spelled with on disk: `path` itself when it exists as given;
// otherwise, component by component, the first entry of each folder whose name equals it under
// FoldChar. When some component has no such entry, the rest is kept as given (so creating a new
// file under the result creates it with the caller's spelling, in the folder's disk spelling).
std::string ResolveName(std::string_view path);

// ---- Entries and attributes -------------------------------------------------------------------

// True when a directory entry of that name (resolved case-blind) is present: file, folder or
// any other kind; the entry is only looked up, never opened. A dangling link counts.
bool EntryExists(std::string_view path);

// True when the name (resolved case-blind) is a regular file, following links.
bool IsRegularFile(std::string_view path);

// The attribute bits of an existing entry (resolved case-blind); nullopt when it is missing.
// read-only: owner's write bit clear; hidden: name starts with "." or the stored bit; folder:
// a directory; system and archive: the stored bits of the extended attribute user.DOSATTRIB.
std::optional<std::uint8_t> GetAttributes(std::string_view path);

// Sets the attributes of an existing entry: read-only through the owner's write bit, hidden,
// system and archive in user.DOSATTRIB (other stored bits kept). False when the entry is missing
// or its permissions cannot be changed; a file system without user extended attributes silently
// stores nothing and still counts as success.
bool SetAttributes(std::string_view path, std::uint8_t attributes);

// True when both names (resolved case-blind, links followed) lead to one and the same file.
bool SameFile(std::string_view a, std::string_view b);

// Deletes a file (resolved case-blind). Returns 0 or the errno.
int RemoveFile(std::string_view path);

// Renames (both names resolved case-blind; the target keeps an existing entry's spelling).
// Returns 0 or the errno.
int RenameFile(std::string_view from, std::string_view to);

// ---- Folder search ----------------------------------------------------------------------------

struct FolderEntry {
  std::string name;             // as the file system spells it, no folder part
  std::uint64_t size = 0;       // byte size; 0 for a folder
  std::uint8_t attributes = 0;  // kAttr* bits
  PackedDateTime time = 0;      // last write, local time, clamped to 1980..2107
};

// True when `name` matches `mask` case-blind: "*" any run of bytes, "?" one byte, "*.*" and "*"
// every name.
bool MaskMatches(std::string_view mask, std::string_view name);

// Searches one folder for the entries matching a mask, in the file system's order. `pattern` is
// a mask with an optional folder part ("pub/*.zip"). Only regular files and folders are entries
// (links followed; sockets, FIFOs, devices and dangling links skipped). An entry that carries
// hidden, system, volume label or folder outside `attribute_set` is skipped. "." and ".." are
// folders, never hidden: they are delivered whenever folders are, and callers skip them.
class FolderSearch {
 public:
  FolderSearch(std::string_view pattern, std::uint8_t attribute_set);
  ~FolderSearch();
  FolderSearch(const FolderSearch&) = delete;
  FolderSearch& operator=(const FolderSearch&) = delete;

  // The next match into `entry`; false when there is none (or the folder cannot be searched).
  bool Next(FolderEntry& entry);

 private:
  void* dir_;  // DIR*
  std::string folder_;
  std::string mask_;
  std::uint8_t attribute_set_;
  std::vector<std::uint64_t> devices_without_attributes_;
};

// ---- Files ------------------------------------------------------------------------------------

struct FileIdentity;

// A file opened for reading or writing; closed by Close or the destructor. Errors are errno values.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file (resolved case-blind) for reading only. Never blocks: anything that is
  // not a regular file (a folder, a FIFO, a device) is refused with EISDIR or EINVAL.
  static File OpenRead(std::string_view path, int* error);

  // Creates a file anew, truncating an existing one (resolved case-blind). Mode 0666 & ~umask.
  static File Create(std::string_view path, int* error);

  // The standard output as a file (never closed by this object).
  static File StandardOutput();

  bool IsOpen() const { return fd_ >= 0; }
  bool IsStandardOutput() const { return fd_ >= 0 && !owned_; }

  // Reads up to n bytes; the count read (0 at the end), or -1 with *error set.
  long Read(void* buffer, std::size_t n, int* error);

  // Writes all n bytes; 0 or the errno.
  int Write(const void* data, std::size_t n);

  // Forces the written data to disk; 0 or the errno.
  int Sync();

  // The size of the open file in bytes, or -1.
  long long Size() const;

  // Closes; 0 or the errno of the close. Closing a closed file gives 0.
  int Close();

 private:
  friend class ReplacementFile;
  friend class Folder;
  friend int Identify(const File& file, FileIdentity* identity);
  explicit File(int fd, bool owned) : fd_(fd), owned_(owned) {}
  // The one way a file is opened for reading: `name` relative to the open folder `folder_fd`
  // (AT_FDCWD: the current folder), exact name; its identity at the open into *identity when
  // given.
  static File OpenReadAt(int folder_fd, const char* name, FileIdentity* identity, int* error);
  int fd_ = -1;
  bool owned_ = true;
};

// For tests of what a read error part-way through a file does to the callers: the n-th
// File::Read from now on (1: the next one) fails with `error` and reads nothing, once. An n of 0
// takes back a failure not yet reached.
void FailReadForTest(unsigned n, int error);

// Reads a text file line by line through a buffer of a given size. A line ends at LF; a CR right
// before the LF is dropped, so CR LF and LF files read alike. The last line needs no line end.
class LineReader {
 public:
  enum class Result { kLine, kEnd, kError };

  LineReader(File& file, std::size_t buffer_size);

  // The next line: its first `capacity` bytes go to out, the rest of the line is skipped; *length
  // is the number stored. kError leaves the errno in *error.
  Result ReadLine(char* out, std::size_t capacity, std::size_t* length, int* error);

 private:
  bool Fill(int* error);
  File& file_;
  std::string buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
};

// Replaces a file only when its new content is complete: the content goes to an unnamed
// temporary file in the target's folder (O_TMPFILE), which Commit syncs, links in under a hidden
// name ("." + name + "." + six characters) and renames over the target. Where the file system has
// no unnamed files, the hidden name is made at Open instead. So a run killed before Commit leaves
// nothing behind on most file systems, and until Commit succeeds the old file stays exactly as it
// was. An old file's permissions are kept. A target that is a symbolic link is never written
// through: Open refuses it with ELOOP and leaves the link and what it points to alone. Abandon
// (or the destructor without Commit) drops the new content.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Starts the new content of `target` (resolved case-blind). 0 or the errno: ELOOP for a
  // symbolic link, EISDIR for a folder, else why no file can be made in its folder.
  int Open(std::string_view target);
  bool IsOpen() const { return file_.IsOpen(); }

  int Write(std::string_view data);  // 0 or the errno
  int Commit();                      // fsync, link in, rename, sync the folder; 0 or the errno (then abandoned)
  void Abandon();
  const std::string& TargetPath() const { return target_; }  // the path the content replaces

 private:
  int LinkIn();
  File file_;
  std::string target_;
  std::string folder_;  // the target's folder part, with its "/"; empty for the current folder
  std::string temp_;    // the hidden name, once there is one
};

// An exclusive lock on a folder, for a read-modify-write of a file in it that is replaced by
// rename: the file itself changes with every replacement, the folder stays, and the lock leaves
// nothing on disk. The lock is flock(2) on the folder, advisory: it holds between the programs
// that take it. Released by Unlock, the destructor or the end of the process.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Waits until this process holds the lock of `folder` (empty: the current folder). 0, or the
  // errno when the folder cannot be opened or its file system refuses the lock; nothing is held then.
  int Lock(std::string_view folder);
  void Unlock();
  bool IsLocked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// ---- Failures told ------------------------------------------------------------------------------

// The reason for an errno in words, as a line telling a failure shows it. ELOOP, which this layer
// gives for a file it does not write through a link, reads "it is a symbolic link".
std::string ErrorText(int error);

// ---- Process ------------------------------------------------------------------------------------

// The full path of the running program's file (/proc/self/exe).
std::string ProgramPath();

// The command-line parameters as the process received them, without the program name
// (/proc/self/cmdline).
std::vector<std::string> ProgramArguments();

// The value of an environment variable; the exact name first, else the first variable whose name
// equals it without regard to case. nullopt when none.
std::optional<std::string> GetEnv(std::string_view name);

// The kernel release as major and minor number; false when it cannot be read.
bool OsVersion(int* major, int* minor);

// Flushes the console and ends the process with that exit code.
[[noreturn]] void Exit(int code);

// Waits that many milliseconds.
void Sleep(unsigned milliseconds);

// ---- Clock --------------------------------------------------------------------------------------

struct LocalTime {
  int year = 1980;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 0;  // 0 Sunday .. 6 Saturday
};

LocalTime Now();

// ---- Console ------------------------------------------------------------------------------------
// Standard output, or standard error after ConsoleToStandardError. Terminal control is written only
// when it is a terminal; redirected output holds text only. Output is buffered until ConsoleFlush,
// Exit, or a read from the keyboard.

// The console's line end on this platform.
constexpr std::string_view kConsoleLineEnd = "\n";

bool ConsoleIsTerminal();

// From now on the console is standard error, which leaves standard output to a program's data
// (vitrine's page). What is still buffered goes there too, at once.
void ConsoleToStandardError();
void ConsoleWrite(std::string_view text);
void ConsoleWriteLine(std::string_view text);  // text and kConsoleLineEnd
void ConsoleFlush();
// A line on standard error, at once, after what the console holds so far.
void ErrorWriteLine(std::string_view text);

// Terminal control; each does nothing when the output is not a terminal.
void ConsoleClearToEndOfLine();
void ConsoleMoveCursor(int column, int row);  // counted from 1
void ConsoleAlert();                          // the alert sound (BEL)

// The cursor position (columns and rows counted from 1) from the terminal's position report,
// with a short timeout; false when the output is not a terminal or no answer came.
bool ConsoleCursorPosition(int* column, int* row);

// The current text attribute of the 16-colour palette (bits 0-3 foreground, 4-6 background, 7
// blink); 7 (light grey on black) is the terminal's default colours.
std::uint8_t ConsoleAttribute();
void ConsoleSetAttribute(std::uint8_t attribute);


// ---- Keyboard -----------------------------------------------------------------------------------
// Standard input, key by key, in the IBM PC keyboard model: an extended key is its scan code.

// IBM PC keyboard scan codes of the extended keys the terminal can send.
constexpr std::uint8_t kScanF1 = 59;  // F1 to F10 are 59 to 68
constexpr std::uint8_t kScanHome = 71;
constexpr std::uint8_t kScanUp = 72;
constexpr std::uint8_t kScanPageUp = 73;
constexpr std::uint8_t kScanLeft = 75;
constexpr std::uint8_t kScanRight = 77;
constexpr std::uint8_t kScanEnd = 79;
constexpr std::uint8_t kScanDown = 80;
constexpr std::uint8_t kScanPageDown = 81;
constexpr std::uint8_t kScanInsert = 82;
constexpr std::uint8_t kScanDelete = 83;
constexpr std::uint8_t kScanF11 = 133;
constexpr std::uint8_t kScanF12 = 134;

struct KeyPress {
  bool extended = false;  // true: `code` is a scan code (kScan*)
  char32_t code = 0;      // else the character as a Unicode code point; Backspace 8, Enter 13, Escape 27
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// Turns the bytes a terminal sends into keys: escape sequences of xterm, VT220, the Linux console
// and rxvt, with or without modifiers (which are ignored), become extended keys; unknown sequences
// are dropped; Backspace (127 or 8) is 8; Enter (CR, LF, or CR LF as one) is 13; UTF-8 becomes
// code points (malformed bytes dropped); NUL is dropped. It only looks at the bytes it is given.
class KeyDecoder {
 public:
  // Takes the next byte; the keys it completes are appended to `keys`.
  void Feed(unsigned char byte, std::vector<KeyPress>* keys);
  // No byte followed within the escape timeout: a pending Escape becomes the key 27, any other
  // unfinished sequence or character is dropped.
  void Timeout(std::vector<KeyPress>* keys);
  // True while the bytes of an unfinished sequence or character are held.
  bool Pending() const { return !pending_.empty(); }

 private:
  void Finish(std::vector<KeyPress>* keys);
  std::string pending_;
  std::size_t utf8_length_ = 0;
  bool after_cr_ = false;
};

// While the outermost of these lives, a terminal on standard input is in raw mode (no echo, no
// line editing, Ctrl+C and Ctrl+Z still signal). The old mode comes back on destruction, at exit,
// and on SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE and SIGABRT (restored, then the signal handed
// on to its old disposition); a stop by Ctrl+Z restores it until the process continues. Nothing
// happens when standard input is not a terminal.
class KeyboardRawMode {
 public:
  KeyboardRawMode();
  ~KeyboardRawMode();
  KeyboardRawMode(const KeyboardRawMode&) = delete;
  KeyboardRawMode& operator=(const KeyboardRawMode&) = delete;
};

// Flushes the console, then waits for the next key; a lone Escape is told from a sequence by a
// short timeout. End of input, or standard input that cannot be read, gives Enter.
KeyPress KeyboardReadKey();

// ---- Open folders, file identity, locks ---------------------------------------------------------
// For work on many files of one folder: names are looked up relative to the open folder, not
// joined to a path and walked again from the current folder. Implemented in identity_posix.cpp.

// What tells one state of a file from another without reading it. Times in nanoseconds since
// 1970 (UTC).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // last write of the contents
  std::int64_t changed_ns = 0;   // last change of the contents or of the status (mode, links, times)
  bool regular = false;          // a regular file, not a folder, FIFO or device
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of an open file; 0 or the errno.
int Identify(const File& file, FileIdentity* identity);

// A folder held open; closed by the destructor.
class Folder {
 public:
  Folder() = default;
  ~Folder();
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Opens a folder (resolved case-blind); an empty path is the current folder.
  static Folder Open(std::string_view path, int* error);
  bool IsOpen() const { return fd_ >= 0; }

  // The identity of the entry `name` of this folder, links followed; 0 or the errno.
  int Identify(std::string_view name, FileIdentity* identity) const;

  // Opens the regular file `name` of this folder (exact name) for reading only, and gives its
  // identity at the open. Never blocks: anything that is not a regular file is refused with
  // EISDIR or EINVAL.
  File OpenRead(std::string_view name, FileIdentity* identity, int* error) const;

 private:
  int fd_ = -1;
};

// The number of processors this process may run on (its affinity mask), at least 1.
unsigned UsableProcessors();

// The wall clock in nanoseconds since 1970 (UTC), the clock file times are taken from.
std::int64_t WallClockNanoseconds();

// The folder for the user's cache files: $XDG_CACHE_HOME when it is an absolute path, else
// $HOME/.cache; empty when neither is set.
std::string CacheHome();

// Creates a folder and its missing parents, new ones with mode 0700; an existing folder is
// success. 0 or the errno.
int MakeFolders(std::string_view path);

// An exclusive lock on a file that is itself replaced whole by renaming a new file over it: the
// lock is on the file the name refers to when the lock is granted, so a run that opened the old
// file retries on the new one. The lock ends with the object (or the process); no lock file is
// left behind.
class LockedFile {
 public:
  LockedFile() = default;
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Opens `path` (exact name), creating it empty with mode 0600 when missing, and takes the
  // lock without waiting. 0, EWOULDBLOCK when another process holds the lock, or the errno.
  int TryLock(std::string_view path);
  bool IsLocked() const { return fd_ >= 0; }

  // The whole content of the locked file into *content; 0 or the errno.
  int ReadAll(std::string* content) const;

  void Unlock();

 private:
  int fd_ = -1;
};

}  // namespace platform

#endif  // LIB_PLATFORM_PLATFORM_H_
