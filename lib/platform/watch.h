// Waiting for work: changes to the entries of watched folders (inotify), and the requests to stop
// (SIGTERM, SIGINT, SIGHUP). Nothing here wakes the process while nothing happens: no timer runs
// unless the caller asks for one. Implemented in watch_posix.cpp.
#ifndef LIB_PLATFORM_WATCH_H_
#define LIB_PLATFORM_WATCH_H_

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "lib/platform/descriptor.h"
#include "lib/platform/folder.h"
#include "lib/platform/thread.h"

namespace platform {

// The requests to stop the process: from construction on, SIGTERM, SIGINT and SIGHUP no longer end
// it; each sets Requested instead, and wakes FolderWatch::Wait. Made before any other thread is
// started, since the threads started later keep those signals blocked as well; one at a time.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool Requested() const { return requested_.load(); }
  // The flag itself, for work that looks at it between its steps.
  const std::atomic<bool>& Flag() const { return requested_; }
  // Readable once a stop is requested.
  int WakeDescriptor() const { return wake_.Get(); }
  // The signal that asked for the stop; 0 while none did.
  int Signal() const { return signal_.load(); }

 private:
  void Listen();
  std::atomic<bool> requested_{false};
  std::atomic<int> signal_{0};
  Descriptor wake_;     // eventfd, written once when a stop is requested
  Descriptor quit_;     // eventfd that ends the listener
  Descriptor signals_;  // signalfd of the three signals
  Thread listener_;
};

// One change the kernel reported in a watched folder.
struct FolderChange {
  int watch = -1;         // the folder's watch; -1 for an overflow
  std::string name;       // the entry that changed; empty for the folder itself
  bool folder = false;    // the entry is a folder
  bool gone = false;      // the watched folder was deleted, or its watch removed
  bool moved = false;     // the watched folder itself was renamed or moved; it is still watched
  bool overflow = false;  // the kernel dropped changes: every folder may have changed
};

// Watches of folders: an entry closed after writing, created, deleted, moved in or out, its
// attributes changed (permissions, times, extended attributes), and the folder itself deleted or
// moved. A watch follows its folder (the inode), not the path it was reached by.
class FolderWatch {
 public:
  // The limits of the kernel that a watch can reach, by the name sysctl knows them.
  static constexpr std::string_view kWatchLimit = "fs.inotify.max_user_watches";
  static constexpr std::string_view kInstanceLimit = "fs.inotify.max_user_instances";

  // 0 or the errno; EMFILE when the user has kInstanceLimit watchers already.
  int Open();
  bool IsOpen() const { return fd_.IsOpen(); }

  // Watches `folder`; the watch (0 or more, the same for the same folder), or -1 with *error
  // set: ENOSPC when kWatchLimit is reached.
  int Add(const Folder& folder, int* error);
  // Ends a watch; a watch of a folder that went has ended already.
  void Remove(int watch);

  enum class Woken { kChanges, kTimeout, kStopped };
  // Waits until changes come (appended to *changes, with every other that is there already),
  // `timeout_ms` pass (negative: never) or `stop` is requested. kStopped has precedence.
  Woken Wait(int timeout_ms, const StopSignals& stop, std::vector<FolderChange>* changes);

 private:
  void ReadChanges(std::vector<FolderChange>* changes);
  Descriptor fd_;
};

}  // namespace platform

#endif  // LIB_PLATFORM_WATCH_H_
