// Who owns a file and who else may change it, and what kind of file system holds a folder: what a
// caller needs before it trusts data it finds on disk. Implemented in ownership_posix.cpp.
#ifndef LIB_PLATFORM_OWNERSHIP_H_
#define LIB_PLATFORM_OWNERSHIP_H_

#include <cstdint>
#include <string_view>

#include "lib/platform/folder.h"

namespace platform {

struct Ownership {
  bool owned_by_user = false;  // its owner is the user this process runs as
  bool owned_by_root = false;  // its owner is the superuser
  unsigned permissions = 0;    // the permission bits, 0 to 07777
  bool folder = false;
  bool link = false;  // a symbolic link, not followed
};

// The ownership of `name` of `folder`, exactly that name ("." for the folder itself); a symbolic
// link is not followed. 0 or the errno.
int OwnershipOf(const Folder& folder, std::string_view name, Ownership* ownership);

// Sets the permission bits of `name` of `folder` (exactly that name, "." for the folder itself),
// whatever the process's umask; a symbolic link is refused with ELOOP. 0 or the errno.
int SetPermissions(const Folder& folder, std::string_view name, unsigned permissions);

// The type of the file system that holds `folder`, as statfs(2) gives it in f_type. 0 or the errno.
int FileSystemType(const Folder& folder, std::uint64_t* type);

}  // namespace platform

#endif  // LIB_PLATFORM_OWNERSHIP_H_
