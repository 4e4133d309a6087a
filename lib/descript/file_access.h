// How the store reaches a descript.ion: where a file's description lives, reading the file
// whole, and the words for what failed; for the store's own files.
#ifndef LIB_DESCRIPT_FILE_ACCESS_H_
#define LIB_DESCRIPT_FILE_ACCESS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/descript/store.h"
#include "lib/platform/folder.h"

namespace descript_detail {

constexpr std::string_view kFileName = "descript.ion";

// Where the description of a file lives, split lexically and nowhere else: the folder part
// (with its "/", empty for a bare name), relative to the folder the caller holds, and the name
// the file has in it (empty when the path ends with "/").
struct Address {
  std::string_view folder;
  std::string_view name;
};

Address AddressOf(std::string_view file);

// "." and ".." name folders: no line of a folder's descript.ion describes them.
bool NamesAFile(std::string_view name);

// A folder that refuses to let a file of it be replaced or deleted (another user's file in a
// sticky folder, an immutable one) stores nothing, as one that cannot be written at all: a refusal,
// not a failure of the file.
bool Refused(int error);

StoreFailure Failure(std::string_view doing, std::string_view name, int error, std::uint32_t location);

// "NAME WHAT: the errno's text", the reason of a refusal.
std::string Reason(std::string_view name, std::string_view what, int error);

// The words for a file over the limit, which the errno's text would not tell.
std::string TooBig(std::string_view name);

// The whole content of the file `name` of `folder`, a symbolic link followed only when `follow`
// says so: 0, or the errno when it cannot be opened (ELOOP for a link not followed). A failure
// while reading the opened file leaves *content empty and is told in *failure. A name `resolved`
// already is opened as it is spelled.
int ReadContent(const platform::Folder& folder, const std::string& name, bool follow, std::string* content,
                StoreFailure* failure, bool resolved = false);

// The content of the descript.ion that holds the description of `file` of `base`, for reading
// only (a link is followed): 0, or the errno when its folder or the file cannot be opened.
int ReadDescriptionsOf(const platform::Folder& base, std::string_view file, std::string* content, StoreFailure* failure,
                       platform::Folder* opened = nullptr);

}  // namespace descript_detail

#endif  // LIB_DESCRIPT_FILE_ACCESS_H_
