// The files a run of describe works on: those the masks of its command line match.
#ifndef DESCRIBE_MATCHES_H_
#define DESCRIBE_MATCHES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/platform/folder.h"

// One file to handle: its name as the file system spells it, and the path it is read and
// described under, relative to the run's folder, the mask's folder part in front. Both are
// views into the MatchList that gave them.
struct Match {
  std::string_view name;
  std::string_view path;
};

// The matches of a run, held compactly since a big folder gives one for every file: each path
// once, the paths one after the other in one buffer, a name as the end of its path.
class MatchList {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  Match operator[](std::size_t index) const;
  // Room for `count` more matches whose paths take `bytes` together.
  void Reserve(std::size_t count, std::size_t bytes);
  void Add(std::string_view folder_part, std::string_view name);

 private:
  struct Entry {
    std::uint64_t at;           // of the path in text_; it ends where the next one starts
    std::uint32_t folder_size;  // the folder part in front of the name
  };
  std::string text_;
  std::vector<Entry> entries_;
};

// The files of `folder` (or of its subfolder a mask names) that the masks match, mask by mask in
// the order given and within a mask in the file system's order; a file that several masks match
// comes once, where the first one matched it. Files of every kind, read-only, hidden and system
// ones included; never folders. Among several masks, one that matches nothing (and names no
// folder) is noted on standard error.
MatchList MatchingFiles(const platform::Folder& folder, const std::vector<std::string>& masks);

#endif  // DESCRIBE_MATCHES_H_
