// The running process: its standard descriptors, its program file and arguments, the environment,
// the system, the clock, the processors it may use, and the user's cache folder. Implemented in
// process_posix.cpp.
#ifndef LIB_PLATFORM_PROCESS_H_
#define LIB_PLATFORM_PROCESS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Opens each of the standard descriptors 0, 1 and 2 that is closed on /dev/null (0 for reading, 1
// and 2 for writing), so that no file the program opens later takes its number and receives what
// was meant for the console. Called first thing in main. False when /dev/null cannot be opened.
bool OpenClosedStandardDescriptors();

// The file-mode creation mask (umask) the process started with. Read once, from /proc/self/status,
// without setting the mask: setting it to read it is process-wide, and a thread that creates a
// file meanwhile would make it under the wrong mask. Called first thing in main, so that even where
// /proc cannot be read (then the mask is read by setting it back at once) no other thread runs yet;
// every later call gives the same value.
unsigned StartUpUmask();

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

// Flushes the console and ends the process with that exit code. Standard output is checked
// first: where a write to it failed, or closing it fails, the program's name and "write error:
// " with the reason go to standard error, and a code of 0 becomes 1 (a run that failed keeps
// its own code), so that output lost to a full disk is never taken for a success.
[[noreturn]] void Exit(int code);

// Waits that many milliseconds.
void Sleep(unsigned milliseconds);

struct LocalTime {
  int year = 1980;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 0;  // 0 Sunday .. 6 Saturday
};

// The local date and time now.
LocalTime Now();

// How far the local zone is ahead of UTC, in seconds, at the local time `local` (its weekday
// unused); 0 when the zone cannot tell. A time that daylight saving skips or repeats takes the
// offset the C library chooses for it.
int UtcOffsetAt(const LocalTime& local);

// The wall clock in nanoseconds since 1970 (UTC), the clock file times are taken from.
std::int64_t WallClockNanoseconds();

// How long after a file's last write the kernel may still hold pages of it that a shared memory
// mapping can change without moving the file's times, in nanoseconds: a mapped page is made
// writable at its first write and stays so until it is written back. The kernel's writeback
// interval, dirty_expire_centisecs plus dirty_writeback_centisecs (/proc/sys/vm), doubled for the
// lag of a busy disk. nullopt when there is no bound: periodic writeback is off
// (dirty_writeback_centisecs 0), or the values cannot be read.
std::optional<std::int64_t> MappedWriteWindowNanoseconds();

// The number of processors this process may run on (its affinity mask), at least 1.
unsigned UsableProcessors();

// Gives the calling thread a table of open descriptors of its own, a copy of the one it shared:
// what it opens and closes from then on no longer waits on the lock of the process's table, and
// the other threads do not see it. Descriptors open at the call stay open in the copy (their
// files stay open until the thread ends or closes them). 0 or the errno.
int UnshareDescriptorTable();

// The folder for the user's cache files: $XDG_CACHE_HOME when it is an absolute path, else
// $HOME/.cache; empty when neither is set.
std::string CacheHome();

// Creates a folder and its missing parents, new ones with mode 0700; an existing folder is
// success. 0 or the errno.
int MakeFolders(std::string_view path);

}  // namespace platform

#endif  // LIB_PLATFORM_PROCESS_H_
