// The check of published folders (-Check): every file that a folder's checksum lists name is read
// whole and its digest compared with the listed one; nothing is written into the folders.
//
// A file whose content no longer matches is told apart by the digest cache's record of it: when
// the file still has the identity (device, inode, size, last write and status change) that the
// cache recorded with a digest other than the one it has now, its bytes changed without any
// writer: CORRUPT. Every other mismatch is CHANGED, a list made by another program (no record)
// and a cache that is not trusted included, since corruption cannot be told without a recorded
// identity.
#ifndef VITRINE_FOLDER_CHECK_H_
#define VITRINE_FOLDER_CHECK_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/digests/algorithms.h"
#include "lib/digests/cache.h"
#include "lib/digests/checked_read.h"
#include "lib/platform/folder.h"
#include "vitrine/run/settings.h"

enum class CheckOutcome : std::uint8_t {
  kOK,          // the content is the listed one
  kChanged,     // the content differs and the file was written since
  kCorrupt,     // the content differs under the identity recorded with its digest
  kMissing,     // listed, not there
  kNew,         // there and listed on the page, in no list
  kUnreadable,  // the read failed (or the list could not be read)
  kMalformed,   // a line of a list that is not a checksum line
};
inline constexpr std::size_t kCheckOutcomeCount = 7;

// "OK", "CHANGED", "CORRUPT", "MISSING", "NEW", "UNREADABLE", "MALFORMED".
std::string_view OutcomeWord(CheckOutcome outcome);

// The outcome of one file in one algorithm, or of one line or list.
struct CheckResult {
  CheckOutcome outcome = CheckOutcome::kOK;
  std::string path;                          // from the top folder; a list's for kMalformed
  std::optional<DigestAlgorithm> algorithm;  // none for kNew, kMalformed and a list unread
  Digest listed;                             // size 0: none
  Digest actual;                             // size 0: none (not read to its end)
  std::optional<std::uint64_t> size;         // the file's, where it was there
  std::size_t line = 0;                      // the list's line for kMalformed
  std::string reason;                        // why, in words: unreadable, or changed while read
};

// The folders of one check: each planned (its lists read, the files they name looked at), then
// verified in the same order, so that a progress line knows the whole from the start.
class FolderCheck {
 public:
  // `threads` read at once; `cached`: the digest cache may tell CORRUPT from CHANGED. With
  // `check_every_days` above 0 the check is a rolling scrub: of the files whose last
  // verification (verified_store.h) is that old or that the store does not vouch for, oldest
  // first, it reads about 1/check_every_days of the bytes of all, so that nightly checks read
  // everything once in that many days; a folder whose store is not trusted is read whole.
  // `now_ns` is the wall clock at the check's start, the moment it records.
  FolderCheck(unsigned threads, bool cached, std::int32_t check_every_days = 0, std::int64_t now_ns = 0);
  ~FolderCheck();
  FolderCheck(const FolderCheck&) = delete;
  FolderCheck& operator=(const FolderCheck&) = delete;

  // Reads the lists of the open `folder`, shown as `path` ("" for the top, else ending in "/"),
  // and looks at each file they name; the folder's files that its page lists (by `exclusions`)
  // and no list names are NEW, in a folder that holds a list. Nothing is read but the lists.
  void Plan(const platform::Folder& folder, std::string path, const Exclusions& exclusions);

  // A folder of a tree to plan: its path from the top and its exclusions (which outlive the
  // planning).
  struct FolderToPlan {
    std::string path;
    const Exclusions* exclusions;
  };
  // Plans each of `folders`, reached from `top` by its path, in that order, on the threads of
  // the check: a big tree's lists and files are looked at on every core. A folder that cannot
  // be opened is UNREADABLE.
  void Plan(const platform::Folder& top, const std::vector<FolderToPlan>& folders);

  std::size_t FolderCount() const { return folders_.size(); }
  // The files to read of every folder planned, and their bytes.
  std::uint64_t FilesToRead() const { return files_to_read_; }
  std::uint64_t BytesToRead() const { return bytes_to_read_; }
  // The files a rolling scrub leaves for a later check.
  std::uint64_t FilesNotDue() const { return files_not_due_; }

  // Reads the files of every folder planned, through the handle of `top`, which the folders'
  // paths are relative to, on one pool for the whole run, and gives each folder's results as soon
  // as its files are read, in the order planned: its malformed lines, each listed file in the
  // lists' order, then its new files. `done` is told the bytes of each file as it is taken.
  void Verify(const platform::Folder& top, const std::function<void(std::uint64_t bytes)>& done,
              const std::function<void(std::vector<CheckResult> results)>& folder_done);

 private:
  struct Planned;
  // The plan of one folder.
  std::unique_ptr<Planned> PlanFolder(const platform::Folder& folder, std::string path,
                                      const Exclusions& exclusions) const;
  // Chooses the files a rolling scrub reads now, and counts what is to read.
  void Choose();
  // Takes in a folder planned.
  void Add(std::unique_ptr<Planned> planned);
  // The results of folder `index`, its files read into `read`.
  std::vector<CheckResult> Results(const platform::Folder& top, std::size_t index, const std::vector<FileDigest>& read);
  unsigned threads_;
  bool cached_;
  std::int32_t check_every_days_;
  std::int64_t now_ns_;
  std::vector<std::unique_ptr<Planned>> folders_;
  std::uint64_t files_not_due_ = 0;
  std::uint64_t files_to_read_ = 0;
  std::uint64_t bytes_to_read_ = 0;
};

#endif  // VITRINE_FOLDER_CHECK_H_
