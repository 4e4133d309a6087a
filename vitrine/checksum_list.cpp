#include "vitrine/checksum_list.h"

#include <algorithm>
#include <array>

#include "lib/descript/descript.h"
#include "lib/support/support.h"
#include "lib/text/text.h"
#include "lib/platform/console.h"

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
  platform::ConsoleWrite(text);
  platform::ConsoleFlush();
}

// The characters that the plain line cannot hold in a name.
bool NeedsEscape(char c) { return c == '\\' || c == '\n' || c == '\r'; }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpperChar(x) == UpperChar(y); });
}

// What stands before the first entry's line: md5sums.md5's empty line, nothing in the others.
void WriteStart(PageFile& list, const ChecksumListKind& kind) {
  if (OwnForm(kind)) list.WriteLine("");
}

// The list's entry in descript.ion, as a note on the prologue's line; a descript.ion that could
// not be put in place is given back instead.
StoreFailure DescribeList(const platform::Folder& folder, const ChecksumListKind& kind) {
  StoreFailure failure;
  // A descript.ion that already says so is left as it is, its time too, like the page and list.
  int error = 0;
  if (DescriptionIndex::Load(folder, "", &error, &failure).Find(kind.name) == kind.description &&
      error == 0 && !failure.Failed()) {
    Note(" [desc added]");
    return failure;
  }
  failure = StoreFailure();
  const bool described =
      SetDescription(folder, std::string(kind.name), std::string(kind.description), nullptr, &failure);
  if (!failure.Failed()) Note(described ? " [desc added]" : " [desc failed!]");
  return failure;
}

}  // namespace

const ChecksumListKind& ChecksumListOf(DigestAlgorithm algorithm) {
  return kKinds[static_cast<std::size_t>(algorithm)];
}

bool IsChecksumList(std::string_view name) {
  return std::any_of(kKinds.begin(), kKinds.end(), [&](const ChecksumListKind& kind) { return SameName(name, kind.name); });
}

StoreFailure ChecksumList::Start(const platform::Folder& folder, std::string_view shown_folder) {
  Note(ConsoleName(std::string(shown_folder) + std::string(kind_.name)) + ": ");
  // The old list stays in place until the new one is complete; the note tells that it goes then,
  // so it is not given where no new list can be made (a folder, a symbolic link, a folder that
  // cannot be written): that old entry stays as it is, and the reason is told.
  const bool older = folder.Exists(kind_.name);
  auto list = std::make_unique<PageFile>();
  const int create_error = list->Create(folder, std::string(kind_.name));
  if (older && create_error == 0) Note(" [old erased]");
  if (create_error != 0) {
    Note(Join(" [fwrite error!] (", platform::ErrorText(create_error), ")").view());
    Note(" [fclose error!]");
    list.reset();
  } else {
    WriteStart(*list, kind_);
    // A first list is put in place at once as the list of a run that lists nothing, so that the
    // page lists it, as every later page does; a run that fails leaves it so.
    if (!older) {
      PageFile first;
      if (first.Create(folder, std::string(kind_.name)) == 0) {
        WriteStart(first, kind_);
        first.Close();
      }
    }
  }

  const StoreFailure failure = DescribeList(folder, kind_);
  if (failure.Failed()) {
    if (list) list->Abandon();
    return failure;
  }
  if (list) {
    file_ = std::move(list);
  } else {
    Note(" [append error!]");
  }
  platform::ConsoleWriteLine(" [done]");
  platform::ConsoleFlush();
  return failure;
}

void ChecksumList::Add(const Digest& digest, std::string_view name) {
  if (!file_) return;
  PageFile& list = *file_;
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
  if (!file_) return 0;
  const int error = file_->Close();
  file_.reset();
  if (error != 0) {
    platform::ConsoleWriteLine(std::string(kind_.name) + ": [fclose error!] " + platform::ErrorText(error) +
                               ", the old list stays");
  }
  return error;
}

void ChecksumList::Abandon() {
  if (!file_) return;
  file_->Abandon();
  file_.reset();
}

StoreFailure ChecksumLists::Start(const platform::Folder& folder, DigestSet algorithms, std::string_view shown_folder) {
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    if (!algorithms.Has(algorithm)) continue;
    lists_.emplace_back(algorithm);
    const StoreFailure failure = lists_.back().Start(folder, shown_folder);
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
