// The POSIX implementation of names relative to an open folder.
#include "lib/platform/at_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

#include "lib/platform/folder.h"
#include "lib/platform/paths.h"

namespace platform::posix {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool PresentAt(int fd, const char* name) {
  struct stat st;
  return fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// One component opened as a folder: the exact name, else the one that folds equal.
int OpenComponent(int fd, std::string_view part, Descriptor* next) {
  return WithExactNameFirst(fd, part, [&](const char* name) {
    *next = Descriptor(openat(fd, name, kFolderFlags));
    return next->IsOpen() ? 0 : errno;
  });
}

}  // namespace

int OpenFolderAt(int base, std::string_view path, Descriptor* folder) {
  const std::string whole = path.empty() ? std::string(".") : std::string(path);
  *folder = Descriptor(openat(base, whole.c_str(), kFolderFlags));
  if (folder->IsOpen()) return 0;
  // A path too long for one call, or one spelled other than on disk: component by component.
  if (errno != ENOENT && errno != ENAMETOOLONG) return errno;
  Descriptor current(openat(base, whole.front() == '/' ? "/" : ".", kFolderFlags));
  if (!current.IsOpen()) return errno;
  std::size_t pos = 0;
  while (pos < whole.size()) {
    std::size_t slash = whole.find('/', pos);
    if (slash == std::string::npos) slash = whole.size();
    std::string_view part = std::string_view(whole).substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    Descriptor next;
    if (int error = OpenComponent(current.Get(), part, &next)) return error;
    current = std::move(next);
  }
  *folder = std::move(current);
  return 0;
}

int SplitAt(int base, std::string_view path, At* at) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  at->owned.Close();
  at->fd = base;
  if (slash == std::string_view::npos) {
    at->name = std::string(path);
    return 0;
  }
  at->name = std::string(path.substr(slash + 1));
  if (at->name.empty()) at->name = ".";  // the root itself
  if (int error = OpenFolderAt(base, path.substr(0, slash + 1), &at->owned)) return error;
  at->fd = at->owned.Get();
  return 0;
}

std::string FindFolded(int fd, std::string_view name) {
  int own = openat(fd, ".", kFolderFlags);
  if (own < 0) return std::string();
  DIR* dir = fdopendir(own);
  if (dir == nullptr) {
    close(own);
    return std::string();
  }
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (SameNameFolded(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

std::string ResolveLeaf(int fd, std::string_view name) {
  const std::string given(name);
  if (given.empty() || PresentAt(fd, given.c_str())) return given;
  std::string folded = FindFolded(fd, given);
  return folded.empty() ? given : folded;
}

std::string ResolvePathAt(int base, std::string_view path) {
  std::string given(path);
  if (given.empty() || PresentAt(base, given.c_str())) return given;

  // Walk the components; the folder part built so far is spelled as on disk, and `current` is
  // that folder held open.
  std::string result;
  std::size_t pos = 0;
  Descriptor current;
  int fd = base;
  if (given.front() == '/') {
    result = "/";
    pos = 1;
    current = Descriptor(open("/", kFolderFlags));
    fd = current.Get();
  }
  while (pos <= given.size()) {
    std::size_t slash = given.find('/', pos);
    bool last = slash == std::string::npos;
    std::string part = given.substr(pos, last ? std::string::npos : slash - pos);
    if (part.empty() || part == "." || part == "..") {
      result += part;
    } else {
      if (!PresentAt(fd, part.c_str())) {
        std::string folded = FindFolded(fd, part);
        if (folded.empty()) {
          // No such entry: the rest stays as given.
          result += given.substr(pos);
          return result;
        }
        part = std::move(folded);
      }
      result += part;
    }
    if (last) break;
    if (!part.empty() && part != ".") {
      current = Descriptor(openat(fd, part.c_str(), kFolderFlags));
      fd = current.Get();
    }
    result += '/';
    pos = slash + 1;
  }
  return result;
}

int StatAt(int fd, std::string_view name, struct stat* st) {
  return WithExactNameFirst(fd, name, [&](const char* n) { return fstatat(fd, n, st, 0) == 0 ? 0 : errno; });
}

std::string AttributePath(int fd, const std::string& name) {
  if (fd == AT_FDCWD || (!name.empty() && name.front() == '/')) return name;
  return "/proc/thread-self/fd/" + std::to_string(fd) + "/" + name;
}

namespace {

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  identity.size = static_cast<std::uint64_t>(st.st_size);
  identity.modified_ns = Nanoseconds(st.st_mtim);
  identity.changed_ns = Nanoseconds(st.st_ctim);
  identity.regular = S_ISREG(st.st_mode);
  return identity;
}

// Non-blocking, so that a FIFO without a writer does not hang the open. The flag stays set: it
// has no effect on the reads of a regular file, and nothing else gets past the test below. So an
// open costs no fcntl to clear it, and no look at the name before the open, which another
// process could change into a FIFO between the look and the open.
File OpenReadAt(int fd, std::string_view name, FileIdentity* identity, int* error) {
  File file;
  int e = WithExactNameFirst(fd, name, [&](const char* n) {
    Descriptor opened(openat(fd, n, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!opened.IsOpen() || fstat(opened.Get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (identity) *identity = IdentityOf(st);
    file = File(std::move(opened));
    return 0;
  });
  if (error) *error = e;
  return file;
}

File CreateAt(int fd, std::string_view name, int* error) {
  Descriptor created(openat(fd, ResolveLeaf(fd, name).c_str(), O_WRONLY | O_CLOEXEC | O_CREAT | O_TRUNC, 0666));
  if (error) *error = created.IsOpen() ? 0 : errno;
  return File(std::move(created));
}

int StoreBitsOn(int fd, std::uint8_t bits) {
  const unsigned stored = bits & (kAttrHidden | kAttrSystem | kAttrArchive);
  if (stored == 0) return 0;
  char value[16];
  const int length = std::snprintf(value, sizeof value, "0x%x", stored);
  if (fsetxattr(fd, kStoredAttributeName, value, static_cast<std::size_t>(length), 0) == 0) return 0;
  return errno == ENOTSUP || errno == EOPNOTSUPP ? 0 : errno;
}

}  // namespace platform::posix
