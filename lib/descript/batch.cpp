// Many descriptions of one folder set as one unattended run.
#include "lib/descript/batch.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "lib/descript/file_access.h"
#include "lib/descript/format.h"
#include "lib/descript/format_parts.h"
#include "lib/descript/line_table.h"
#include "lib/text/text.h"

using namespace descript_detail;

namespace {

// A group of changes is written once this long after the one before: a long unattended run then
// costs a few rewrites, and a run that is killed has lost at most this much of its work.
constexpr std::chrono::seconds kBatchInterval{1};

}  // namespace

DescriptionBatch::DescriptionBatch(const platform::Folder& folder) : base_(folder) {}

DescriptionBatch::~DescriptionBatch() {
  JoinPrepared();
  Release();
}

void DescriptionBatch::Prepare(const std::string& file) {
  if (preparing_.Running() || folder_.IsOpen()) return;
  int error = 0;
  platform::Folder folder = base_.OpenFolder(AddressOf(file).folder, &error);
  platform::FileIdentity identity;
  if (!folder.IsOpen() || folder.Identify(&identity) != 0) return;
  prepared_ = identity;
  // Without a thread for it, the first Set reads the file as it would without Prepare.
  auto prepared = std::make_shared<platform::Folder>(std::move(folder));
  preparing_.Start([this, prepared, identity] { prepared_failure_ = Begin(std::move(*prepared), identity); });
}

void DescriptionBatch::JoinPrepared() { preparing_.Join(); }

// A name or description holding a line end would split its line in two, and the second half
// would read as an entry of some other file: such a Set is refused before anything is read.
StoreFailure DescriptionBatch::Set(const std::string& file, std::string_view description, const WrittenIn& written_in) {
  JoinPrepared();
  if (file.empty()) {
    Refuse("no file name");
    return StoreFailure();
  }
  const Address address = AddressOf(file);
  if (!NamesAFile(address.name) || !NameStorable(address.name)) {
    Refuse(std::string(kFileName) + " cannot hold the name");
    return StoreFailure();
  }
  if (description.find_first_of("\r\n") != std::string_view::npos) {
    Refuse("the description holds a line end");
    return StoreFailure();
  }
  // The base folder is held open, so a file of it needs no look at its folder again.
  if (!address.folder.empty() || !at_base_) {
    int error = 0;
    platform::Folder folder = base_.OpenFolder(address.folder, &error);
    platform::FileIdentity identity;
    if (folder.IsOpen()) error = folder.Identify(&identity);
    if (error != 0) {
      Refuse(Reason(kFileName, "cannot be replaced", error));
      return StoreFailure();
    }
    // What reading ahead met is told where reading would have met it, by a file of that folder.
    if (prepared_failure_.Failed()) {
      StoreFailure failure = std::exchange(prepared_failure_, StoreFailure());
      if (identity.device == prepared_.device && identity.inode == prepared_.inode) return failure;
    }
    if (!folder_.IsOpen() || identity.device != identity_.device || identity.inode != identity_.inode) {
      StoreFailure failure = Write(true);
      if (failure.Failed()) return failure;
      failure = Begin(std::move(folder), identity);
      if (failure.Failed()) return failure;
    }
    at_base_ = address.folder.empty();
  }
  if (!refusal_.empty()) {
    Refuse(refusal_);
    return StoreFailure();
  }
  std::string stored;
  std::string refusal;
  if (!InFileEncoding(description, written_in, &stored, &refusal)) {
    Refuse(refusal);
    return StoreFailure();
  }
  changes_.Add(address.name, stored);
  pending_.push_back(Pending{});
  if (std::chrono::steady_clock::now() - last_write_ >= interval_) return Write();
  return StoreFailure();
}

// The file is resolved once, so that the file read, the file replaced and the file given its
// attributes are the same ones, in the spelling the folder has them (DESCRIPT.ION stays
// DESCRIPT.ION). The lock comes before the reading, so that what is read is what the next writer
// finds replaced. A file system that refuses locks still gets its descriptions, as before locks
// were taken. The file is read without following a link: a link is never replaced, and what it
// leads to is no part of this folder, so none of its entries may come into the folder's file.
StoreFailure DescriptionBatch::Begin(platform::Folder folder, const platform::FileIdentity& identity) {
  Release();
  folder_ = std::move(folder);
  identity_ = identity;
  name_ = folder_.Resolve(kFileName);
  lock_.Lock(folder_);
  StoreFailure failure;
  // Resolved just now: a file that is not there is not searched for a second time.
  int error = ReadContent(folder_, name_, false, &content_, &failure, true);
  if (failure.Failed()) {
    Release();
    return failure;
  }
  existed_ = error == 0;
  encoding_ = EncodingOf(content_);
  lines_ = std::make_unique<LineTable>(std::move(content_));
  lines_->SetExists([this](std::string_view name) { return folder_.ExistsExactly(name); });
  content_.clear();
  // A file that exists but cannot be read is left alone: replacing it would throw away every
  // description it holds. Only a missing one starts anew.
  if (error == ELOOP) {
    refusal_ = Reason(name_, "cannot be replaced", error);
  } else if (error == EFBIG) {
    refusal_ = TooBig(name_);
  } else if (error != 0 && error != ENOENT) {
    refusal_ = Reason(name_, "cannot be read", error);
  }
  last_write_ = std::chrono::steady_clock::now();
  interval_ = kBatchInterval;
  return StoreFailure();
}

// The new content replaces the old file only once it is complete: truncating the old file first
// would lose every description of the folder to a full disk, a quota or a crash half-way. So the
// old file's read-only state need not be cleared beforehand, and every failure leaves it byte for
// byte as it was.
StoreFailure DescriptionBatch::Write(bool last) {
  last_write_ = std::chrono::steady_clock::now();
  if (changes_.empty()) return StoreFailure();
  const auto started = std::chrono::steady_clock::now();
  std::string next;
  platform::ReplacementFile out;
  // Hidden from its first moment: a listing during the rename must not take it for a file to show.
  out.GiveStoredAttributes(kAttrHidden);
  // Resolved once by Begin: a search of a big folder for another spelling of a file that is not
  // there costs as much as the listing itself.
  out.ExactName();
  int open_error = 0;
  int write_error = 0;
  if (last) {
    // The old content stays until the new one is written: the new goes out as it is made.
    lines_->Stream(changes_, &next, [&](std::string_view piece) {
      if (open_error != 0 || write_error != 0) return;
      if (!out.IsOpen()) open_error = out.Open(folder_, name_);
      if (open_error == 0) write_error = out.Write(piece);
    });
  } else {
    lines_->Change(changes_, &next);
  }
  if (!out.IsOpen() && open_error == 0 && next.empty()) return RemoveEmptied();
  int error = open_error;
  if (error == 0 && !out.IsOpen()) error = out.Open(folder_, name_);
  if (error != 0) {
    Dropped(Reason(name_, "cannot be replaced", error));
    return StoreFailure();
  }
  error = write_error != 0 ? write_error : out.Write(next);
  if (error != 0) {
    out.Abandon();
    StoreFailure failure = Failure("write", name_, error, kRunErrorDescriptWrite);
    Release();
    return failure;
  }
  error = out.Commit();
  if (Refused(error)) {
    Dropped(Reason(name_, "cannot be replaced", error));
    return StoreFailure();
  }
  if (error != 0) {
    StoreFailure failure = Failure("replace", name_, error, kRunErrorDescriptCommit);
    Release();
    return failure;
  }
  // The content is in place; attributes that cannot be set do not undo that.
  folder_.SetAttributes(name_, kAttrHidden);
  existed_ = true;
  // After the last rewrite of a folder its lines are let go: they need no new places.
  if (!last) lines_->Adopt(changes_, std::move(next));
  changes_.clear();
  // The next group waits ten times as long as this one took, so that a big file's rewrites stay
  // a tenth of the run.
  interval_ =
      std::max<std::chrono::steady_clock::duration>(kBatchInterval, 10 * (std::chrono::steady_clock::now() - started));
  Decide(true, std::string());
  return StoreFailure();
}

// The last entry gone: the file is deleted instead of rewritten, and a folder that refuses it
// refuses the changes.
StoreFailure DescriptionBatch::RemoveEmptied() {
  int error = existed_ ? folder_.Remove(name_) : 0;
  if (Refused(error)) {
    Dropped(Reason(name_, "cannot be deleted", error));
    return StoreFailure();
  }
  if (error != 0 && error != ENOENT) {
    StoreFailure failure = Failure("delete", name_, error, kRunErrorDescriptDelete);
    Release();
    return failure;
  }
  existed_ = false;
  lines_->Adopt(changes_, std::string());
  changes_.clear();
  Decide(true, std::string());
  return StoreFailure();
}

// A rewrite that did not get in place: its changes are refused and dropped.
void DescriptionBatch::Dropped(const std::string& reason) {
  lines_->Drop();
  changes_.clear();
  Decide(false, reason);
}

void DescriptionBatch::Release() {
  lock_.Unlock();
  at_base_ = false;
  folder_ = platform::Folder();
  identity_ = platform::FileIdentity();
  name_.clear();
  existed_ = false;
  refusal_.clear();
  lines_.reset();
  interval_ = kBatchInterval;
  encoding_ = TextEncoding::kAscii;
  changes_.clear();
}

namespace {

std::string CharacterText(char32_t character) {
  std::string text = "U+" + HexText(character, character > 0xFFFF ? 6 : 4).str();
  if (character >= 0xA0) text = Utf8Of(character) + " (" + text + ")";
  return text;
}

}  // namespace

bool DescriptionBatch::InFileEncoding(std::string_view description, const WrittenIn& written_in, std::string* stored,
                                      std::string* refusal) {
  const TextEncoding found = EncodingOf(description);
  const TextEncoding text = written_in.encoding == TextEncoding::kLegacy ? TextEncoding::kLegacy : found;
  const CodePage& code_page = *written_in.code_page;
  auto page_name = [&code_page] { return "code page " + std::to_string(code_page.Number()); };
  *stored = std::string(description);
  if (text == TextEncoding::kAscii) return true;
  switch (encoding_) {
    case TextEncoding::kAscii:
      // The mark goes in front with the first text of UTF-8, for the managers that read a file
      // without one as their code page.
      if (text == TextEncoding::kUtf8) lines_->AddMark();
      encoding_ = text;
      return true;
    case TextEncoding::kUtf8:
      if (text == TextEncoding::kUtf8 || written_in.encoding == TextEncoding::kUtf8) return true;
      for (char c : description) {
        if (static_cast<unsigned char>(c) >= 0x80 && code_page.Character(static_cast<unsigned char>(c)) == 0) {
          *refusal = name_ + " is in UTF-8, and " + page_name() + " gives the byte " +
                     HexText(static_cast<unsigned char>(c), 2).str() + " no character";
          return false;
        }
      }
      *stored = code_page.ToUtf8(description, false);
      return true;
    case TextEncoding::kLegacy: {
      if (text == TextEncoding::kLegacy) return true;
      char32_t missing = 0;
      if (code_page.FromUtf8(description, stored, &missing)) return true;
      *refusal = name_ + " is in " + page_name() + ", which has no " + CharacterText(missing);
      return false;
    }
  }
  return true;
}

std::uint32_t DescriptionBatch::KeepReason(const std::string& reason) {
  if (reason.empty()) return kNoReason;
  reasons_.push_back(reason);
  return static_cast<std::uint32_t>(reasons_.size() - 1);
}

void DescriptionBatch::Decide(bool stored, const std::string& reason) {
  const std::uint32_t kept = KeepReason(reason);
  for (Pending& pending : pending_) {
    if (pending.decided) continue;
    pending = Pending{true, stored, kept};
  }
}

// Decided at once, but behind the Sets before it, so that outcomes stay in order.
void DescriptionBatch::Refuse(const std::string& reason) {
  pending_.push_back(Pending{true, false, KeepReason(reason)});
}

StoreFailure DescriptionBatch::Finish() {
  JoinPrepared();
  StoreFailure failure = Write(true);
  Release();
  return failure;
}

std::vector<DescriptionBatch::Outcome> DescriptionBatch::TakeOutcomes(std::size_t most) {
  std::vector<Outcome> outcomes;
  std::size_t decided = 0;
  while (decided < pending_.size() && decided < most && pending_[decided].decided) ++decided;
  outcomes.reserve(decided);
  decided = 0;
  while (decided < pending_.size() && decided < most && pending_[decided].decided) {
    const Pending& pending = pending_[decided];
    outcomes.push_back(Outcome{pending.stored, pending.reason == kNoReason ? std::string() : reasons_[pending.reason]});
    ++decided;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(decided));
  if (pending_.empty()) reasons_.clear();
  return outcomes;
}
