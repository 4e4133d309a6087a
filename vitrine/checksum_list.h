// The checksum list md5sums.md5: an empty first line, then one line per listed entry that has a
// checksum, the entry's digest, one blank and its name as the folder search spells it, each ended
// by CR LF. The list is written like the page, beside the old one, and replaces it only at the end
// of a completed run.
#ifndef VITRINE_CHECKSUM_LIST_H_
#define VITRINE_CHECKSUM_LIST_H_

#include <memory>
#include <string_view>

#include "lib/descript/descript.h"
#include "lib/md5/md5.h"
#include "lib/platform/folder.h"
#include "vitrine/page_file.h"

inline constexpr std::string_view kChecksumListName = "md5sums.md5";

// True for the checksum list's own name, in any letter case.
bool IsChecksumList(std::string_view name);

class ChecksumList {
 public:
  // Starts the new list of `folder` with its empty first line and describes it in descript.ion.
  // Every failure is a bracketed note on the console line of the prologue and none stops the run
  // (a list that could not be started stays closed), except a descript.ion that could not be put
  // in place: that is given back, the list dropped, and the console line left open for the
  // caller's report.
  StoreFailure Start(const platform::Folder& folder);

  // True between a successful Start and End or Abandon: this run writes the list.
  bool IsOpen() const { return file_ != nullptr; }

  // Appends the line of one entry; lost without a message when the list is not open.
  void Add(const TMD5Digest& digest, std::string_view name);

  // Puts the complete list in place of the old one; on a failure the old list stays, and the
  // console says so. 0, or the errno of that failure.
  int End();

  // Drops the unfinished list; the old one stays.
  void Abandon();

 private:
  std::unique_ptr<PageFile> file_;
  // The blanks between digest and name on every line, chosen with the first line.
  std::string_view separator_;
};

#endif  // VITRINE_CHECKSUM_LIST_H_
