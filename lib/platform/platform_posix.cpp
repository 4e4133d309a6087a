// The POSIX implementation of the platform layer: names, attributes, folder search, files,
// process and clock.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "lib/platform/platform.h"

extern char** environ;

namespace platform {

// ---- Names and paths -------------------------------------------------------------------------

char FoldChar(char c) {
  auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 'a' + 'A');
  switch (b) {
    case 0x81: return static_cast<char>(0x9A);
    case 0x84: return static_cast<char>(0x8E);
    case 0x94: return static_cast<char>(0x99);
    default: return c;
  }
}

bool SameNameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

std::string CurrentFolder() {
  std::string buffer(4096, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

std::string FullPath(std::string_view path) {
  std::string joined;
  if (path.empty() || path.front() != '/') {
    joined = CurrentFolder();
    joined += '/';
  }
  joined += path;
  bool trailing_slash = !path.empty() && path.back() == '/';

  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (std::string_view part : parts) {
    result += '/';
    result += part;
  }
  if (result.empty()) return "/";
  if (trailing_slash) result += '/';
  return result;
}

namespace {

bool LstatOk(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The first entry of `folder` whose name equals `name` under FoldChar, or empty.
std::string FindFolded(const std::string& folder, std::string_view name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return std::string();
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

}  // namespace

std::string ResolveName(std::string_view path) {
  std::string given(path);
  if (given.empty() || LstatOk(given)) return given;

  // Walk the components; the folder part built so far is spelled as on disk.
  std::string result;
  std::size_t pos = 0;
  if (given.front() == '/') {
    result = "/";
    pos = 1;
  }
  while (pos <= given.size()) {
    std::size_t slash = given.find('/', pos);
    bool last = slash == std::string::npos;
    std::string_view part = std::string_view(given).substr(pos, last ? std::string::npos : slash - pos);
    if (part.empty() || part == "." || part == "..") {
      result += part;
    } else {
      std::string candidate = result + std::string(part);
      if (!LstatOk(candidate)) {
        std::string folded = FindFolded(result, part);
        if (folded.empty()) {
          // No such entry: the rest stays as given.
          result += given.substr(pos);
          return result;
        }
        candidate = result + folded;
      }
      result = candidate;
    }
    if (last) break;
    result += '/';
    pos = slash + 1;
  }
  return result;
}

namespace {

// Mostly a name is spelled as on disk, and the case-blind walk, which looks at every folder of
// the path, is needed only when the name as given is not there. So `attempt` (0 or an errno)
// runs on the exact name first and on the resolved one only after ENOENT: one system call for
// the usual name instead of a look before it.
template <typename Attempt>
int WithExactNameFirst(std::string_view path, Attempt attempt) {
  const std::string given(path);
  int error = attempt(given);
  if (error != ENOENT) return error;
  const std::string resolved = ResolveName(given);
  return resolved == given ? error : attempt(resolved);
}

}  // namespace

// ---- Entries and attributes -------------------------------------------------------------------

namespace {

constexpr const char* kDosAttributeName = "user.DOSATTRIB";
constexpr std::uint8_t kStoredBits = kAttrHidden | kAttrSystem | kAttrArchive;

// The stored value: text "0x" + hex digits, as other file servers write it; nullopt when there
// is none or it cannot be read (then *error, when given, is the errno or 0).
std::optional<unsigned long> StoredValue(const std::string& path, int* error = nullptr) {
  char value[64];
  ssize_t n = getxattr(path.c_str(), kDosAttributeName, value, sizeof(value) - 1);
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
std::uint8_t ReadStoredBits(const std::string& path, int* error = nullptr) {
  return static_cast<std::uint8_t>(StoredValue(path, error).value_or(0) & kStoredBits);
}

// The stored value keeps the bits this system does not know (above the attribute byte, or those
// of other tools) and replaces only hidden, system and archive.
void WriteStoredBits(const std::string& path, std::uint8_t bits) {
  std::optional<unsigned long> old = StoredValue(path);
  unsigned long now = (old.value_or(0) & ~static_cast<unsigned long>(kStoredBits)) | (bits & kStoredBits);
  if (now == old.value_or(0) && (old || now == 0)) return;
  char value[64];
  int len = std::snprintf(value, sizeof(value), "0x%lx", now);
  // A file system without user extended attributes stores nothing; that is not an error here.
  setxattr(path.c_str(), kDosAttributeName, value, static_cast<std::size_t>(len), 0);
}

std::string BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The bits the file system itself keeps: folder, read-only, and hidden for a name with a dot.
std::uint8_t OwnBits(const std::string& name, const struct stat& st) {
  std::uint8_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= kAttrFolder;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= kAttrHidden;
  return attributes;
}

std::uint8_t AttributesOf(const std::string& path, const std::string& name, const struct stat& st) {
  return ReadStoredBits(path) | OwnBits(name, st);
}

PackedDateTime PackTime(time_t t) {
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return (1u << 21) | (1u << 16);
  int year = local.tm_year + 1900;
  if (year < 1980) return (1u << 21) | (1u << 16);  // 01.01.1980 00:00:00
  if (year > 2107) {
    return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  }
  return (static_cast<PackedDateTime>(year - 1980) << 25) |
         (static_cast<PackedDateTime>(local.tm_mon + 1) << 21) |
         (static_cast<PackedDateTime>(local.tm_mday) << 16) |
         (static_cast<PackedDateTime>(local.tm_hour) << 11) |
         (static_cast<PackedDateTime>(local.tm_min) << 5) |
         static_cast<PackedDateTime>(local.tm_sec / 2);
}

}  // namespace

bool EntryExists(std::string_view path) { return LstatOk(ResolveName(path)); }

namespace {

// 0 or the errno of stat(2) of `path` (links followed, exact name first) into *st.
int StatOf(std::string_view path, struct stat* st) {
  return WithExactNameFirst(path, [st](const std::string& name) { return stat(name.c_str(), st) == 0 ? 0 : errno; });
}

}  // namespace

bool IsRegularFile(std::string_view path) {
  struct stat st;
  return StatOf(path, &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::uint8_t> GetAttributes(std::string_view path) {
  std::string resolved = ResolveName(path);
  struct stat st;
  if (stat(resolved.c_str(), &st) != 0 && lstat(resolved.c_str(), &st) != 0) return std::nullopt;
  return AttributesOf(resolved, BaseName(resolved), st);
}

bool SetAttributes(std::string_view path, std::uint8_t attributes) {
  std::string resolved = ResolveName(path);
  struct stat st;
  if (stat(resolved.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode_t wanted = (attributes & kAttrReadOnly) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  if (wanted != mode && chmod(resolved.c_str(), wanted) != 0) return false;
  WriteStoredBits(resolved, attributes);
  return true;
}

bool SameFile(std::string_view a, std::string_view b) {
  struct stat sa;
  struct stat sb;
  return StatOf(a, &sa) == 0 && StatOf(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int RemoveFile(std::string_view path) {
  return unlink(ResolveName(path).c_str()) == 0 ? 0 : errno;
}

int RenameFile(std::string_view from, std::string_view to) {
  return rename(ResolveName(from).c_str(), ResolveName(to).c_str()) == 0 ? 0 : errno;
}

// ---- Folder search ----------------------------------------------------------------------------

bool MaskMatches(std::string_view mask, std::string_view name) {
  if (mask == "*.*") return true;
  // Iterative wildcard match with one backtrack point for the last "*".
  std::size_t m = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      mark = n;
    } else if (m < mask.size() && (mask[m] == '?' || FoldChar(mask[m]) == FoldChar(name[n]))) {
      ++m;
      ++n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

FolderSearch::FolderSearch(std::string_view pattern, std::uint8_t attribute_set)
    : dir_(nullptr), attribute_set_(attribute_set) {
  std::size_t slash = pattern.rfind('/');
  if (slash == std::string_view::npos) {
    folder_ = "";
    mask_ = std::string(pattern);
  } else {
    folder_ = ResolveName(pattern.substr(0, slash + 1));
    if (folder_.empty() || folder_.back() != '/') folder_ += '/';
    mask_ = std::string(pattern.substr(slash + 1));
  }
  dir_ = opendir(folder_.empty() ? "." : folder_.c_str());
}

FolderSearch::~FolderSearch() {
  if (dir_ != nullptr) closedir(static_cast<DIR*>(dir_));
}

bool FolderSearch::Next(FolderEntry& entry) {
  if (dir_ == nullptr) return false;
  constexpr std::uint8_t kFiltered = kAttrHidden | kAttrSystem | kAttrVolumeLabel | kAttrFolder;
  DIR* dir = static_cast<DIR*>(dir_);
  while (dirent* found = readdir(dir)) {
    // The folder says what a name is; sockets, FIFOs and devices need no look at all.
    const unsigned char type = found->d_type;
    if (type != DT_REG && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) continue;
    if (!MaskMatches(mask_, found->d_name)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), found->d_name, &st, 0) != 0) continue;  // dangling link
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    std::string name = found->d_name;
    std::uint8_t attributes = OwnBits(name, st);
    if ((attributes & kFiltered & ~attribute_set_) != 0) continue;
    // The stored bits are asked for only where they can be: not on a file system that said once
    // that it keeps no user attributes (a link may lead to another one, so the answer goes by
    // device), and not for an entry the bits the folder gives have ruled out already. Elsewhere
    // every entry is asked, although few carry the attribute and the question costs about as much
    // as the fstatat: no stat or statx field tells a file that has extended attributes from one
    // that has none, and times cannot tell either, since copying tools set the attribute as they
    // create the file. An entry whose attribute went unread would lose its archive marker, or be
    // listed although it is hidden.
    const auto device = static_cast<std::uint64_t>(st.st_dev);
    if (std::find(devices_without_attributes_.begin(), devices_without_attributes_.end(), device) ==
        devices_without_attributes_.end()) {
      int error = 0;
      attributes |= ReadStoredBits(folder_ + name, &error);
      if (error == ENOTSUP) devices_without_attributes_.push_back(device);
    }
    if ((attributes & kFiltered & ~attribute_set_) != 0) continue;
    entry.name = std::move(name);
    entry.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    entry.attributes = attributes;
    entry.time = PackTime(st.st_mtime);
    return true;
  }
  return false;
}

// ---- Files ------------------------------------------------------------------------------------

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_), owned_(other.owned_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    owned_ = other.owned_;
    other.fd_ = -1;
  }
  return *this;
}

File File::OpenRead(std::string_view path, int* error) {
  File file;
  int e = WithExactNameFirst(path, [&file](const std::string& name) {
    int open_error = 0;
    file = OpenReadAt(AT_FDCWD, name.c_str(), nullptr, &open_error);
    return open_error;
  });
  if (error) *error = e;
  return file;
}

File File::Create(std::string_view path, int* error) {
  int fd = open(ResolveName(path).c_str(), O_WRONLY | O_CLOEXEC | O_CREAT | O_TRUNC, 0666);
  if (error) *error = fd < 0 ? errno : 0;
  return fd < 0 ? File() : File(fd, true);
}

File File::StandardOutput() { return File(STDOUT_FILENO, false); }

namespace {

// The reads still to go until the failure a test asked for; 0 when none is asked for.
std::atomic<unsigned> reads_until_failure{0};
std::atomic<int> read_failure{0};

}  // namespace

void FailReadForTest(unsigned n, int error) {
  read_failure = error;
  reads_until_failure = n;
}

long File::Read(void* buffer, std::size_t n, int* error) {
  if (reads_until_failure.load(std::memory_order_relaxed) != 0 && --reads_until_failure == 0) {
    if (error) *error = read_failure;
    return -1;
  }
  for (;;) {
    ssize_t got = read(fd_, buffer, n);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    if (error) *error = errno;
    return -1;
  }
}

int File::Write(const void* data, std::size_t n) {
  if (IsStandardOutput()) ConsoleFlush();  // what the console wrote before comes first
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t put = write(fd_, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return 0;
}

int File::Sync() {
  if (fd_ < 0) return EBADF;
  return fdatasync(fd_) == 0 || errno == EINVAL ? 0 : errno;
}

long long File::Size() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

int File::Close() {
  if (fd_ < 0) return 0;
  int fd = fd_;
  fd_ = -1;
  if (!owned_) return 0;
  return close(fd) == 0 ? 0 : errno;
}

// ---- LineReader -------------------------------------------------------------------------------

LineReader::LineReader(File& file, std::size_t buffer_size)
    : file_(file), buffer_(buffer_size < 2 ? 2 : buffer_size, '\0') {}

bool LineReader::Fill(int* error) {
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (eof_ || end_ == buffer_.size()) return true;
  long got = file_.Read(buffer_.data() + end_, buffer_.size() - end_, error);
  if (got < 0) return false;
  if (got == 0) eof_ = true;
  end_ += static_cast<std::size_t>(got);
  return true;
}

LineReader::Result LineReader::ReadLine(char* out, std::size_t capacity, std::size_t* length,
                                        int* error) {
  std::size_t stored = 0;
  std::size_t total = 0;  // the whole line's length, also beyond capacity
  char last = '\0';
  for (;;) {
    if (start_ == end_) {
      if (!Fill(error)) return Result::kError;
      if (start_ == end_) {
        if (total == 0) return Result::kEnd;
        break;  // the last line needs no line end
      }
    }
    const char* begin = buffer_.data() + start_;
    const char* lf = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
    std::size_t chunk = lf ? static_cast<std::size_t>(lf - begin) : end_ - start_;
    std::size_t take = std::min(chunk, capacity - std::min(capacity, stored));
    std::memcpy(out + stored, begin, take);
    stored += take;
    if (chunk > 0) last = begin[chunk - 1];
    total += chunk;
    if (lf) {
      start_ += chunk + 1;
      break;
    }
    start_ = end_;
  }
  // A CR before the line end belongs to the line end; it was stored only when the whole line fit.
  *length = stored;
  if (last == '\r' && total == stored) --*length;
  return Result::kLine;
}

// ---- Process ------------------------------------------------------------------------------------

std::string ProgramPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return std::string();
  return std::string(path, static_cast<std::size_t>(n));
}

std::vector<std::string> ProgramArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t pos = 0;
  bool first = true;
  while (pos < all.size()) {
    std::size_t zero = all.find('\0', pos);
    if (zero == std::string::npos) zero = all.size();
    if (!first) args.emplace_back(all, pos, zero - pos);
    first = false;
    pos = zero + 1;
  }
  return args;
}

std::optional<std::string> GetEnv(std::string_view name) {
  std::string exact(name);
  if (const char* value = getenv(exact.c_str())) return std::string(value);
  for (char** env = environ; env != nullptr && *env != nullptr; ++env) {
    std::string_view entry = *env;
    std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    if (SameNameFolded(entry.substr(0, eq), name)) return std::string(entry.substr(eq + 1));
  }
  return std::nullopt;
}

bool OsVersion(int* major, int* minor) {
  struct utsname u;
  if (uname(&u) != 0) return false;
  return std::sscanf(u.release, "%d.%d", major, minor) == 2;
}

void Sleep(unsigned milliseconds) {
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// ---- Clock --------------------------------------------------------------------------------------

LocalTime Now() {
  time_t t = time(nullptr);
  struct tm local;
  LocalTime result;
  if (localtime_r(&t, &local) == nullptr) return result;
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  result.second = local.tm_sec;
  result.weekday = local.tm_wday;
  return result;
}

}  // namespace platform
