/*
 * Splits a path into folder and name, reads the descript.ion of that folder into one string, and
 * words the failures. ReadDescriptionsOf opens the folder AddressOf finds and passes it to
 * ReadContent, which opens, reads and closes the file. Trouble comes back in two ways, so a caller
 * must look at both the returned errno and *failure before using the content.
 */
#include "lib/descript/file_access.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace descript_detail {

// Without a slash, npos + 1 wraps to 0: "a.txt" gets an empty folder, "d/a.txt" gives "d/" and
// "a.txt". Both views point into `file`.
Address AddressOf(std::string_view file) {
  const std::size_t cut = file.rfind('/') + 1;
  return {file.substr(0, cut), file.substr(cut)};
}

bool NamesAFile(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

bool Refused(int error) { return error == EPERM || error == EACCES; }

StoreFailure Failure(std::string_view doing, std::string_view name, int error, std::uint32_t location) {
  return StoreFailure{error, location, std::string(doing), std::string(name)};
}

std::string Reason(std::string_view name, std::string_view what, int error) {
  std::string reason(name);
  reason += ' ';
  reason += what;
  reason += ": ";
  reason += platform::ErrorText(error);
  return reason;
}

std::string TooBig(std::string_view name) {
  return std::string(name) + " is larger than " + std::string(kDescriptionFileLimitText) + " and is not read";
}

int ReadContent(const platform::Folder& folder, const std::string& name, bool follow, std::string* content,
                StoreFailure* failure, bool resolved) {
  int error = 0;
  platform::File in = follow     ? folder.OpenRead(name, nullptr, &error)
                      : resolved ? folder.OpenReadNoFollowExactly(name, nullptr, &error)
                                 : folder.OpenReadNoFollow(name, nullptr, &error);
  content->clear();
  *failure = StoreFailure();
  if (!in.IsOpen()) return error;
  if (in.Size() > kDescriptionFileLimit) return EFBIG;
  // Room for the whole file at once: grown block by block, a big file would be copied on the way
  // and for a moment held twice. A file that grows meanwhile is still read whole, up to the limit.
  content->reserve(static_cast<std::size_t>(std::max(in.Size(), 0LL)) + kDescriptionBufferSize);
  for (;;) {
    std::size_t have = content->size();
    // Size() was only a first look, so what really arrived is checked too; exactly the limit still
    // passes. A new string gives the memory back, which clear() need not do.
    if (have > static_cast<std::size_t>(kDescriptionFileLimit)) {
      *content = std::string();
      return EFBIG;
    }
    content->resize(have + kDescriptionBufferSize);
    long got = in.Read(content->data() + have, kDescriptionBufferSize, &error);
    if (got < 0) {
      content->clear();
      *failure = Failure("read", name, error, kRunErrorDescriptRead);
      return 0;
    }
    // A short read only trims the buffer; the loop ends at 0 bytes.
    content->resize(have + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  error = in.Close();
  if (error != 0) {
    content->clear();
    *failure = Failure("read", name, error, kRunErrorDescriptClose);
  }
  return 0;
}

int ReadDescriptionsOf(const platform::Folder& base, std::string_view file, std::string* content, StoreFailure* failure,
                       platform::Folder* opened) {
  content->clear();
  *failure = StoreFailure();
  int error = 0;
  platform::Folder folder = base.OpenFolder(AddressOf(file).folder, &error);
  if (!folder.IsOpen()) return error;
  error = ReadContent(folder, std::string(kFileName), true, content, failure);
  // Handed over even when the file could not be read; *opened stays untouched when the folder did
  // not open.
  if (opened != nullptr) *opened = std::move(folder);
  return error;
}

}  // namespace descript_detail
