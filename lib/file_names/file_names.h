// Names of files: a path split into folder, name and extension, whether an entry is there, a
// file deleted whatever its attributes, and a path fitted to the progress line.
#ifndef LIB_FILE_NAMES_FILE_NAMES_H_
#define LIB_FILE_NAMES_FILE_NAMES_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/platform/folder.h"
#include "lib/text/text.h"

// Path splitting. "/" is the only separator ("\" and ":" are ordinary characters of a name); the
// folder part runs up to and including the last "/"; the extension is the part from the last "."
// after the folder part. Paths of any length.
std::string FileSplit(std::string_view path);      // name without folder and extension
std::string FileNameSplit(std::string_view path);  // name and extension
std::string DirSplit(std::string_view path);       // folder part of the full path, with its trailing "/"
// Kept for the behaviour, which names it beside the others; no program asks for an extension.
std::string ExtSplit(std::string_view path);  // extension, dot included, or empty

// Kept for the behaviour, which names them; the programs reach every file through its folder's
// handle (platform::Folder) instead.
// True when a directory entry of exactly that name is present (file or folder, any attributes),
// only looked up; always false when the name holds "?" or "*".
bool Exists(std::string_view name);
// The same for `name` of an open folder (a name that may have a folder part, relative to it).
bool Exists(const platform::Folder& folder, std::string_view name);
// Clears the attributes of the file `name` of `folder` and deletes it; every failure is ignored.
void Unlink(const platform::Folder& folder, std::string_view name);

// A text fitted to a width for the progress line: unchanged when it fits or the width is at most
// 7; otherwise its first three characters, ".." and a tail (see the rule in file_names.cpp).
Str255 PathFit(const Str255& text, std::uint8_t width);

#endif  // LIB_FILE_NAMES_FILE_NAMES_H_
