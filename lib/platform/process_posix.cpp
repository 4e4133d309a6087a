// The POSIX implementation of the process, the environment, the clock, processors, the cache
// folder and making folders.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "lib/platform/console.h"
#include "lib/platform/file.h"
#include "lib/platform/paths.h"
#include "lib/platform/process.h"

// The environment block that GetEnv walks; POSIX leaves this declaration to the program.
extern char** environ;

namespace platform {

bool OpenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // Only EBADF means that the number is closed. A descriptor that is open, or one that fails in
    // another way, is left as it is.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so this one is the lowest free number.
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    // If the number differs after all, dup2 puts /dev/null on the wanted one and the extra
    // descriptor is closed.
    if (opened != fd) {
      int moved = dup2(opened, fd);
      close(opened);
      if (moved != fd) return false;
    }
  }
  return true;
}

namespace {

unsigned ReadUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    unsigned mask = 0;
    if (std::sscanf(line.c_str(), "Umask: %o", &mask) == 1) return mask & 0777;
  }
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<unsigned>(mask) & 0777;
}

}  // namespace

unsigned StartUpUmask() {
  static const unsigned mask = ReadUmask();
  return mask;
}

std::string ProgramPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return std::string();
  // readlink writes no terminator, so the string is built from the returned length. On failure the
  // path is empty.
  return std::string(path, static_cast<std::size_t>(n));
}

std::vector<std::string> ProgramArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t pos = 0;
  bool first = true;
  // Each argument ends with a zero byte, and empty ones count. For "prog\0a\0\0" the first round
  // skips "prog", the second adds "a" and the third adds an empty argument.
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
    // The name ends at the first "=", so a value may itself contain that character.
    if (SameNameFolded(entry.substr(0, eq), name)) return std::string(entry.substr(eq + 1));
  }
  return std::nullopt;
}

bool OsVersion(int* major, int* minor) {
  struct utsname u;
  if (uname(&u) != 0) return false;
  // A release such as "6.8.0-generic" gives 6 and 8; scanning stops at the second dot. Both
  // numbers must be found for success.
  return std::sscanf(u.release, "%d.%d", major, minor) == 2;
}

void Exit(int code) {
  ConsoleFlush();
  int error = StandardOutputError();
  // A file system may tell a failed write only at the close (NFS, a quota); a standard output
  // that was closed from the start is on /dev/null.
  if (close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR && error == 0) error = errno;
  if (error != 0) {
    const std::string path = ProgramPath();
    ErrorWriteLine(path.substr(path.rfind('/') + 1) + ": write error: " + ErrorText(error));
    if (code == 0) code = 1;
  }
  std::exit(code);
}

void Sleep(unsigned milliseconds) {
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // When a signal interrupts the wait, nanosleep stores the time left in `ts`, so the next round
  // waits only for the rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

LocalTime Now() {
  time_t t = time(nullptr);
  struct tm local;
  LocalTime result;
  // If the conversion fails, the caller gets the defaults of LocalTime, the first day of 1980.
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

int UtcOffsetAt(const LocalTime& local) {
  struct tm t = {};
  t.tm_year = local.year - 1900;
  t.tm_mon = local.month - 1;
  t.tm_mday = local.day;
  t.tm_hour = local.hour;
  t.tm_min = local.minute;
  t.tm_sec = local.second;
  // Makes mktime decide whether daylight saving applies at that date; it then fills in tm_gmtoff,
  // which is positive east of UTC.
  t.tm_isdst = -1;
  if (mktime(&t) == static_cast<time_t>(-1)) return 0;
  return static_cast<int>(t.tm_gmtoff);
}

std::int64_t WallClockNanoseconds() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // Widened before the multiplication so that the product is computed in 64 bits.
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

namespace {

// A number file of /proc/sys; -1 when it cannot be read.
long long SystemSetting(const char* path) {
  std::ifstream in(path);
  long long value = -1;
  if (!(in >> value) || value < 0) return -1;
  return value;
}

}  // namespace

std::optional<std::int64_t> MappedWriteWindowNanoseconds() {
  const long long expire = SystemSetting("/proc/sys/vm/dirty_expire_centisecs");
  const long long writeback = SystemSetting("/proc/sys/vm/dirty_writeback_centisecs");
  if (expire < 0 || writeback <= 0) return std::nullopt;
  // Values beyond a year are as good as none.
  constexpr long long kYearCentiseconds = 100LL * 3600 * 24 * 366;
  if (expire > kYearCentiseconds || writeback > kYearCentiseconds) return std::nullopt;
  return static_cast<std::int64_t>(2 * (expire + writeback)) * 10'000'000;
}

unsigned UsableProcessors() {
  // The affinity mask, not the machine's count: a run confined to two processors (taskset, a
  // container's cpuset) gains nothing from more threads than that.
  cpu_set_t set;
  // The 0 stands for the calling thread. The call can fail when the kernel's mask is larger than
  // cpu_set_t; the count of online processors is used then.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

int UnshareDescriptorTable() {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer keeps one table of descriptors for the whole process: a number that two
  // tables each hand out looks to it like one descriptor closed by one thread and read by
  // another. Under it the workers keep the shared table, which is slower and not wrong, and a
  // real race on a descriptor still shows.
  return ENOSYS;
#else
  return unshare(CLONE_FILES) == 0 ? 0 : errno;
#endif
}

std::string CacheHome() {
  // The cache-folder convention ignores a relative $XDG_CACHE_HOME.
  std::optional<std::string> xdg = GetEnv("XDG_CACHE_HOME");
  // The test for an empty value must come before front(), which needs at least one character.
  if (xdg && !xdg->empty() && xdg->front() == '/') return *xdg;
  std::optional<std::string> home = GetEnv("HOME");
  if (home && !home->empty()) return *home + "/.cache";
  return std::string();
}

int MakeFolders(std::string_view path) {
  std::string partial;
  std::size_t pos = 0;
  while (pos < path.size()) {
    // Searching from pos + 1 steps over the slash the last round stopped at. "/a//b" gives "/a",
    // then "/a/", which is skipped, then "/a//b".
    std::size_t slash = path.find('/', pos + 1);
    if (slash == std::string_view::npos) slash = path.size();
    partial = std::string(path.substr(0, slash));
    pos = slash;
    if (partial == "/" || partial.back() == '/') continue;
    // EEXIST is also reported when a file has that name, so it is passed over here and settled by
    // the stat below.
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat st;
  // stat follows links, so a link to a folder counts as one. An empty path skips the loop and
  // fails here with ENOENT.
  if (stat(std::string(path).c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace platform
