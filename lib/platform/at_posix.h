// Inside the POSIX platform layer only: names looked up relative to an open folder. Every
// operation on a name, the path-based ones included, comes down to a folder descriptor and one
// component; a path-based call starts at AT_FDCWD. Implemented in at_posix.cpp.
#ifndef LIB_PLATFORM_AT_POSIX_H_
#define LIB_PLATFORM_AT_POSIX_H_

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/platform/descriptor.h"
#include "lib/platform/file.h"

namespace platform::posix {

// One name of a folder: `fd` is the folder (`owned` when its folder part had to be opened, else
// the base it was split from), `name` the last component as given.
struct At {
  Descriptor owned;
  int fd = -1;
  std::string name;
};

// Splits `path` relative to the folder `base` (AT_FDCWD: the current one) into its folder,
// opened case-blind, and the last component; trailing "/" are not a component. 0 or the errno
// of opening the folder part.
int SplitAt(int base, std::string_view path, At* at);

// Opens the folder `path` relative to `base` (absolute paths as such; empty is `base` itself,
// opened anew), each component the exact name first, else the first that folds equal. 0 or the
// errno.
int OpenFolderAt(int base, std::string_view path, Descriptor* folder);

// The first entry of the folder `fd` whose name equals `name` under FoldChar; empty when none.
std::string FindFolded(int fd, std::string_view name);

// The entry `name` of the folder `fd` as spelled on disk: itself when present, else the first
// that folds equal, else `name` as given.
std::string ResolveLeaf(int fd, std::string_view name);

// ResolveName relative to the folder `base`.
std::string ResolvePathAt(int base, std::string_view path);

// Mostly a name is spelled as on disk, and the case-blind scan of the folder is needed only when
// the name as given is not there. So `attempt(const char* name)` (0 or an errno) runs on the
// exact name first and on the folded one only after ENOENT: one system call for the usual name.
template <typename Attempt>
int WithExactNameFirst(int fd, std::string_view name, Attempt attempt) {
  const std::string given(name);
  int error = attempt(given.c_str());
  if (error != ENOENT) return error;
  const std::string folded = FindFolded(fd, given);
  return folded.empty() || folded == given ? error : attempt(folded.c_str());
}

// stat(2) of `name` in the folder `fd`, links followed, exact name first; 0 or the errno.
int StatAt(int fd, std::string_view name, struct stat* st);

// A path the extended-attribute calls can take for `name` in the folder `fd`: through
// /proc/thread-self/fd, so no path above the folder is walked, and the descriptor is the calling
// thread's, which holds when the thread has a table of open files of its own.
std::string AttributePath(int fd, const std::string& name);

FileIdentity IdentityOf(const struct stat& st);

// The one way a file is opened for reading: `name` of the folder `fd`, exact name first; its
// identity at the open into *identity when given. Refuses what is not a regular file (EISDIR,
// EINVAL) without blocking.
File OpenReadAt(int fd, std::string_view name, FileIdentity* identity, int* error);

// Creates (or truncates) `name` of the folder `fd`, resolved case-blind; mode 0666 & ~umask.
File CreateAt(int fd, std::string_view name, int* error);

// The extended attribute that keeps the stored attribute bits, as text "0x" + hex digits.
inline constexpr const char* kStoredAttributeName = "user.DOSATTRIB";

// Gives the open file `fd` the stored bits `bits` (hidden, system, archive; the others are
// ignored), as the only value of its stored attribute. A file system without user extended
// attributes stores nothing, and that is no error: 0, or the errno of another failure.
int StoreBitsOn(int fd, std::uint8_t bits);

// True for the hidden name a replacement takes on its way in (replace.h), which a killed run may
// have left.
bool IsReplacementName(std::string_view name);
// Tells the replacements that this thread makes next in the folder `folder_fd` the hidden names of
// replacements that a read of all its names just found, so that they need not read it again.
void NoteHiddenNamesRead(int folder_fd, std::vector<std::string> names);

}  // namespace platform::posix

#endif  // LIB_PLATFORM_AT_POSIX_H_
