#include "vitrine/outputs/checksum_list.h"

#include <algorithm>
#include <array>

#include "lib/descript/descript.h"
#include "lib/support/support.h"
#include "lib/text/text.h"
#include "lib/platform/console.h"
#include "lib/platform/replace.h"
#include "vitrine/outputs/own_files.h"

namespace {

constexpr std::array<ChecksumListKind, kDigestAlgorithmCount> kKinds = {{
    {DigestAlgorithm::kMD5, "md5sums.md5", "MD5 checksums of this folder", "md5sum"},
    {DigestAlgorithm::kSHA256, "SHA256SUMS", "SHA-256 checksums of this folder", "sha256sum"},
    {DigestAlgorithm::kSHA512, "SHA512SUMS", "SHA-512 checksums of this folder", "sha512sum"},
}};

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

// What stands before the first entry's line: md5sums.md5's empty line, nothing in the others.
void WriteStart(PageFile& list, const ChecksumListKind& kind) {
  if (OwnForm(kind)) list.WriteLine("");
}

// The list's entry in descript.ion, as a note on the prologue's line; a descript.ion that could
// not be put in place is given back instead.
StoreFailure DescribeList(const platform::Folder& folder, const ChecksumListKind& kind, bool* described) {
  StoreFailure failure;
  *described = true;
  // A descript.ion that already says so is left as it is, its time too, like the page and list.
  int error = 0;
  const auto exists = [&folder](std::string_view name) { return folder.ExistsExactly(name); };
  if (DescriptionIndex::Load(folder, "", &error, &failure).Find(kind.name, exists) == kind.description &&
      error == 0 && !failure.Failed()) {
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

const ChecksumListKind& ChecksumListOf(DigestAlgorithm algorithm) {
  return kKinds[static_cast<std::size_t>(algorithm)];
}

bool IsChecksumList(std::string_view name) {
  return std::any_of(kKinds.begin(), kKinds.end(), [&](const ChecksumListKind& kind) { return name == kind.name; });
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
  Note(ConsoleName(shown) + ": ");
  // The caller's handle may be moved on before the list ends.
  folder_ = folder.OpenFolder(".", nullptr);
  if (!how.anything_to_list) {
    // sha256sum -c refuses a list without a line: such a list is not published at all.
    // An empty list is the one such a folder was given before lists were left out there.
    if (state != OutputState::kLink) RemoveOld(folder);
    Note(" [nothing to list]");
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
    WriteStart(*list, kind_);
    // A first list is put in place at once as the list of a run that lists nothing, so that the
    // page lists it, as every later page does. It is no list a checker takes: the complete one
    // replaces it, and a run that fails or writes no line removes it again.
    if (!older && !platform::IsDryRun()) {
      PageFile first;
      platform::FileIdentity identity;
      if (first.Create(folder, std::string(kind_.name)) == 0) {
        WriteStart(first, kind_);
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
  PageFile& list = *file_;
  ++lines_;
  // "-" is standard input to the tools that check the list.
  if (name == "-") name = "./-";
  if (separator_.empty()) {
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
  if (escaped) list.Write("\\");
  list.Write(DigestText(digest).view());
  list.Write(separator_);
  if (!escaped) {
    list.Write(name);
  } else {
    for (char c : name) {
      if (!NeedsEscape(c)) {
        list.Write(std::string_view(&c, 1));
      } else {
        list.Write(c == '\\' ? "\\\\" : c == '\n' ? "\\n" : "\\r");
      }
    }
  }
  if (OwnForm(kind_)) {
    list.WriteLine("");
  } else {
    list.Write("\n");
  }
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
  first_.reset();
  const int error = file_->Close();
  file_.reset();
  if (error != 0) {
    platform::ConsoleWriteLine(std::string(kind_.name) + ": [fclose error!] " + platform::ErrorText(error) +
                               ", the old list stays");
  }
  return error != 0 ? error : not_in_place_;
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

void ChecksumLists::Add(const DigestValues& digests, std::string_view name) {
  for (ChecksumList& list : lists_) {
    const Digest& digest = digests.Of(list.Kind().algorithm);
    if (digest.size != 0) list.Add(digest, name);
  }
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
