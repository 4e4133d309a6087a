// The descriptions of one folder read once, for the look-ups of a listing.
#ifndef LIB_DESCRIPT_INDEX_H_
#define LIB_DESCRIPT_INDEX_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/descript/store.h"
#include "lib/platform/folder.h"
#include "lib/text/encoding.h"

// The descriptions of one folder, read once: Find gives for every name what GetDescription would
// give for it at the time of Load (first matching line wins, the same name comparison and the same
// trimming), without reading the file again. For listing big folders.
class DescriptionIndex {
 public:
  // Reads the descript.ion that GetDescription(folder, path) reads: the one of the folder part of
  // `path` relative to `folder` ("pub/" or "pub/x.zip" for its subfolder pub, "" or any bare name
  // for `folder` itself). A file that is missing gives an empty index; one that cannot be opened
  // too, with the errno in *error (0 otherwise). A failure while reading an opened file gives an
  // empty index and is told in *failure (when given).
  static DescriptionIndex Load(const platform::Folder& folder, const std::string& path, int* error = nullptr,
                               StoreFailure* failure = nullptr);

  // The description of `file` (its folder part is ignored); empty when there is none. `exists`
  // tells whether the folder holds an entry of a name, for the lines that match `file` only by
  // case; without it, none is held.
  std::string Find(std::string_view file, const std::function<bool(std::string_view)>& exists = {}) const;
  // The one encoding of the file, as EncodingOf gives it (kAscii for none): each description is
  // text of it, whatever its own bytes would suggest.
  TextEncoding Encoding() const { return encoding_; }

 private:
  // A line that names a file and its further lines, by places in content_.
  struct Entry {
    std::uint32_t name_at;
    std::uint32_t name_length;
    std::uint32_t description_at;  // trimmed, to the line's end
    std::uint32_t description_size;
    std::uint32_t further_at;
    std::uint32_t further_size;
  };
  std::string_view NameOf(const Entry& entry) const;

  std::string content_;         // the whole file
  std::vector<Entry> entries_;  // sorted by name as UpperText folds it, then in file order
  TextEncoding encoding_ = TextEncoding::kAscii;
};

#endif  // LIB_DESCRIPT_INDEX_H_
