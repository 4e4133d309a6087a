// Many descriptions of one folder set as one unattended run: one read, a few rewrites.
#ifndef LIB_DESCRIPT_BATCH_H_
#define LIB_DESCRIPT_BATCH_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/descript/change_list.h"
#include "lib/descript/store.h"
#include "lib/platform/file.h"
#include "lib/platform/folder.h"
#include "lib/platform/replace.h"
#include "lib/platform/thread.h"
#include "lib/text/encoding.h"

namespace descript_detail {
class LineTable;
}

// Many descriptions of files of one open folder set as one unattended run: a folder's descript.ion
// is read and parsed once, under its lock, which is held until Finish; the changes are written at
// most once a second, or ten times as seldom as a rewrite takes, and at Finish. So N descriptions
// cost what reading the file once and writing it a few times costs, not N rewrites, and a rewrite
// looks again only at the entries set since the one before. Each Set gets one outcome, in the order of the Sets, once it is
// known: stored when the rewrite that holds it is in place. Refusals are those of SetDescription.
// Files of another folder (told by the folder's identity, not its spelling) end the group of the
// folder before. Set and Finish return the StoreFailure of a read or rewrite they made (Failed()
// false when there was none); after one, the batch has dropped every change not yet in place,
// decides none of the undecided Sets, and has released the lock.
class DescriptionBatch {
 public:
  struct Outcome {
    bool stored = false;
    std::string reason;  // why not, when not stored
  };

  // The files of the Sets are named relative to `folder`, which outlives the batch.
  explicit DescriptionBatch(const platform::Folder& folder);
  // Releases the lock; changes not written by Finish are dropped.
  ~DescriptionBatch();
  DescriptionBatch(const DescriptionBatch&) = delete;
  DescriptionBatch& operator=(const DescriptionBatch&) = delete;

  [[nodiscard]] StoreFailure Set(const std::string& file, std::string_view description,
                                 const WrittenIn& written_in = {});
  // Starts reading descript.ion of the folder of `file` (relative to the batch's folder) on a
  // thread of its own, under its lock, so that a big one is parsed by the first Set of a file of
  // that folder while the caller does other work. A failure while reading comes from that Set.
  void Prepare(const std::string& file);
  // Writes what is not written yet and releases the lock.
  [[nodiscard]] StoreFailure Finish();
  // The outcomes known since the last call, in the order of the Sets; at most `most` of them,
  // the rest left for the next call, so that a caller need not hold those of a whole big folder
  // at once.
  std::vector<Outcome> TakeOutcomes(std::size_t most = static_cast<std::size_t>(-1));

 private:
  // A Set as it waits for its outcome: a big run holds one for every file until a rewrite.
  static constexpr std::uint32_t kNoReason = static_cast<std::uint32_t>(-1);
  struct Pending {
    bool decided = false;
    bool stored = false;
    std::uint32_t reason = kNoReason;  // in reasons_
  };
  std::uint32_t KeepReason(const std::string& reason);
  StoreFailure Begin(platform::Folder folder, const platform::FileIdentity& identity);
  // Waits for the reading Prepare started, if any; its failure into prepared_failure_.
  void JoinPrepared();
  // `last`: the folder's lines are let go right after.
  StoreFailure Write(bool last = false);
  StoreFailure RemoveEmptied();
  // Releases the lock and forgets the folder, with its changes not yet written.
  void Release();
  void Decide(bool stored, const std::string& reason);
  void Dropped(const std::string& reason);
  void Refuse(const std::string& reason);
  // The description as the file's encoding holds it, into *stored; false with the reason in
  // *refusal when it cannot hold it. A first description beyond ASCII decides a file of ASCII.
  bool InFileEncoding(std::string_view description, const WrittenIn& written_in, std::string* stored,
                      std::string* refusal);

  const platform::Folder& base_;
  platform::FolderLock lock_;
  platform::Folder folder_;          // the folder whose descript.ion is being changed; none before
  platform::FileIdentity identity_;  // folder_'s
  bool at_base_ = false;             // folder_ is base_ itself, reached by a bare name
  std::string name_;                 // its descript.ion as the folder spells it
  bool existed_ = false;             // name_ was there when it was last read or written
  std::string content_;              // as read, until lines_ takes it
  std::string refusal_;              // why nothing of this folder can be stored, when its file cannot be read
  // The content as on disk, parsed once when it is read and kept up to date by every rewrite, with
  // the byte-order mark a first UTF-8 description adds.
  std::unique_ptr<descript_detail::LineTable> lines_;
  TextEncoding encoding_ = TextEncoding::kAscii;  // content_'s with the changes not written yet
  descript_detail::ChangeList changes_;           // not written yet
  std::vector<Pending> pending_;                  // one per Set not yet taken, in order
  std::vector<std::string> reasons_;              // of the outcomes in pending_, each kept once
  std::chrono::steady_clock::time_point last_write_;
  std::chrono::steady_clock::duration interval_{};  // from one rewrite to the next
  platform::Thread preparing_;                      // the reading Prepare started, until joined
  StoreFailure prepared_failure_;                   // of that reading, until a Set returns it
  platform::FileIdentity prepared_;                 // the folder it read
};

#endif  // LIB_DESCRIPT_BATCH_H_
