// For tests only: a file system that puts the faults of a disk where a test wants them and keeps
// the order in which the data and the names of a replacement reached it. Header only.
#ifndef LIB_PLATFORM_FAULTY_FILE_SYSTEM_H_
#define LIB_PLATFORM_FAULTY_FILE_SYSTEM_H_

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "lib/platform/file.h"

namespace platform::testing {

// In place of the real file system from construction to destruction, for the whole process.
// Calls it does not fail go to the real one.
class FaultyFileSystem : public FileSystem {
 public:
  FaultyFileSystem() : previous_(PutFileSystemInPlace(this)) {}
  ~FaultyFileSystem() override { PutFileSystemInPlace(previous_); }
  FaultyFileSystem(const FaultyFileSystem&) = delete;
  FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

  // Unnamed files are refused as a file system without them refuses them (EOPNOTSUPP).
  void RefuseUnnamedFiles() { refuse_unnamed_ = true; }
  // The n-th read (or write) from now on (1: the next one) fails with `error` and moves nothing,
  // once. An n of 0 takes back a failure not yet reached.
  void FailRead(unsigned n, int error) { reads_.Arm(n, error); }
  void FailWrite(unsigned n, int error) { writes_.Arm(n, error); }

  // The writes, data syncs, renames and folder syncs so far, in order: "write", "sync",
  // "rename to NAME", "sync folder", "sync file system".
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

  int OpenUnnamed(int folder_fd, unsigned mode) override {
    if (refuse_unnamed_) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return FileSystem::OpenUnnamed(folder_fd, mode);
  }
  long Read(int fd, void* buffer, std::size_t n) override {
    if (reads_.Strikes()) return -1;
    return FileSystem::Read(fd, buffer, n);
  }
  long Write(int fd, const void* data, std::size_t n) override {
    Record("write");
    if (writes_.Strikes()) return -1;
    return FileSystem::Write(fd, data, n);
  }
  int SyncData(int fd) override {
    Record("sync");
    return FileSystem::SyncData(fd);
  }
  int SyncFolder(int folder_fd) override {
    Record("sync folder");
    return FileSystem::SyncFolder(folder_fd);
  }
  int SyncFileSystem(int fd) override {
    Record("sync file system");
    return FileSystem::SyncFileSystem(fd);
  }
  int Rename(int folder_fd, const char* from, const char* to) override {
    Record(std::string("rename to ") + to);
    return FileSystem::Rename(folder_fd, from, to);
  }

 private:
  // One failure to come: the calls still to go until it, 0 when none is armed. Safe across the
  // threads of a digest pool.
  class Failure {
   public:
    void Arm(unsigned n, int error) {
      error_ = error;
      calls_until_ = n;
    }
    // True, with errno set, for the call the failure was armed for.
    bool Strikes() {
      unsigned left = calls_until_.load();
      while (left != 0 && !calls_until_.compare_exchange_weak(left, left - 1)) {
      }
      if (left != 1) return false;
      errno = error_;
      return true;
    }

   private:
    std::atomic<unsigned> calls_until_{0};
    std::atomic<int> error_{0};
  };

  void Record(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }

  FileSystem* previous_;
  std::atomic<bool> refuse_unnamed_{false};
  Failure reads_;
  Failure writes_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace platform::testing

#endif  // LIB_PLATFORM_FAULTY_FILE_SYSTEM_H_
