// The POSIX implementation of ownership, permissions and file-system types.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "lib/platform/descriptor.h"
#include "lib/platform/ownership.h"

namespace platform {

int OwnershipOf(const Folder& folder, std::string_view name, Ownership* ownership) {
  struct stat st;
  if (fstatat(folder.Get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  ownership->owned_by_user = st.st_uid == geteuid();
  ownership->owned_by_root = st.st_uid == 0;
  ownership->permissions = st.st_mode & 07777;
  ownership->folder = S_ISDIR(st.st_mode);
  ownership->link = S_ISLNK(st.st_mode);
  return 0;
}

int SetPermissions(const Folder& folder, std::string_view name, unsigned permissions) {
  // fchmodat cannot refuse a link on every kernel; an open that does not follow one can.
  Descriptor fd(openat(folder.Get(), std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.IsOpen()) return errno;
  return fchmod(fd.Get(), static_cast<mode_t>(permissions & 07777)) == 0 ? 0 : errno;
}

int FileSystemType(const Folder& folder, std::uint64_t* type) {
  struct statfs st;
  if (fstatfs(folder.Get(), &st) != 0) return errno;
  *type = static_cast<std::uint64_t>(static_cast<unsigned long>(st.f_type)) & 0xffffffffu;
  return 0;
}

}  // namespace platform
