/*
 * Tells a file's kind from its name by looking it up in constant tables; the file itself is not
 * opened. The lowered name is first compared whole with the checksum list names, then the part
 * behind its last dot is searched for in the extension table. A name found in neither is kOther.
 */
#include "vitrine/page/file_kinds.h"

#include <algorithm>
#include <string>

namespace {

// One row of the table. Rows are tried from the top, so an extension entered in two of them takes
// the kind of the upper one.
struct Extensions {
  FileKind kind;
  std::string_view list;  // blank-separated, lower case, without the dot
};

// A compressed tarball (.tar.gz) is an archive by its last extension.
constexpr Extensions kExtensions[] = {
    {FileKind::kArchive, "zip gz tgz bz2 tbz xz txz zst lz lzma lz4 7z rar tar z arj lzh cab jar war"},
    {FileKind::kDiscImage, "iso img dmg vhd vhdx vmdk qcow2 vdi toast nrg bin cue"},
    {FileKind::kPackage, "deb udeb rpm apk msi msix pkg snap flatpak appimage whl egg gem nupkg crx xpi"},
    {FileKind::kChecksum, "md5 sha1 sha256 sha512 sfv sum sums asc sig gpg pgp minisig sign b2"},
    {FileKind::kText, "txt text md markdown rst log nfo diz csv tsv ini conf cfg json xml yaml yml toml me 1st"},
    {FileKind::kDocument, "pdf doc docx odt rtf epub ps djvu xls xlsx ods ppt pptx odp html htm tex chm mobi"},
    {FileKind::kImage, "png jpg jpeg gif webp svg bmp tif tiff ico heic heif avif jxl psd xcf raw"},
    {FileKind::kAudio, "mp3 ogg oga flac wav m4a opus aac mid midi wma aiff ape"},
    {FileKind::kVideo, "mp4 mkv webm avi mov m4v mpg mpeg wmv ogv flv 3gp ts"},
    {FileKind::kSourceCode,
     "c h cc cpp cxx hpp hh py rs go java kt js mjs tsx jsx sh bash zsh pl pm rb php lua cs swift m mm s asm "
     "pas bas bat cmd ps1 mk cmake make el lisp scm hs ml sql r jl dart vue css scss patch diff"},
};

// Checksum lists are named without an extension, as the checking tools write them.
constexpr std::string_view kChecksumNames[] = {"md5sums", "sha1sums", "sha256sums", "sha512sums", "b2sums"};

// Compares whole words, so "z" is not found inside "gz", nor does an extension with a blank in it,
// such as "zip gz", match two neighbours.
bool InList(std::string_view list, std::string_view word) {
  for (std::size_t at = 0; at < list.size();) {
    std::size_t end = list.find(' ', at);
    // The last word has no blank behind it and ends with the list.
    if (end == std::string_view::npos) end = list.size();
    if (list.substr(at, end - at) == word) return true;
    at = end + 1;
  }
  return false;
}

// Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 characters stay as they
// are.
std::string Lowered(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

}  // namespace

FileKind KindOfFile(std::string_view name) {
  const std::string lower = Lowered(name);
  // Whole names only: "md5sums.txt" is not caught here and becomes kText by its extension.
  for (std::string_view list : kChecksumNames) {
    if (lower == list) return FileKind::kChecksum;
  }
  const std::size_t dot = lower.rfind('.');
  // A name that starts with its only dot (.profile) has no extension.
  if (dot == std::string::npos || dot == 0 || dot + 1 == lower.size()) return FileKind::kOther;
  // A view into lower, which lives until the return; the check above leaves at least one character
  // behind the dot.
  const std::string_view extension = std::string_view(lower).substr(dot + 1);
  for (const Extensions& kind : kExtensions) {
    if (InList(kind.list, extension)) return kind.kind;
  }
  return FileKind::kOther;
}
