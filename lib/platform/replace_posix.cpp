// The POSIX implementation of replacing files whole, folder locks and locked files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/platform/at_posix.h"
#include "lib/platform/paths.h"
#include "lib/platform/process.h"
#include "lib/platform/replace.h"

namespace platform {

// True when a DurableTogether is alive, which takes the sync of the folder `folder_fd` on itself.
bool SyncLater(int folder_fd);

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// A new file gets what creating it under the start-up umask would. A replacement keeps the old
// file's permissions, less the group and other write bits that the umask takes: a file that an
// earlier run made writable for all by mistake is mended, while a file made private stays so.
mode_t ReplacementMode(int folder_fd, const std::string& name) {
  const mode_t mask = static_cast<mode_t>(StartUpUmask());
  struct stat st;
  if (fstatat(folder_fd, name.c_str(), &st, 0) == 0) return st.st_mode & 07777 & ~(mask & (S_IWGRP | S_IWOTH));
  return 0666 & ~mask;
}

// What an open with O_TMPFILE gives where the file system (or an old kernel) has no unnamed files.
bool UnnamedFilesRefused(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The hidden name of a replacement: a killed run leaves nothing under it on most file systems,
// and the few that need it named from the start see it only as a hidden file. The word "vitrine"
// in it keeps it apart from the ".NAME.XXXXXX" files other tools make while they write a file
// (a copy coming in by rsync, say): only names of this form are ever taken for a leftover.
constexpr std::string_view kHiddenMark = ".vitrine-";
constexpr std::size_t kHiddenLetters = 6;

std::string HiddenName(const std::string& target) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // One generator per thread: the workers of a tree and describe's saver name files at once.
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
  std::string name = "." + target + std::string(kHiddenMark);
  for (std::size_t i = 0; i < kHiddenLetters; ++i) name += kLetters[pick(generator)];
  return name;
}

// How often a fresh hidden name is tried before giving up: each failure means it was taken.
constexpr int kNameAttempts = 100;

bool IsNameLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// True for a name that HiddenName gives for `target`, and for no other.
bool IsHiddenNameOf(std::string_view name, std::string_view target) {
  const std::size_t letters_at = 1 + target.size() + kHiddenMark.size();
  return name.size() == letters_at + kHiddenLetters && name[0] == '.' && name.substr(1, target.size()) == target &&
         name.substr(1 + target.size(), kHiddenMark.size()) == kHiddenMark &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(letters_at), name.end(), IsNameLetter);
}

// A file made under a hidden name before its writer holds its lock has no permissions until then
// (see MakeNewFile); one that stays so this long was left in that instant.
constexpr std::int64_t kUnlockedInstantSeconds = 60;

// Removes `name` of the folder `folder_fd` if it is provably a replacement that a killed run left:
// a regular file of the runner's with no other link, that no writer holds locked. A writer locks
// its new file before any name leads to it and keeps the lock until it has renamed the file over
// its target, and the lock ends with its process.
void RemoveIfLeft(int folder_fd, const std::string& name) {
  Descriptor fd(openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (!fd.IsOpen() || fstat(fd.Get(), &st) != 0) return;
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) return;
  if ((st.st_mode & 07777) == 0 && time(nullptr) - st.st_ctim.tv_sec < kUnlockedInstantSeconds) return;
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return;
  // Still the file under that name: removing the name removes that file and nothing else.
  struct stat named;
  if (fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev ||
      named.st_ino != st.st_ino) {
    return;
  }
  unlinkat(folder_fd, name.c_str(), 0);
}

// True for a name that HiddenName gives for some target.
bool IsHiddenName(std::string_view name) {
  const std::size_t tail = kHiddenMark.size() + kHiddenLetters;
  return name.size() > tail + 1 && name[0] == '.' &&
         name.substr(name.size() - tail, kHiddenMark.size()) == kHiddenMark &&
         std::all_of(name.end() - static_cast<std::ptrdiff_t>(kHiddenLetters), name.end(), IsNameLetter);
}

// The hidden names of a folder as read for its last replacement on this thread. A run writes its
// page, index and lists of one folder one after the other, and a folder of a million names costs
// a noticeable part of its listing to read again for each of them.
struct HiddenNamesRead {
  // The folder: a folder made anew where one was removed may have its inode, never its birth.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t born_ns = 0;
  std::chrono::steady_clock::time_point when;
  std::vector<std::string> names;
};

// How long the names read stay good for the next replacement in the same folder: what another
// run leaves in the meantime is cleared by the run after.
constexpr std::chrono::seconds kHiddenNamesLife{10};

HiddenNamesRead& ThisThreadsRead() {
  thread_local HiddenNamesRead read;
  return read;
}

// The identity of the folder `folder_fd` as a HiddenNamesRead holds it; false when it cannot be had.
bool FolderOfRead(int folder_fd, HiddenNamesRead* read) {
  struct statx folder;
  if (statx(folder_fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &folder) != 0) return false;
  read->device = makedev(folder.stx_dev_major, folder.stx_dev_minor);
  read->inode = folder.stx_ino;
  read->born_ns = (folder.stx_mask & STATX_BTIME) != 0
                      ? folder.stx_btime.tv_sec * std::int64_t{1000000000} + folder.stx_btime.tv_nsec
                      : 0;
  return true;
}

// Removes what killed runs left of replacements of `target` in the folder `folder_fd`.
void RemoveLeftovers(int folder_fd, const std::string& target) {
  HiddenNamesRead& read = ThisThreadsRead();
  HiddenNamesRead folder;
  if (!FolderOfRead(folder_fd, &folder)) return;
  const std::uint64_t device = folder.device;
  const std::int64_t born_ns = folder.born_ns;
  const auto now = std::chrono::steady_clock::now();
  if (read.device != device || read.inode != folder.inode || read.born_ns != born_ns ||
      now - read.when > kHiddenNamesLife) {
    read = HiddenNamesRead{device, folder.inode, born_ns, now, {}};
    const int own = openat(folder_fd, ".", kFolderFlags);
    if (own < 0) return;
    DIR* dir = fdopendir(own);
    if (dir == nullptr) {
      close(own);
      return;
    }
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.' && IsHiddenName(entry->d_name)) read.names.emplace_back(entry->d_name);
    }
    closedir(dir);
  }
  for (const std::string& name : read.names) {
    if (IsHiddenNameOf(name, target)) RemoveIfLeft(folder_fd, name);
  }
}

}  // namespace

namespace posix {

bool IsReplacementName(std::string_view name) { return IsHiddenName(name); }

void NoteHiddenNamesRead(int folder_fd, std::vector<std::string> names) {
  HiddenNamesRead read;
  if (!FolderOfRead(folder_fd, &read)) return;
  read.when = std::chrono::steady_clock::now();
  read.names = std::move(names);
  ThisThreadsRead() = std::move(read);
}

}  // namespace posix

// ---- Dry runs ----------------------------------------------------------------------------------

namespace {

DryRunReport& DryRunReportInPlace() {
  static DryRunReport report;
  return report;
}

// The path of `name` in the folder `folder_fd`, for a person to read.
std::string PathIn(int folder_fd, const std::string& name) {
  const std::string self = "/proc/thread-self/fd/" + std::to_string(folder_fd);
  char buffer[4096];
  const ssize_t n = readlink(self.c_str(), buffer, sizeof(buffer));
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof(buffer))) return name;
  const std::string path(buffer, static_cast<std::size_t>(n));
  return (path == "/" ? path : path + "/") + name;
}

}  // namespace

void SetDryRun(DryRunReport report) { DryRunReportInPlace() = std::move(report); }

bool IsDryRun() { return static_cast<bool>(DryRunReportInPlace()); }

void TellDryRun(std::string_view what, const std::string& path) {
  if (IsDryRun()) DryRunReportInPlace()(what, path);
}

// ---- ReplacementFile --------------------------------------------------------------------------

ReplacementFile::~ReplacementFile() { Abandon(); }

int ReplacementFile::Open(std::string_view target) {
  Abandon();
  posix::At at;
  if (int error = posix::SplitAt(AT_FDCWD, target, &at)) return error;
  target_ = ResolveName(target);
  return OpenIn(at.fd, at.name);
}

int ReplacementFile::Open(const Folder& folder, std::string_view name) {
  Abandon();
  posix::At at;
  if (int error = posix::SplitAt(folder.Get(), name, &at)) return error;
  target_ = exact_name_ ? std::string(name) : folder.Resolve(name);
  return OpenIn(at.fd, at.name);
}

int ReplacementFile::OpenIn(int folder_fd, std::string_view name) {
  name_ = exact_name_ ? std::string(name) : posix::ResolveLeaf(folder_fd, name);
  struct stat st;
  if (fstatat(folder_fd, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (keep_equal_old_ && S_ISREG(st.st_mode)) {
      old_ = Descriptor(openat(folder_fd, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    }
  }
  folder_ = Descriptor(openat(folder_fd, ".", kFolderFlags));
  if (!folder_.IsOpen()) return errno;
  if (IsDryRun()) {
    // Nothing is made: the content is only held against the old file's, to tell whether it would
    // change. A folder that refuses new files still says so, as a real run would find.
    if (faccessat(folder_.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
    if (!old_.IsOpen() && fstatat(folder_fd, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      old_ = Descriptor(openat(folder_fd, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    }
    old_differs_ = !old_.IsOpen();
    deferred_ = true;
    return 0;
  }
  RemoveLeftovers(folder_.Get(), name_);
  // While the new content equals the old file's, no new file is made: a page that says what it
  // said costs a read of the old one, not an inode made and dropped.
  // A folder that refuses new files still says so at Open, as when the new file is made at once.
  if (old_.IsOpen()) {
    if (faccessat(folder_.Get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
    deferred_ = true;
    return 0;
  }
  return MakeNewFile();
}

// The new file is locked as long as it may have a name of its own, so that a later run tells a
// replacement under way from one a killed run left (RemoveIfLeft). An unnamed file is locked before
// it gets a name; a named one is made without permissions and gets them only once it is locked.
int ReplacementFile::MakeNewFile() {
  Descriptor fd(CurrentFileSystem().OpenUnnamed(folder_.Get(), 0600));
  if (!fd.IsOpen()) {
    if (!UnnamedFilesRefused(errno)) return errno;
    for (int attempt = 0; attempt < kNameAttempts && !fd.IsOpen(); ++attempt) {
      std::string hidden = HiddenName(name_);
      fd = Descriptor(openat(folder_.Get(), hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0));
      if (fd.IsOpen()) {
        temp_ = std::move(hidden);
      } else if (errno != EEXIST) {
        return errno;
      }
    }
    if (!fd.IsOpen()) return EEXIST;
  }
  // A file system without locks still gets its files; only their leftovers stay.
  while (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EINTR) {
  }
  fchmod(fd.Get(), ReplacementMode(folder_.Get(), name_));
  // Attributes that cannot be stored do not stop the replacement, as they never have.
  if (stored_attributes_ != 0) posix::StoreBitsOn(fd.Get(), stored_attributes_);
  file_ = File(std::move(fd));
  return 0;
}

// The new content has just gone its own way: the new file is made, and given the bytes it has
// had in common with the old file so far.
int ReplacementFile::StopDeferring() {
  deferred_ = false;
  int error = MakeNewFile();
  std::string chunk;
  for (std::uint64_t at = 0; error == 0 && at < equal_bytes_;) {
    chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(equal_bytes_ - at, 65536)));
    ssize_t got = pread(old_.Get(), chunk.data(), chunk.size(), static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : EIO;  // the old file shrank under us
      break;
    }
    error = file_.Write(chunk.data(), static_cast<std::size_t>(got));
    at += static_cast<std::uint64_t>(got);
  }
  old_.Close();
  old_bytes_.clear();
  equal_bytes_ = 0;
  return error;
}

int ReplacementFile::Write(std::string_view data) {
  if (!IsOpen()) return EBADF;
  if (deferred_) {
    if (!old_differs_ && SameAsOld(data)) {
      equal_bytes_ += data.size();
      return 0;
    }
    if (IsDryRun()) {
      old_differs_ = true;
      return 0;
    }
    if (int error = StopDeferring(); error != 0) {
      if (write_error_ == 0) write_error_ = error;
      return error;
    }
  }
  int error = file_.Write(data.data(), data.size());
  if (write_error_ == 0) write_error_ = error;
  return error;
}

// The old file's next bytes against `data`; a file that cannot be read counts as different.
bool ReplacementFile::SameAsOld(std::string_view data) {
  old_bytes_.resize(data.size());
  std::size_t have = 0;
  while (have < data.size()) {
    ssize_t got = read(old_.Get(), old_bytes_.data() + have, data.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  return have == data.size() && std::string_view(old_bytes_) == data;
}

bool ReplacementFile::OldAtItsEnd() {
  char byte;
  ssize_t got;
  do {
    got = read(old_.Get(), &byte, 1);
  } while (got < 0 && errno == EINTR);
  return got == 0;
}

// An unnamed file gets a name only now, complete and on disk; only the moment between this link
// and the rename could leave it behind.
int ReplacementFile::LinkIn() {
  // The calling thread's descriptor: a thread may have a table of open files of its own.
  const std::string self = "/proc/thread-self/fd/" + std::to_string(file_.Get());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = HiddenName(name_);
    if (linkat(AT_FDCWD, self.c_str(), folder_.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_ = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int ReplacementFile::Commit() {
  if (!IsOpen()) return EBADF;
  if (IsDryRun()) {
    const bool existed = old_.IsOpen();
    const bool unchanged = existed && !old_differs_ && OldAtItsEnd();
    TellDryRun(unchanged ? "unchanged" : existed ? "would replace" : "would write", PathIn(folder_.Get(), name_));
    Abandon();
    return 0;
  }
  if (deferred_) {
    if (OldAtItsEnd()) {
      Abandon();
      return 0;
    }
    // The new content is the start of the old one.
    if (int error = StopDeferring(); error != 0) {
      Abandon();
      return error;
    }
  }
  // A write that failed left a hole or a short end: whatever the caller makes of the failure, that
  // content never takes the old file's place.
  int error = write_error_;
  // The data must be on disk before the rename makes it the file; otherwise a crash could leave
  // an empty file in place of the old one.
  if (error == 0 && sync_) error = file_.Sync();
  if (error == 0 && temp_.empty()) error = LinkIn();
  // The file stays open, and so locked, until it has its target's name; its close comes after.
  // The sync has told any failure to write its data by then, and a file put in place without a
  // sync is one whose damage its reader detects: the close has nothing left to tell.
  if (error == 0 && CurrentFileSystem().Rename(folder_.Get(), temp_.c_str(), name_.c_str()) != 0) error = errno;
  if (error != 0) {
    Abandon();
    return error;
  }
  temp_.clear();
  file_.Close();
  // The rename is on disk only once the folder is; a failure here leaves a correct file in place.
  if (sync_ && !SyncLater(folder_.Get())) CurrentFileSystem().SyncFolder(folder_.Get());
  folder_.Close();
  return 0;
}

void ReplacementFile::Abandon() {
  old_.Close();
  old_differs_ = false;
  old_bytes_.clear();
  deferred_ = false;
  equal_bytes_ = 0;
  write_error_ = 0;
  // The name goes before the lock: no other run may take the file for one a killed run left.
  if (!temp_.empty()) {
    unlinkat(folder_.Get(), temp_.c_str(), 0);
    temp_.clear();
  }
  file_.Close();
  folder_.Close();
}

// ---- DurableTogether ----------------------------------------------------------------------------

namespace {

// The file systems renamed on by this thread while its DurableTogether is alive: a descriptor of a
// folder on each, by device, kept for the sync at its end. The thread's own, as its descriptors
// may be of a table of its own.
struct LaterSyncs {
  bool active = false;
  std::vector<std::pair<dev_t, Descriptor>> file_systems;
};

thread_local LaterSyncs later_syncs;

}  // namespace

bool SyncLater(int folder_fd) {
  if (!later_syncs.active) return false;
  struct stat st;
  if (fstat(folder_fd, &st) != 0) return false;
  for (const auto& [device, fd] : later_syncs.file_systems) {
    if (device == st.st_dev) return true;
  }
  Descriptor own(fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
  if (!own.IsOpen()) return false;
  later_syncs.file_systems.emplace_back(st.st_dev, std::move(own));
  return true;
}

DurableTogether::DurableTogether() {
  if (later_syncs.active) return;
  later_syncs.active = active_ = true;
}

DurableTogether::~DurableTogether() {
  if (!active_) return;
  later_syncs.active = false;
  for (const auto& [device, fd] : later_syncs.file_systems) CurrentFileSystem().SyncFileSystem(fd.Get());
  later_syncs.file_systems.clear();
}

// ---- FolderLock -------------------------------------------------------------------------------

int FolderLock::Lock(std::string_view folder) {
  Unlock();
  Descriptor fd;
  if (int error = posix::OpenFolderAt(AT_FDCWD, folder, &fd)) return error;
  return Hold(std::move(fd));
}

int FolderLock::Lock(const Folder& folder) {
  Unlock();
  // A fresh open, so that the lock belongs to this object alone and not to the folder's handle.
  Descriptor fd(openat(folder.Get(), ".", kFolderFlags));
  if (!fd.IsOpen()) return errno;
  return Hold(std::move(fd));
}

int FolderLock::Hold(Descriptor fd) {
  while (flock(fd.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  fd_ = std::move(fd);
  return 0;
}

// ---- LockedFile ---------------------------------------------------------------------------------

int LockedFile::TryLock(std::string_view path) {
  Unlock();
  posix::At at;
  if (int error = posix::SplitAt(AT_FDCWD, path, &at)) return error;
  return TryLockIn(at.fd, at.name);
}

int LockedFile::TryLock(const Folder& folder, std::string_view name) {
  Unlock();
  posix::At at;
  if (int error = posix::SplitAt(folder.Get(), name, &at)) return error;
  return TryLockIn(at.fd, at.name);
}

int LockedFile::TryLockIn(int folder_fd, const std::string& name) {
  // A few rounds are enough: each retry means another run replaced the file in between.
  for (int attempt = 0; attempt < 8; ++attempt) {
    Descriptor fd(openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.IsOpen()) return errno;
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return errno;
    struct stat held, named;
    if (fstat(fd.Get(), &held) == 0 && fstatat(folder_fd, name.c_str(), &named, 0) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      fd_ = std::move(fd);
      return 0;
    }
  }
  return EWOULDBLOCK;
}

int LockedFile::ReadAll(std::string* content) const {
  content->clear();
  if (!fd_.IsOpen()) return EBADF;
  if (lseek(fd_.Get(), 0, SEEK_SET) < 0) return errno;
  // Room for the whole file at once: grown by doubling, a big one would be held twice over.
  struct stat status;
  if (fstat(fd_.Get(), &status) == 0 && status.st_size > 0) content->reserve(static_cast<std::size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd_.Get(), buffer, sizeof buffer);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content->append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace platform
