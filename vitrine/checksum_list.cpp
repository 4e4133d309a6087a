#include "vitrine/checksum_list.h"

#include <algorithm>
#include <memory>

#include "lib/descript/descript.h"
#include "lib/support/support.h"

namespace {

// Each note is shown as soon as its step is done.
void Note(std::string_view text) {
  platform::ConsoleWrite(text);
  platform::ConsoleFlush();
}

// The characters that md5sum's plain line cannot hold in a name.
bool NeedsEscape(char c) { return c == '\\' || c == '\n' || c == '\r'; }

}  // namespace

bool IsChecksumList(const Str255& name) { return UpperText(name) == UpperText(kChecksumListName); }

void ChecksumListPrologue(ListingRun& run) {
  const Str255 list_name(kChecksumListName);
  Note(Join(list_name, ": ").view());
  // The old list stays in place until the new one is complete; the note tells that it goes then,
  // so it is not given where no new list can be made (a folder, a symbolic link, a folder that
  // cannot be written): that old entry stays as it is, and the reason is told.
  const bool older = Exists(list_name);
  auto list = std::make_unique<PageFile>();
  const int create_error = list->Create(list_name);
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
      if (first.Create(list_name) == 0) {
        first.WriteLine("");
        first.Close();
      }
    }
  }

  StoreFailure failure;
  const bool described = SetDescription(list_name.str(), "MD5 checksums of this folder", nullptr, &failure);
  if (failure.Failed()) {
    platform::ErrorWriteLine(FileNameSplit(szParam0).str() + ": " + failure.Text());
    RunError(failure.error, failure.location);
  }
  Note(described ? " [desc added]" : " [desc failed!]");
  if (list) {
    run.checksum_list = std::move(list);
  } else {
    Note(" [append error!]");
  }
  platform::ConsoleWriteLine(" [done]");
  platform::ConsoleFlush();
}

void WriteChecksumLine(ListingRun& run, const TMD5Digest& digest, const Str255& name) {
  if (!run.checksum_list) return;
  PageFile& list = *run.checksum_list;
  // md5sum reads a blank or "*" right after the separating blank as the mark of text or binary
  // mode, unless the lines before have shown that there is no such mark. A list whose first name
  // starts with one is therefore written in md5sum's own form, with two blanks, on every line.
  if (run.checksum_separator.empty()) {
    run.checksum_separator = !name.empty() && (name[0] == ' ' || name[0] == '*') ? "  " : " ";
  }
  // A name that the plain line cannot hold goes in md5sum's escaped form: the line starts with a
  // backslash, and the name's backslashes, LFs and CRs are written as \\, \n and \r.
  const bool escaped = std::any_of(name.view().begin(), name.view().end(), NeedsEscape);
  if (escaped) list.Write("\\");
  list.Write(DigestText(digest).view());
  list.Write(run.checksum_separator);
  for (char c : name.view()) {
    if (!escaped || !NeedsEscape(c)) {
      list.Write(std::string_view(&c, 1));
    } else {
      list.Write(c == '\\' ? "\\\\" : c == '\n' ? "\\n" : "\\r");
    }
  }
  list.WriteLine("");
}

void ChecksumListEnd(ListingRun& run) {
  if (!run.checksum_list) return;
  const int error = run.checksum_list->Close();
  run.checksum_list.reset();
  if (error != 0) {
    platform::ConsoleWriteLine(
        Join(kChecksumListName, ": [fclose error!] ", platform::ErrorText(error), ", the old list stays").view());
  }
}
