// Names and paths: the case folding names compare under, the current folder, lexical full paths
// and the case-blind spelling of a path. Implemented in paths_posix.cpp.
#ifndef LIB_PLATFORM_PATHS_H_
#define LIB_PLATFORM_PATHS_H_

#include <string>
#include <string_view>

namespace platform {

// The byte folding under which names compare without regard to case: a-z to A-Z and the console
// umlauts 0x81, 0x84, 0x94 to 0x9A, 0x8E, 0x99. UpperChar of the text library is this folding.
char FoldChar(char c);

// True when a and b are equal byte for byte after FoldChar.
bool SameNameFolded(std::string_view a, std::string_view b);

// The current folder, without a trailing "/" (except for the root "/"); empty when it cannot be
// had (it was deleted, or a parent cannot be read).
std::string CurrentFolder();

// `path` expanded against the current folder, lexically: "." and ".." folded, repeated "/"
// merged, no symbolic link resolved. A trailing "/" of the input is kept. When the current folder
// cannot be had, a relative path stays relative (folded all the same).
std::string FullPath(std::string_view path);

// The name an existing entry is spelled with on disk: `path` itself when it exists as given;
// otherwise, component by component, the first entry of each folder whose name equals it under
// FoldChar. When some component has no such entry, the rest is kept as given (so creating a new
// file under the result creates it with the caller's spelling, in the folder's disk spelling).
std::string ResolveName(std::string_view path);

}  // namespace platform

#endif  // LIB_PLATFORM_PATHS_H_
