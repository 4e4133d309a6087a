#include "vitrine/outputs/checksum_list.h"

#include <algorithm>
#include <array>

#include "lib/descript/descript.h"
#include "lib/text/text.h"
#include "lib/platform/console.h"
#include "lib/platform/replace.h"
#include "vitrine/outputs/own_files.h"

namespace {

constexpr std::array<ChecksumListKind, kDigestAlgorithmCount> kDefaultKinds = {{
    {DigestAlgorithm::kMD5, "md5sums.md5", "MD5 checksums of this folder", "md5sum"},
    {DigestAlgorithm::kSHA256, "SHA256SUMS", "SHA-256 checksums of this folder", "sha256sum"},
    {DigestAlgorithm::kSHA512, "SHA512SUMS", "SHA-512 checksums of this folder", "sha512sum"},
    {DigestAlgorithm::kBLAKE2b, "B2SUMS", "BLAKE2b checksums of this folder", "b2sum"},
}};
// The lists under the names the run's configuration gives them; their names are views of
// configured_names. Changed only by SetChecksumListNames, before any thread of a run starts.
std::array<ChecksumListKind, kDigestAlgorithmCount> current_kinds = kDefaultKinds;
std::array<std::string, kDigestAlgorithmCount> configured_names;

// md5sums.md5 keeps the form it has always had; the others are in the form of their tools.
bool OwnForm(const ChecksumListKind& kind) { return kind.algorithm == DigestAlgorithm::kMD5; }

// Each note is shown as soon as its step is done.
void Note(std::string_view text) {
  platform::ConsoleNote(text);
  platform::ConsoleFlush();
}

// A failure among the notes: while the notes are quiet, a line of its own that names the list.
void FailureNote(std::string_view shown, std::string_view text) {
  if (platform::ConsoleIsQuiet()) {
    platform::ConsoleWriteLine(ConsoleName(shown) + ":" + std::string(text));
    platform::ConsoleFlush();
  } else {
    Note(text);
  }
}

// The characters that the plain line cannot hold in a name.
bool NeedsEscape(char c) { return c == '\\' || c == '\n' || c == '\r'; }

// What stands before the first entry's line: md5sums.md5's empty line, nothing in the others
// and nothing in the tagged form, whose every line is a checksum.
std::string_view StartOf(const ChecksumListKind& kind, bool tagged) { return OwnForm(kind) && !tagged ? "\r\n" : ""; }
void WriteStart(PageFile& list, const ChecksumListKind& kind, bool tagged) { list.Write(StartOf(kind, tagged)); }

// The whole content of the file `name` of `folder`, not through a link; false when there is none.
bool ReadWhole(const platform::Folder& folder, std::string_view name, std::string* content) {
  int error = 0;
  platform::File file = folder.OpenReadNoFollow(std::string(name), nullptr, &error);
  if (!file.IsOpen()) return false;
  content->clear();
  char buffer[65536];
  for (;;) {
    const long n = file.Read(buffer, sizeof buffer, &error);
    if (n < 0) return false;
    if (n == 0) return true;
    content->append(buffer, static_cast<std::size_t>(n));
  }
}

// The list's entry in descript.ion, as a note on the prologue's line; a descript.ion that could
// not be put in place is given back instead.
StoreFailure DescribeList(const platform::Folder& folder, const ChecksumListKind& kind, bool* described) {
  StoreFailure failure;
  *described = true;
  // A descript.ion that already says so is left as it is, its time too, like the page and list.
  int error = 0;
  const auto exists = [&folder](std::string_view name) { return folder.ExistsExactly(name); };
  if (DescriptionIndex::Load(folder, "", &error, &failure).Find(kind.name, exists) == kind.description && error == 0 &&
      !failure.Failed()) {
    Note(" [desc added]");
    return failure;
  }
  failure = StoreFailure();
  std::string reason;
  *described = SetDescription(folder, std::string(kind.name), std::string(kind.description), &reason, &failure);
  if (failure.Failed()) return failure;
  if (*described) {
    Note(" [desc added]");
  } else {
    // The run ends with an exit code for it, so the line says which file and why.
    FailureNote(kind.name, reason.empty() ? std::string(" [desc failed!]") : " [desc failed!] (" + reason + ")");
  }
  return failure;
}

// A list that is gone takes its description with it, so that a file put under its name later
// does not pass for one of ours.
void ForgetDescription(const platform::Folder& folder, const ChecksumListKind& kind) {
  int error = 0;
  if (DescriptionIndex::Load(folder, "", &error).Find(kind.name) == kind.description) {
    SetDescription(folder, std::string(kind.name), "");
  }
}

}  // namespace

void SetChecksumListNames(const std::array<std::string, kDigestAlgorithmCount>& names) {
  for (std::size_t i = 0; i < current_kinds.size(); ++i) {
    configured_names[i] = names[i].empty() ? std::string(kDefaultKinds[i].name) : names[i];
    current_kinds[i].name = configured_names[i];
  }
}

const ChecksumListKind& ChecksumListOf(DigestAlgorithm algorithm) {
  return current_kinds[static_cast<std::size_t>(algorithm)];
}

bool IsChecksumList(std::string_view name) {
  return std::any_of(current_kinds.begin(), current_kinds.end(),
                     [&](const ChecksumListKind& kind) { return name == kind.name; });
}

std::string_view ListForm(const ChecksumListKind&, bool tagged) { return tagged ? "BSD form" : "GNU form"; }

bool IsListSignature(const ListSigning& signing, std::string_view name) {
  if (!signing.On()) return false;
  return std::any_of(current_kinds.begin(), current_kinds.end(),
                     [&](const ChecksumListKind& kind) { return name == SignatureName(signing, kind.name); });
}

bool IsAnyListSignature(std::string_view name) {
  return std::any_of(current_kinds.begin(), current_kinds.end(), [&](const ChecksumListKind& kind) {
    if (!name.starts_with(kind.name)) return false;
    const std::string_view suffix = name.substr(kind.name.size());
    return suffix == ".asc" || suffix == ".gpg" || suffix == ".sign" || suffix == ".minisig";
  });
}

StoreFailure ChecksumList::Start(const platform::Folder& folder, std::string_view shown_folder, const ListStart& how) {
  const std::string shown = std::string(shown_folder) + std::string(kind_.name);
  // An upstream list beside its signature, say: replacing it would break the signature.
  const OutputState state = ListState(folder, kind_);
  if (state == OutputState::kForeign && !how.force) {
    platform::ConsoleWriteLine(LeftAsItIs(shown, state));
    platform::ConsoleFlush();
    return StoreFailure();
  }
  if (how.signing != nullptr) signing_ = *how.signing;
  force_ = how.force;
  shown_folder_ = std::string(shown_folder);
  // The same for an upstream signature beside the list: a new list would leave it false.
  const std::string signature = SignatureName(signing_, kind_.name);
  if (!signature.empty() && how.anything_to_list) {
    const OutputState signature_state = SignatureState(folder, signature, signing_.kind);
    if (signature_state == OutputState::kLink || (signature_state == OutputState::kForeign && !how.force)) {
      platform::ConsoleWriteLine(LeftAsItIs(std::string(shown_folder) + signature, signature_state) + ", and so is " +
                                 ConsoleName(kind_.name));
      platform::ConsoleFlush();
      return StoreFailure();
    }
  }
  Note(ConsoleName(shown) + ": ");
  tagged_ = how.tagged;
  // The caller's handle may be moved on before the list ends.
  folder_ = folder.OpenFolder(".", nullptr);
  if (!how.anything_to_list || how.in_tree_list) {
    // sha256sum -c refuses a list without a line: such a list is not published at all.
    // An empty list is the one such a folder was given before lists were left out there.
    // A list the tree's list took the place of would no longer follow the folder.
    if (state != OutputState::kLink) RemoveOld(folder);
    Note(how.in_tree_list ? " [in the tree's list]" : " [nothing to list]");
    platform::ConsoleNoteLine(" [done]");
    platform::ConsoleFlush();
    return StoreFailure();
  }
  // The old list stays in place until the new one is complete; the note tells that it goes then,
  // so it is not given where no new list can be made (a folder, a symbolic link, a folder that
  // cannot be written): that old entry stays as it is, and the reason is told.
  const bool older = folder.KindOfExactly(kind_.name).has_value();
  auto list = std::make_unique<PageFile>();
  const int create_error = list->Create(folder, std::string(kind_.name));
  if (older && create_error == 0) Note(" [old erased]");
  if (create_error != 0) {
    not_in_place_ = create_error;
    FailureNote(shown, Join(" [fwrite error!] (", platform::ErrorText(create_error), ")").view());
    FailureNote(shown, " [fclose error!]");
    list.reset();
  } else {
    WriteStart(*list, kind_, tagged_);
    if (signing_.On()) content_ = StartOf(kind_, tagged_);
    // A first list is put in place at once as the list of a run that lists nothing, so that the
    // page lists it, as every later page does. It is no list a checker takes: the complete one
    // replaces it, and a run that fails or writes no line removes it again.
    if (!older && !platform::IsDryRun()) {
      PageFile first;
      platform::FileIdentity identity;
      if (first.Create(folder, std::string(kind_.name)) == 0) {
        WriteStart(first, kind_, tagged_);
        if (first.Close() == 0 && folder.IdentifyExactly(kind_.name, &identity) == 0) first_ = identity;
      }
    }
  }

  bool described = true;
  const StoreFailure failure = DescribeList(folder, kind_, &described);
  if (!described && not_in_place_ == 0) not_in_place_ = -1;
  if (failure.Failed()) {
    if (list) list->Abandon();
    RemoveFirst();
    return failure;
  }
  if (list) {
    file_ = std::move(list);
  } else {
    FailureNote(shown, " [append error!]");
  }
  platform::ConsoleNoteLine(" [done]");
  platform::ConsoleFlush();
  return failure;
}

void ChecksumList::Add(const Digest& digest, std::string_view name) {
  if (!file_) return;
  ++lines_;
  // "-" is standard input to the tools that check the list.
  if (name == "-") name = "./-";
  if (separator_.empty() && !tagged_) {
    // md5sum reads a blank or "*" right after the separating blank as the mark of text or binary
    // mode, unless the lines before have shown that there is no such mark. A list whose first name
    // starts with one is therefore written in md5sum's own form, with two blanks, on every line.
    // That form is the only one of the other lists.
    const bool marked = !name.empty() && (name[0] == ' ' || name[0] == '*');
    separator_ = !OwnForm(kind_) || marked ? "  " : " ";
  }
  // A name that the plain line cannot hold goes in the escaped form: the line starts with a
  // backslash, and the name's backslashes, LFs and CRs are written as \\, \n and \r.
  const bool escaped = std::any_of(name.begin(), name.end(), NeedsEscape);
  if (escaped) Put("\\");
  if (tagged_) {
    Put(FunctionsOf(kind_.algorithm).tag_word);
    Put(" (");
  } else {
    Put(DigestText(digest).view());
    Put(separator_);
  }
  if (!escaped) {
    Put(name);
  } else {
    for (char c : name) {
      if (!NeedsEscape(c)) {
        Put(std::string_view(&c, 1));
      } else {
        Put(c == '\\' ? "\\\\" : c == '\n' ? "\\n" : "\\r");
      }
    }
  }
  if (tagged_) {
    Put(") = ");
    Put(DigestText(digest).view());
    Put("\n");
  } else if (OwnForm(kind_)) {
    Put("\r\n");
  } else {
    Put("\n");
  }
}

void ChecksumList::Put(std::string_view text) {
  file_->Write(text);
  if (signing_.On()) content_.append(text);
}

int ChecksumList::End() {
  // What Start could not put in place has been told on the prologue's line.
  if (!file_) return not_in_place_;
  if (lines_ == 0) {
    // Every file failed to be read: a list of no line is none, and an old one no longer says
    // what the folder holds.
    file_->Abandon();
    file_.reset();
    RemoveFirst();
    if (folder_.IsOpen() && ListState(folder_, kind_) == OutputState::kOurs) RemoveOld(folder_);
    return not_in_place_;
  }
  if (signing_.On()) return EndSigned();
  first_.reset();
  const int error = file_->Close();
  file_.reset();
  if (error != 0) {
    platform::ConsoleWriteLine(std::string(kind_.name) + ": [fclose error!] " + platform::ErrorText(error) +
                               ", the old list stays");
  }
  return error != 0 ? error : not_in_place_;
}

int ChecksumList::EndSigned() {
  const std::string signature_name = SignatureName(signing_, kind_.name);
  const std::string shown = shown_folder_ + std::string(kind_.name);
  const std::string shown_signature = shown_folder_ + signature_name;
  // A list whose bytes did not change keeps the signature it has, time and all: mirrors copy
  // nothing, and a signature is not made anew for what it already covers.
  std::string old;
  std::string old_signature;
  const bool signature_ours =
      !signature_name.empty() && SignatureState(folder_, signature_name, signing_.kind) == OutputState::kOurs;
  if (signature_ours && !first_ && ReadWhole(folder_, kind_.name, &old) && old == content_ &&
      ReadWhole(folder_, signature_name, &old_signature) && SignatureCovers(signing_.kind, old_signature, content_)) {
    content_.clear();
    first_.reset();
    const int error = file_->Close();
    file_.reset();
    return error != 0 ? error : not_in_place_;
  }
  const auto refuse = [&](const std::string& why, int error) {
    file_->Abandon();
    file_.reset();
    RemoveFirst();
    content_.clear();
    platform::ConsoleWriteLine(ConsoleName(shown) + ": " + why + ", the old list and signature stay");
    platform::ConsoleFlush();
    return error;
  };
  // Nothing is signed in a run that writes nothing: the dry run tells the signature's file as
  // one that changes.
  std::string signature;
  std::string reason;
  if (!platform::IsDryRun() && !MakeListSigner(signing_)->Sign(kind_.name, content_, &signature, &reason)) {
    return refuse("cannot be signed (" + reason + ")", -1);
  }
  content_.clear();
  // The signature is complete before the list is put in place, and follows it at once.
  platform::ReplacementFile signature_file;
  signature_file.KeepEqualOld();
  signature_file.ExactName();
  int error = signature_file.Open(folder_, signature_name);
  if (error == 0) error = signature_file.Write(signature);
  if (error != 0) {
    return refuse(
        "its signature " + ConsoleName(signature_name) + " cannot be written (" + platform::ErrorText(error) + ")",
        error);
  }
  first_.reset();
  error = file_->Close();
  file_.reset();
  if (error != 0) {
    signature_file.Abandon();
    platform::ConsoleWriteLine(ConsoleName(shown) + ": [fclose error!] " + platform::ErrorText(error) +
                               ", the old list and signature stay");
    return error;
  }
  error = signature_file.Commit();
  if (error != 0) {
    platform::ConsoleWriteLine(ConsoleName(shown_signature) + ": can not be put in place (" +
                               platform::ErrorText(error) + "), the list is new and its signature the old one");
    return error;
  }
  return not_in_place_;
}

void ChecksumList::Abandon() {
  if (file_) {
    file_->Abandon();
    file_.reset();
  }
  RemoveFirst();
}

void ChecksumList::RemoveFirst() {
  if (!first_ || !folder_.IsOpen()) return;
  platform::FileIdentity identity;
  if (folder_.IdentifyExactly(kind_.name, &identity) == 0 && identity.device == first_->device &&
      identity.inode == first_->inode && folder_.Remove(kind_.name) == 0) {
    ForgetDescription(folder_, kind_);
  }
  first_.reset();
}

void ChecksumList::RemoveOld(const platform::Folder& folder) {
  if (folder.KindOfExactly(kind_.name) != platform::Folder::ExactKind::kFile) return;
  if (folder.Remove(kind_.name) != 0) return;
  Note(" [old erased]");
  ForgetDescription(folder, kind_);
  // Its signature, when it is ours, would stand for a list that is no more.
  const std::string signature = SignatureName(signing_, kind_.name);
  if (!signature.empty() && SignatureState(folder, signature, signing_.kind) == OutputState::kOurs) {
    folder.Remove(signature);
  }
}

StoreFailure ChecksumLists::Start(const platform::Folder& folder, DigestSet algorithms, std::string_view shown_folder,
                                  const ListStart& how) {
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    if (!algorithms.Has(algorithm)) continue;
    lists_.emplace_back(algorithm);
    const StoreFailure failure = lists_.back().Start(folder, shown_folder, how);
    if (failure.Failed()) {
      Abandon();
      return failure;
    }
  }
  return StoreFailure();
}

DigestSet ChecksumLists::Open() const {
  DigestSet open;
  for (const ChecksumList& list : lists_) {
    if (list.IsOpen()) open = open.With(list.Kind().algorithm);
  }
  return open;
}

void ChecksumLists::Gather(DigestSet algorithms, std::string prefix) {
  gather_ = algorithms;
  prefix_ = std::move(prefix);
}

DigestSet ChecksumLists::Wanted() const {
  DigestSet wanted = Open();
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    if (gather_.Has(algorithm)) wanted = wanted.With(algorithm);
  }
  return wanted;
}

void ChecksumLists::Add(const DigestValues& digests, std::string_view name) {
  for (ChecksumList& list : lists_) {
    const Digest& digest = digests.Of(list.Kind().algorithm);
    if (digest.size != 0) list.Add(digest, name);
  }
  if (gather_.Empty()) return;
  GatheredLine line;
  line.path = prefix_ + std::string(name);
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    if (gather_.Has(algorithm)) line.digests.Set(digests.Of(algorithm));
  }
  if (!line.digests.Algorithms().Empty()) gathered_.push_back(std::move(line));
}

int ChecksumLists::End() {
  int first_error = 0;
  for (ChecksumList& list : lists_) {
    const int error = list.End();
    if (first_error == 0) first_error = error;
  }
  return first_error;
}

void ChecksumLists::Abandon() {
  for (ChecksumList& list : lists_) list.Abandon();
}
