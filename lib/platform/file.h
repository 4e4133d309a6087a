// Files opened for reading or writing, their identity, the words for a failure's errno, and the
// seam of the calls they make. Implemented in file_posix.cpp.
#ifndef LIB_PLATFORM_FILE_H_
#define LIB_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/platform/descriptor.h"

namespace platform {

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

// A file opened for reading or writing; closed by Close or the destructor. Errors are errno values.
class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(File&& other) noexcept = default;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Takes over an open descriptor.
  explicit File(Descriptor fd) : fd_(std::move(fd)) {}

  // Opens an existing file (resolved case-blind) for reading only. Never blocks: anything that is
  // not a regular file (a folder, a FIFO, a device) is refused with EISDIR or EINVAL.
  static File OpenRead(std::string_view path, int* error);

  // Creates a file anew, truncating an existing one (resolved case-blind). Mode 0666 & ~umask.
  static File Create(std::string_view path, int* error);

  // The standard output as a file (never closed by this object).
  static File StandardOutput();

  bool IsOpen() const { return fd_.IsOpen(); }
  bool IsStandardOutput() const { return fd_.IsOpen() && !owned_; }
  // The descriptor for system calls; ownership stays here.
  int Get() const { return fd_.Get(); }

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
  Descriptor fd_;
  bool owned_ = true;
};

// The identity of an open file; 0 or the errno.
int Identify(const File& file, FileIdentity* identity);

// The calls on open files that reading and replacing files come down to: the seam where a test
// puts the faults of a disk in (a file system without unnamed files, a full disk, a read error)
// and sees in which order the data and the names reach it. Each does what its system call does and
// returns what it returns: -1 with errno set on failure. This base does the real calls; a test
// double overrides the ones it wants to fail or watch and calls these for the rest.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // openat(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode): a new file without a name.
  virtual int OpenUnnamed(int folder_fd, unsigned mode);
  virtual long Read(int fd, void* buffer, std::size_t n);
  virtual long Write(int fd, const void* data, std::size_t n);
  // fdatasync(2): the file's data on disk.
  virtual int SyncData(int fd);
  // fsync(2) of a folder: its names on disk.
  virtual int SyncFolder(int folder_fd);
  // syncfs(2): everything written to the file system that holds `fd` on disk, names included.
  virtual int SyncFileSystem(int fd);
  // renameat(2) within one folder.
  virtual int Rename(int folder_fd, const char* from, const char* to);
};

// The file system File and ReplacementFile call: the real one, unless a test put another in place.
FileSystem& CurrentFileSystem();

// For tests: puts `file_system` in place for the whole process, the threads of a digest pool
// included, until it is called again; nullptr puts the real one back. The one before.
FileSystem* PutFileSystemInPlace(FileSystem* file_system);

// The reason for an errno in words, as a line telling a failure shows it. ELOOP, which this layer
// gives for a file it does not write through a link, reads "it is a symbolic link".
std::string ErrorText(int error);

}  // namespace platform

#endif  // LIB_PLATFORM_FILE_H_
