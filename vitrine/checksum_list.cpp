#include "vitrine/checksum_list.h"

#include <algorithm>

#include "lib/descript/descript.h"
#include "lib/support/support.h"
#include "lib/text/text.h"
#include "lib/platform/console.h"

namespace {

// Each note is shown as soon as its step is done.
void Note(std::string_view text) {
  platform::ConsoleWrite(text);
  platform::ConsoleFlush();
}

// The characters that md5sum's plain line cannot hold in a name.
bool NeedsEscape(char c) { return c == '\\' || c == '\n' || c == '\r'; }

// The list's entry in descript.ion, as a note on the prologue's line; a descript.ion that could
// not be put in place is given back instead.
StoreFailure DescribeList(const platform::Folder& folder) {
  static constexpr std::string_view kListDescription = "MD5 checksums of this folder";
  StoreFailure failure;
  // A descript.ion that already says so is left as it is, its time too, like the page and list.
  int error = 0;
  if (DescriptionIndex::Load(folder, "", &error, &failure).Find(kChecksumListName) == kListDescription &&
      error == 0 && !failure.Failed()) {
    Note(" [desc added]");
    return failure;
  }
  failure = StoreFailure();
  const bool described =
      SetDescription(folder, std::string(kChecksumListName), std::string(kListDescription), nullptr, &failure);
  if (!failure.Failed()) Note(described ? " [desc added]" : " [desc failed!]");
  return failure;
}

}  // namespace

bool IsChecksumList(std::string_view name) {
  return name.size() == kChecksumListName.size() &&
         std::equal(name.begin(), name.end(), kChecksumListName.begin(),
                    [](char a, char b) { return UpperChar(a) == UpperChar(b); });
}

StoreFailure ChecksumList::Start(const platform::Folder& folder) {
  Note(Join(kChecksumListName, ": ").view());
  // The old list stays in place until the new one is complete; the note tells that it goes then,
  // so it is not given where no new list can be made (a folder, a symbolic link, a folder that
  // cannot be written): that old entry stays as it is, and the reason is told.
  const bool older = folder.Exists(kChecksumListName);
  auto list = std::make_unique<PageFile>();
  const int create_error = list->Create(folder, std::string(kChecksumListName));
  if (older && create_error == 0) Note(" [old erased]");
  if (create_error != 0) {
    Note(Join(" [fwrite error!] (", platform::ErrorText(create_error), ")").view());
    Note(" [fclose error!]");
    list.reset();
  } else {
    list->WriteLine("");
    // A first list is put in place at once as the list of a run that lists nothing, so that the
    // page lists it, as every later page does; a run that fails leaves it so.
    if (!older) {
      PageFile first;
      if (first.Create(folder, std::string(kChecksumListName)) == 0) {
        first.WriteLine("");
        first.Close();
      }
    }
  }

  const StoreFailure failure = DescribeList(folder);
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

void ChecksumList::Add(const TMD5Digest& digest, std::string_view name) {
  if (!file_) return;
  PageFile& list = *file_;
  // md5sum reads a blank or "*" right after the separating blank as the mark of text or binary
  // mode, unless the lines before have shown that there is no such mark. A list whose first name
  // starts with one is therefore written in md5sum's own form, with two blanks, on every line.
  if (separator_.empty()) {
    separator_ = !name.empty() && (name[0] == ' ' || name[0] == '*') ? "  " : " ";
  }
  // A name that the plain line cannot hold goes in md5sum's escaped form: the line starts with a
  // backslash, and the name's backslashes, LFs and CRs are written as \\, \n and \r.
  const bool escaped = std::any_of(name.begin(), name.end(), NeedsEscape);
  if (escaped) list.Write("\\");
  list.Write(DigestText(digest).view());
  list.Write(separator_);
  for (char c : name) {
    if (!escaped || !NeedsEscape(c)) {
      list.Write(std::string_view(&c, 1));
    } else {
      list.Write(c == '\\' ? "\\\\" : c == '\n' ? "\\n" : "\\r");
    }
  }
  list.WriteLine("");
}

int ChecksumList::End() {
  if (!file_) return 0;
  const int error = file_->Close();
  file_.reset();
  if (error != 0) {
    platform::ConsoleWriteLine(std::string(kChecksumListName) + ": [fclose error!] " + platform::ErrorText(error) +
                               ", the old list stays");
  }
  return error;
}

void ChecksumList::Abandon() {
  if (!file_) return;
  file_->Abandon();
  file_.reset();
}
