#include "vitrine/checksum_list.h"

#include "lib/descript/descript.h"
#include "lib/support/support.h"

namespace {

// Each note is shown as soon as its step is done.
void Note(std::string_view text) {
  platform::ConsoleWrite(text);
  platform::ConsoleFlush();
}

}  // namespace

bool IsChecksumList(const Str255& name) { return UpperText(name) == UpperText(kChecksumListName); }

void ChecksumListPrologue(ListingRun& run) {
  const Str255 list_name(kChecksumListName);
  Note(Join(list_name, ": ").view());
  if (Exists(list_name)) {
    Unlink(list_name);
    Note(" [old erased]");
  }

  int error = 0;
  platform::File list = platform::File::Create(list_name.view(), &error);
  bool written = false;
  if (!list.IsOpen()) {
    Note(" [fwrite error!]");
  } else {
    written = list.Write("\r\n", 2) == 0;
  }
  if (list.Close() != 0 || !written) Note(" [fclose error!]");

  Note(SetDescription(list_name, "MD5 checksums of this folder") ? " [desc added]" : " [desc failed!]");

  platform::File appended = platform::File::OpenAppend(list_name.view(), &error);
  if (appended.IsOpen()) {
    run.checksum_list = std::make_unique<platform::TextWriter>(std::move(appended));
  } else {
    Note(" [append error!]");
  }
  platform::ConsoleWriteLine(" [done]");
  platform::ConsoleFlush();
}

void WriteChecksumLine(ListingRun& run, const TMD5Digest& digest, const Str255& name) {
  if (!run.checksum_list) return;
  run.checksum_list->Write(DigestText(digest).view());
  run.checksum_list->Write(" ");
  run.checksum_list->WriteLine(name.view());
  // Each line is on disk at once: the list, when it is listed itself, shows the size and checksum
  // of the lines so far, and a run that ends early leaves every line it wrote.
  run.checksum_list->Flush();
}
