// The POSIX implementation of open folders, the names reached through them and by path, and the
// folder search.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "lib/platform/at_posix.h"
#include "lib/platform/folder.h"
#include "lib/platform/replace.h"

namespace platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr const char* kDosAttributeName = "user.DOSATTRIB";
constexpr std::uint8_t kStoredBits = kAttrHidden | kAttrSystem | kAttrArchive;

// getxattrat(2), where the kernel has it: the attribute of a name in an open folder, asked
// without the walk through /proc that the path of the folder's descriptor costs (a lookup of the
// process, of its descriptor and of the link), which took more time than the whole rest of a
// listing of empty files.
#if defined(__linux__) && !defined(SYS_getxattrat)
#define SYS_getxattrat 464
#endif

struct XattrArguments {
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};

std::atomic<bool> getxattrat_missing{false};

// getxattr(2) of `name` in the folder `fd`, following a link: the size read, or -1 with errno set.
ssize_t GetAttributeAt(int fd, const std::string& name, char* value, std::size_t size) {
#ifdef SYS_getxattrat
  if (!getxattrat_missing.load(std::memory_order_relaxed)) {
    XattrArguments arguments{reinterpret_cast<std::uintptr_t>(value), static_cast<std::uint32_t>(size), 0};
    long n = syscall(SYS_getxattrat, fd, name.c_str(), 0, kDosAttributeName, &arguments, sizeof arguments);
    if (n >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<ssize_t>(n);
    // An older kernel, or a filter of system calls that refuses the new one.
    getxattrat_missing.store(true, std::memory_order_relaxed);
  }
#endif
  return getxattr(posix::AttributePath(fd, name).c_str(), kDosAttributeName, value, size);
}

// The stored value: text "0x" + hex digits, as other file servers write it; nullopt when there
// is none or it cannot be read (then *error, when given, is the errno or 0).
std::optional<unsigned long> StoredValue(int fd, const std::string& name, int* error = nullptr) {
  char value[64];
  ssize_t n = GetAttributeAt(fd, name, value, sizeof(value) - 1);
  if (error) *error = n < 0 ? errno : 0;
  if (n <= 0) return std::nullopt;
  value[n] = '\0';
  char* end = nullptr;
  unsigned long bits = std::strtoul(value, &end, 16);
  if (end == value) return std::nullopt;
  return bits;
}

// Only hidden, system and archive come from the stored value: read-only and folder are what the
// file system says, whatever another tool stored beside them, and a volume label is never one.
std::uint8_t ReadStoredBits(int fd, const std::string& name, int* error = nullptr) {
  return static_cast<std::uint8_t>(StoredValue(fd, name, error).value_or(0) & kStoredBits);
}

// The stored value keeps the bits this system does not know (above the attribute byte, or those
// of other tools) and replaces only hidden, system and archive.
void WriteStoredBits(int fd, const std::string& name, std::uint8_t bits) {
  std::optional<unsigned long> old = StoredValue(fd, name);
  unsigned long now = (old.value_or(0) & ~static_cast<unsigned long>(kStoredBits)) | (bits & kStoredBits);
  if (now == old.value_or(0) && (old || now == 0)) return;
  char value[64];
  int len = std::snprintf(value, sizeof(value), "0x%lx", now);
  // A file system without user extended attributes stores nothing; that is not an error here.
  setxattr(posix::AttributePath(fd, name).c_str(), kDosAttributeName, value, static_cast<std::size_t>(len), 0);
}

// The bits the file system itself keeps: folder, read-only, and hidden for a name with a dot.
std::uint8_t OwnBits(const std::string& name, const struct stat& st) {
  std::uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttrFolder;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= kAttrHidden;
  return attributes;
}

PackedDateTime PackTime(time_t t) {
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return (1u << 21) | (1u << 16);
  int year = local.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);  // 01.01.1980 00:00:00
  if (year > 2107) {
    return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  }
  return (static_cast<PackedDateTime>(year - 1980) << 25) | (static_cast<PackedDateTime>(local.tm_mon + 1) << 21) |
         (static_cast<PackedDateTime>(local.tm_mday) << 16) | (static_cast<PackedDateTime>(local.tm_hour) << 11) |
         (static_cast<PackedDateTime>(local.tm_min) << 5) | static_cast<PackedDateTime>(local.tm_sec / 2);
}

// ---- One name of one folder: what the Folder methods and the path functions both come down to.

bool ExistsIn(int fd, const std::string& name) {
  struct stat st;
  return fstatat(fd, posix::ResolveLeaf(fd, name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsRegularIn(int fd, const std::string& name) {
  struct stat st;
  return posix::StatAt(fd, name, &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::uint8_t> AttributesIn(int fd, const std::string& name) {
  const std::string resolved = posix::ResolveLeaf(fd, name);
  struct stat st;
  if (fstatat(fd, resolved.c_str(), &st, 0) != 0 && fstatat(fd, resolved.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return ReadStoredBits(fd, resolved) | OwnBits(resolved, st);
}

bool SetAttributesIn(int fd, const std::string& name, std::uint8_t attributes) {
  const std::string resolved = posix::ResolveLeaf(fd, name);
  struct stat st;
  if (fstatat(fd, resolved.c_str(), &st, 0) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode_t wanted = (attributes & kAttrReadOnly) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  if (wanted != mode && fchmodat(fd, resolved.c_str(), wanted, 0) != 0) return false;
  WriteStoredBits(fd, resolved, attributes);
  return true;
}

int IdentifyIn(int fd, const std::string& name, FileIdentity* identity) {
  struct stat st;
  if (int error = posix::StatAt(fd, name, &st)) return error;
  *identity = posix::IdentityOf(st);
  return 0;
}

int RemoveIn(int fd, const std::string& name) {
  return unlinkat(fd, posix::ResolveLeaf(fd, name).c_str(), 0) == 0 ? 0 : errno;
}

int RenameIn(int from_fd, const std::string& from, int to_fd, const std::string& to) {
  return renameat(from_fd, posix::ResolveLeaf(from_fd, from).c_str(), to_fd, posix::ResolveLeaf(to_fd, to).c_str()) == 0
             ? 0
             : errno;
}

// Runs `in(fd, name)` on the last component of `path` relative to `base`; `failed` when its
// folder part cannot be opened.
template <typename In, typename Result>
Result OnName(int base, std::string_view path, Result failed, In in) {
  posix::At at;
  if (posix::SplitAt(base, path, &at) != 0) return failed;
  return in(at.fd, at.name);
}

int RenameBetween(int from_base, std::string_view from, int to_base, std::string_view to) {
  posix::At source;
  posix::At target;
  if (int error = posix::SplitAt(from_base, from, &source)) return error;
  if (int error = posix::SplitAt(to_base, to, &target)) return error;
  return RenameIn(source.fd, source.name, target.fd, target.name);
}

bool SameIdentity(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int StatOfPath(int base, std::string_view path, struct stat* st) {
  posix::At at;
  if (int error = posix::SplitAt(base, path, &at)) return error;
  return posix::StatAt(at.fd, at.name, st);
}

bool SameFileBetween(int base, std::string_view a, std::string_view b) {
  struct stat sa;
  struct stat sb;
  return StatOfPath(base, a, &sa) == 0 && StatOfPath(base, b, &sb) == 0 && SameIdentity(sa, sb);
}

}  // namespace

// ---- Folder -----------------------------------------------------------------------------------

Folder Folder::OpenCurrent(int* error) { return Open("", error); }

Folder Folder::Open(std::string_view path, int* error) {
  Descriptor fd;
  int e = posix::OpenFolderAt(AT_FDCWD, path, &fd);
  if (error) *error = e;
  return Folder(std::move(fd));
}

Folder Folder::OpenFolder(std::string_view relative_path, int* error) const {
  Descriptor fd;
  int e = posix::OpenFolderAt(fd_.Get(), relative_path, &fd);
  if (error) *error = e;
  return Folder(std::move(fd));
}

Folder Folder::OpenSubfolder(std::string_view name, int* error) const {
  const std::string leaf(name);
  Descriptor fd(openat(fd_.Get(), leaf.c_str(), kFolderFlags | O_NOFOLLOW));
  int e = fd.IsOpen() ? 0 : errno;
  // A link named with O_NOFOLLOW and O_DIRECTORY is ENOTDIR on some kernels, ELOOP on others.
  struct stat st;
  if (e == ENOTDIR && fstatat(fd_.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    e = ELOOP;
  }
  if (error) *error = e;
  return Folder(std::move(fd));
}

Folder Folder::OpenParent(std::string_view path, std::string* name, int* error) const {
  posix::At at;
  int e = posix::SplitAt(fd_.Get(), path, &at);
  if (e == 0 && !at.owned.IsOpen()) {
    at.owned = Descriptor(openat(fd_.Get(), ".", kFolderFlags));
    if (!at.owned.IsOpen()) e = errno;
  }
  if (error) *error = e;
  *name = std::move(at.name);
  return e == 0 ? Folder(std::move(at.owned)) : Folder();
}

std::string Folder::Resolve(std::string_view name) const { return posix::ResolvePathAt(fd_.Get(), name); }

bool Folder::Exists(std::string_view name) const { return OnName(fd_.Get(), name, false, ExistsIn); }

bool Folder::ExistsExactly(std::string_view name) const {
  return OnName(fd_.Get(), name, false, [](int fd, const std::string& leaf) {
    struct stat st;
    return !leaf.empty() && fstatat(fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  });
}

bool Folder::IsRegularFile(std::string_view name) const { return OnName(fd_.Get(), name, false, IsRegularIn); }

std::optional<std::uint8_t> Folder::Attributes(std::string_view name) const {
  return OnName(fd_.Get(), name, std::optional<std::uint8_t>(), AttributesIn);
}

bool Folder::SetAttributes(std::string_view name, std::uint8_t attributes) const {
  if (IsDryRun()) return Exists(name);
  return OnName(fd_.Get(), name, false,
                [attributes](int fd, const std::string& leaf) { return SetAttributesIn(fd, leaf, attributes); });
}

int Folder::Identify(std::string_view name, FileIdentity* identity) const {
  posix::At at;
  if (int error = posix::SplitAt(fd_.Get(), name, &at)) return error;
  return IdentifyIn(at.fd, at.name, identity);
}

std::optional<Folder::ExactKind> Folder::KindOfExactly(std::string_view name) const {
  const std::string exact(name);
  struct stat st;
  if (exact.empty() || exact.find('/') != std::string::npos ||
      fstatat(fd_.Get(), exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  if (S_ISLNK(st.st_mode)) return ExactKind::kLink;
  if (S_ISDIR(st.st_mode)) return ExactKind::kFolder;
  return S_ISREG(st.st_mode) ? ExactKind::kFile : ExactKind::kOther;
}

int Folder::IdentifyExactly(std::string_view name, FileIdentity* identity) const {
  const std::string exact(name);
  struct stat st;
  if (fstatat(fd_.Get(), exact.c_str(), &st, 0) != 0) return errno;
  *identity = posix::IdentityOf(st);
  return 0;
}

int Folder::Identify(FileIdentity* identity) const {
  struct stat st;
  if (fstat(fd_.Get(), &st) != 0) return errno;
  *identity = posix::IdentityOf(st);
  return 0;
}

bool Folder::SameFile(std::string_view a, std::string_view b) const { return SameFileBetween(fd_.Get(), a, b); }

File Folder::OpenRead(std::string_view name, FileIdentity* identity, int* error) const {
  posix::At at;
  int e = posix::SplitAt(fd_.Get(), name, &at);
  if (e != 0) {
    if (error) *error = e;
    return File();
  }
  return posix::OpenReadAt(at.fd, at.name, identity, error);
}

File Folder::OpenReadNoFollow(std::string_view name, FileIdentity* identity, int* error) const {
  return OpenReadNoFollowIn(name, false, identity, error);
}

File Folder::OpenReadNoFollowExactly(std::string_view name, FileIdentity* identity, int* error) const {
  return OpenReadNoFollowIn(name, true, identity, error);
}

File Folder::OpenReadNoFollowIn(std::string_view name, bool exactly, FileIdentity* identity, int* error) const {
  File file;
  posix::At at;
  int e = posix::SplitAt(fd_.Get(), name, &at);
  if (e == 0) {
    const auto attempt = [&](const char* n) {
      Descriptor opened(openat(at.fd, n, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
      struct stat st;
      if (!opened.IsOpen() || fstat(opened.Get(), &st) != 0) return errno;
      if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      if (identity) *identity = posix::IdentityOf(st);
      file = File(std::move(opened));
      return 0;
    };
    e = exactly ? attempt(at.name.c_str()) : posix::WithExactNameFirst(at.fd, at.name, attempt);
  }
  if (error) *error = e;
  return file;
}

File Folder::OpenLooked(std::string_view name, int* error) const {
  const std::string exact(name);
  // Non-blocking, as every open for reading: a FIFO put in the file's place must not hang it.
  Descriptor opened(openat(fd_.Get(), exact.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (error) *error = opened.IsOpen() ? 0 : errno;
  return File(std::move(opened));
}

File Folder::Create(std::string_view name, int* error) const {
  posix::At at;
  int e = posix::SplitAt(fd_.Get(), name, &at);
  if (e != 0) {
    if (error) *error = e;
    return File();
  }
  return posix::CreateAt(at.fd, at.name, error);
}

File Folder::CreateNew(std::string_view name, int* error) const {
  const std::string leaf(name);
  // O_EXCL refuses any entry, a symbolic link too, without following it.
  Descriptor created(openat(fd_.Get(), leaf.c_str(), O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL, 0666));
  if (error) *error = created.IsOpen() ? 0 : errno;
  return File(std::move(created));
}

int Folder::MakeCurrent() const { return fchdir(fd_.Get()) == 0 ? 0 : errno; }

int Folder::MakeSubfolder(std::string_view name) const {
  const std::string own(name);
  return mkdirat(fd_.Get(), own.c_str(), 0700) == 0 ? 0 : errno;
}

int Folder::Remove(std::string_view name) const {
  posix::At at;
  if (int error = posix::SplitAt(fd_.Get(), name, &at)) return error;
  if (IsDryRun()) {
    if (!Exists(name)) return ENOENT;
    TellDryRun("would remove", DisplayPath() + "/" + std::string(name));
    return 0;
  }
  return RemoveIn(at.fd, at.name);
}

int Folder::Rename(std::string_view from, std::string_view to) const {
  return RenameBetween(fd_.Get(), from, fd_.Get(), to);
}

int Folder::Rename(std::string_view from, const Folder& to_folder, std::string_view to) const {
  return RenameBetween(fd_.Get(), from, to_folder.fd_.Get(), to);
}

bool Folder::Deleted() const {
  struct stat st;
  return fstat(fd_.Get(), &st) == 0 && st.st_nlink == 0;
}

namespace {

// The path of a folder the way getcwd finds it: up through "..", each step looking for the entry
// that is the folder below. Slow, but it needs no path of the kernel's and no PATH_MAX.
std::string PathUpward(int fd) {
  struct stat below;
  if (fstat(fd, &below) != 0) return std::string();
  Descriptor current(openat(fd, "..", kFolderFlags));
  std::string path;
  for (;;) {
    struct stat here;
    if (!current.IsOpen() || fstat(current.Get(), &here) != 0) return std::string();
    if (SameIdentity(here, below)) return path.empty() ? "/" : path;  // ".." of the root is the root
    Descriptor listing(openat(current.Get(), ".", kFolderFlags));
    DIR* dir = listing.IsOpen() ? fdopendir(listing.Get()) : nullptr;
    if (dir == nullptr) return std::string();
    listing.Release();
    std::string name;
    while (dirent* entry = readdir(dir)) {
      struct stat st;
      if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != ".." &&
          fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && SameIdentity(st, below)) {
        name = entry->d_name;
        break;
      }
    }
    closedir(dir);
    if (name.empty()) return std::string();
    path = "/" + name + path;
    below = here;
    current = Descriptor(openat(current.Get(), "..", kFolderFlags));
  }
}

}  // namespace

std::string Folder::DisplayPath() const {
  if (!fd_.IsOpen() || Deleted()) return std::string();
  // The calling thread's descriptor: a thread may have a table of open files of its own.
  const std::string self = "/proc/thread-self/fd/" + std::to_string(fd_.Get());
  char buffer[4096];
  ssize_t n = readlink(self.c_str(), buffer, sizeof(buffer));
  if (n > 0 && n < static_cast<ssize_t>(sizeof(buffer)) && buffer[0] == '/') {
    return std::string(buffer, static_cast<std::size_t>(n));
  }
  return PathUpward(fd_.Get());
}

std::string Folder::Name() const {
  const std::string path = DisplayPath();
  if (path.empty() || path == "/") return path;
  return path.substr(path.rfind('/') + 1);
}

// ---- Names given by path ------------------------------------------------------------------------

bool EntryExists(std::string_view path) { return OnName(AT_FDCWD, path, false, ExistsIn); }

bool IsRegularFile(std::string_view path) { return OnName(AT_FDCWD, path, false, IsRegularIn); }

// ---- Folder search ----------------------------------------------------------------------------

FolderSearch::FolderSearch(const Folder& folder, NameFilter filter, std::uint8_t attribute_set)
    : filter_(std::move(filter)), looker_(attribute_set) {
  if (!folder.IsOpen()) return;
  Descriptor own(openat(folder.Get(), ".", kFolderFlags));
  if (!own.IsOpen()) return;
  dir_ = fdopendir(own.Get());
  if (dir_ != nullptr) own.Release();
}

FolderSearch::~FolderSearch() {
  if (dir_ != nullptr) closedir(static_cast<DIR*>(dir_));
}

bool FolderSearch::Next(FolderEntry& entry) { return Next(entry, nullptr); }

bool FolderSearch::Next(FolderEntry& entry, FileIdentity* identity) {
  if (dir_ == nullptr) return false;
  DIR* dir = static_cast<DIR*>(dir_);
  while (dirent* found = readdir(dir)) {
    // The folder says what a name is; sockets, FIFOs and devices need no look at all.
    const unsigned char type = found->d_type;
    if (type != DT_REG && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) continue;
    if (filter_ && !filter_(found->d_name)) continue;
    if (looker_.LookAt(dirfd(dir), found->d_name, &entry, identity)) return true;
  }
  return false;
}

namespace {

// The file systems that said once that they keep no user attributes, for the whole process: a
// tree or a listing starts lookers by the folder and the thread, and each would ask again. Few
// file systems are ever met, so a short table read without a lock serves; one met beyond it is
// asked at every entry, as before, which is slower and no less right.
class DevicesWithoutAttributes {
 public:
  bool Holds(std::uint64_t device) const {
    const std::size_t count = count_.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i) {
      if (devices_[i].load(std::memory_order_relaxed) == device) return true;
    }
    return false;
  }
  void Add(std::uint64_t device) {
    std::lock_guard<std::mutex> lock(adding_);
    if (Holds(device)) return;
    const std::size_t count = count_.load(std::memory_order_relaxed);
    if (count == kMost) return;
    devices_[count].store(device, std::memory_order_relaxed);
    count_.store(count + 1, std::memory_order_release);
  }

 private:
  static constexpr std::size_t kMost = 16;
  std::atomic<std::uint64_t> devices_[kMost] = {};
  std::atomic<std::size_t> count_{0};
  std::mutex adding_;
};

DevicesWithoutAttributes devices_without_attributes;

}  // namespace

bool EntryLooker::Look(const Folder& folder, std::string_view name, FolderEntry* entry, FileIdentity* identity) {
  return folder.IsOpen() && LookAt(folder.Get(), std::string(name), entry, identity);
}

bool EntryLooker::LookAt(int folder_fd, std::string name, FolderEntry* entry, FileIdentity* identity) {
  constexpr std::uint8_t kFiltered = kAttrHidden | kAttrSystem | kAttrVolumeLabel | kAttrFolder;
  struct stat st;
  if (fstatat(folder_fd, name.c_str(), &st, 0) != 0) return false;  // gone, or a dangling link
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
  std::uint8_t attributes = OwnBits(name, st);
  if ((attributes & kFiltered & ~attribute_set_) != 0) return false;
  // The stored bits are asked for only where they can be: not on a file system that said once
  // that it keeps no user attributes (a link may lead to another one, so the answer goes by
  // device), and not for an entry the bits the folder gives have ruled out already. Elsewhere
  // every entry is asked, although few carry the attribute and the question costs about as much
  // as the fstatat: no stat or statx field tells a file that has extended attributes from one
  // that has none, and times cannot tell either, since copying tools set the attribute as they
  // create the file. An entry whose attribute went unread would lose its archive marker, or be
  // listed although it is hidden.
  const auto device = static_cast<std::uint64_t>(st.st_dev);
  if (!devices_without_attributes.Holds(device)) {
    int error = 0;
    attributes |= ReadStoredBits(folder_fd, name, &error);
    if (error == ENOTSUP) devices_without_attributes.Add(device);
  }
  if ((attributes & kFiltered & ~attribute_set_) != 0) return false;
  entry->name = std::move(name);
  entry->size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  entry->attributes = attributes;
  entry->time = PackTime(st.st_mtime);
  entry->modified_s = static_cast<std::int64_t>(st.st_mtime);
  if (identity != nullptr) *identity = posix::IdentityOf(st);
  return true;
}

bool ListNames(const Folder& folder, const std::function<void(std::string_view name, NameKind kind)>& each) {
  if (!folder.IsOpen()) return false;
  Descriptor own(openat(folder.Get(), ".", kFolderFlags));
  if (!own.IsOpen()) return false;
  DIR* dir = fdopendir(own.Get());
  if (dir == nullptr) return false;
  own.Release();
  while (dirent* found = readdir(dir)) {
    const std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    switch (found->d_type) {
      case DT_REG:
        each(name, NameKind::kFile);
        break;
      case DT_DIR:
        each(name, NameKind::kFolder);
        break;
      case DT_LNK:
      case DT_UNKNOWN:
        each(name, NameKind::kUnknown);
        break;
      default:
        break;
    }
  }
  closedir(dir);
  return true;
}

std::vector<std::string> RegularFileNames(const Folder& folder, const NameFilter& filter) {
  std::vector<std::string> names;
  if (!folder.IsOpen()) return names;
  Descriptor own(openat(folder.Get(), ".", kFolderFlags));
  if (!own.IsOpen()) return names;
  DIR* dir = fdopendir(own.Get());
  if (dir == nullptr) return names;
  own.Release();
  // A replacement in this folder (descript.ion, say) reads every name for what killed runs left:
  // they are found here on the way, and a big folder is not read twice.
  std::vector<std::string> hidden;
  while (dirent* found = readdir(dir)) {
    const unsigned char type = found->d_type;
    if (found->d_name[0] == '.' && posix::IsReplacementName(found->d_name)) hidden.emplace_back(found->d_name);
    if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) continue;
    if (filter && !filter(found->d_name)) continue;
    if (type != DT_REG) {
      struct stat st;
      if (fstatat(dirfd(dir), found->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    names.emplace_back(found->d_name);
  }
  posix::NoteHiddenNamesRead(dirfd(dir), std::move(hidden));
  closedir(dir);
  return names;
}

}  // namespace platform
