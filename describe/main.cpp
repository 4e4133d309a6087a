// describe: gives the files of the current folder their one-line descriptions in descript.ion,
// or reads one back.
//
//   describe [-md5] [-batch] file|filemask   asks for (or, with -batch, sets) the description of
//                                            every matching file
//   describe -get file                       writes one stored description and nothing else
//
// Everything stored goes through the description file store; this program decides what is
// stored and what the console shows.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/descript/descript.h"
#include "lib/digests/folder_digests.h"
#include "lib/fieldinput/fieldinput.h"
#include "lib/kommando/kommando.h"
#include "lib/md5/md5.h"
#include "lib/platform/platform.h"
#include "lib/support/support.h"
#include "lib/text/text.h"

namespace {

constexpr std::string_view kCopyright =
    "Describe - one-line file descriptions in descript.ion - (c) 1996-2005 the Describe authors";
constexpr std::string_view kRevision = "$Revision: 3.13 $ $Date: 2005/11/14 21:07:33 $";

constexpr std::string_view kUsage[] = {
    "usage:",
    "   SET:    describe [-md5] [-batch] file|filemask",
    "   GET:    describe -get file",
};

// Files of every kind, read-only, hidden and system ones included; never folders or volume labels.
constexpr std::uint8_t kFileAttributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// A name of up to 22 cells is filled to 24 and followed by two blanks, so that the input line
// starts in column 27; its 52 cells end in column 78. A longer name gets a line of its own. Cells,
// not bytes: a UTF-8 name takes fewer cells than bytes, a CJK one two cells a character.
constexpr std::size_t kShortNameCells = 22;
constexpr std::uint8_t kNameColumns = 24;
constexpr std::uint8_t kFieldWidth = 52;

constexpr std::string_view kFileIdName = "FILE_ID.DIZ";
constexpr std::string_view kDescriptionFileName = "DESCRIPT.ION";
constexpr std::string_view kFileIdDescription = "Description of files/package inside archive";
constexpr std::string_view kProoferName = "PROOFER.TXT";
constexpr std::string_view kProoferDescription = "Checksum file, run Proofer to verify contents!";

// A name that descript.ion cannot hold (a line break, or a double quote followed by a blank,
// which the desktop file systems never allow in a name) gets this note in place of a description;
// so does one that no longer fits a text once the mask's folder part is put in front, since the
// cut path would name another file.
constexpr std::string_view kNotStorable = " [name not storable]";

// The exit code of a run in which some description could not be stored.
constexpr int kExitNotStored = 2;

// The descriptions this run could not store. Every failure to store one is told through
// TellNotStored, and any of them ends the run with kExitNotStored.
std::int32_t not_stored = 0;

void TellNotStored(const Str255& name, std::string_view reason) {
  ++not_stored;
  std::string line = "describe: cannot store the description of ";
  line += name.view();
  line += ": ";
  line += reason;
  platform::ErrorWriteLine(line);
}

// descript.ion keeps Windows code page 1252 text. A terminal here shows UTF-8, so it gets the
// characters; a pipe or a file gets the bytes as they are stored.
void WriteDescription(std::string_view description) {
  if (platform::ConsoleIsTerminal()) {
    platform::ConsoleWrite(Cp1252ToUtf8(description));
  } else {
    platform::ConsoleWrite(description);
  }
}

// What the console shows of one file once its description's fate is known: the text held for it
// (in an unattended run, the name column and any note), then the description and "-ok" when it
// was stored, and the line end; a failure is told on the standard error after the line.
struct FileLine {
  Str255 name;
  std::string held;
  std::string description;
  bool attempted = false;  // a description was to be stored
  bool decided = true;
  DescriptionBatch::Outcome outcome;
};

void ShowFileLine(const FileLine& line) {
  platform::ConsoleWrite(line.held);
  if (line.outcome.stored) {
    WriteDescription(line.description);
    platform::ConsoleWrite("-ok");
  }
  platform::ConsoleWriteLine("");
  if (line.attempted && !line.outcome.stored) TellNotStored(line.name, line.outcome.reason.view());
}

// An unattended run stores its descriptions in groups (DescriptionBatch), so whether a file's
// "-ok" is due is known only once the rewrite of its group is in place, at most a second after the
// file was handled. Each file's line is held until then, and held lines go to the console in the
// order of the files: a line that waits for nothing still waits behind the ones before it.
class HeldLines {
 public:
  void Hold(FileLine line) { lines_.push_back(std::move(line)); }

  // Gives the undecided lines, in order, the outcomes of their descriptions, then shows every
  // line up to the first one that is still undecided.
  void Decide(const std::vector<DescriptionBatch::Outcome>& outcomes) {
    std::size_t next = 0;
    for (FileLine& line : lines_) {
      if (next == outcomes.size()) break;
      if (line.decided) continue;
      line.outcome = outcomes[next++];
      line.decided = true;
    }
    while (!lines_.empty() && lines_.front().decided) {
      ShowFileLine(lines_.front());
      lines_.pop_front();
    }
  }

 private:
  std::deque<FileLine> lines_;
};

// The folder part of a mask, with its trailing "/"; empty for a bare mask. The matches are files
// of that folder: their checksums are read there and their descriptions kept in its descript.ion.
std::string FolderPart(const std::string& mask) {
  std::size_t slash = mask.rfind('/');
  return slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
}

bool IsFolder(const std::string& name) {
  const std::optional<std::uint8_t> attributes = platform::GetAttributes(name);
  return attributes && (*attributes & kAttrFolder) != 0;
}

// One file to handle: its name as the file system spells it, and the path it is read and
// described under, the mask's folder part in front. Not addressable when the two do not fit one
// text together.
struct Match {
  Str255 name;
  Str255 path;
  bool addressable;
};

// The files the masks match, mask by mask in the order given and within a mask in the file
// system's order; a file that several masks match comes once, where the first one matched it.
// All are read before the first one is handled: every stored description replaces descript.ion
// through a temporary file in the same folder, which a search still running would deliver as a
// match, and the new descript.ion too. Among several masks, one that matches nothing is noted on
// standard error, so that a mistyped name in a long list does not pass unseen; a folder is no
// mistake, since the shell's * names the folders too and folders are never described.
std::vector<Match> MatchingFiles(const std::vector<std::string>& masks) {
  std::vector<Match> matches;
  std::set<std::string> seen;
  for (const std::string& mask : masks) {
    const std::string folder = FolderPart(mask);
    bool matched = false;
    platform::FolderSearch search(mask, kFileAttributes);
    platform::FolderEntry entry;
    while (search.Next(entry)) {
      matched = true;
      const std::string path = folder + entry.name;
      if (!seen.insert(platform::FullPath(platform::ResolveName(path))).second) continue;
      const Str255 bounded_path(path);
      matches.push_back({Str255(entry.name), bounded_path, bounded_path.size() == path.size()});
    }
    if (!matched && masks.size() > 1 && !IsFolder(mask)) platform::ErrorWriteLine(mask + ": no matching files found");
  }
  return matches;
}

// The current folder's own name, the last component of its full path (empty at the root), as
// descript.ion keeps it: the file system spells it in UTF-8, the description is code page 1252.
// Only the last component is taken over, since the full path may be longer than a text holds.
Str255 FolderDescription() {
  const std::string folder = platform::CurrentFolder();
  return Utf8ToCp1252(std::string_view(folder).substr(folder.rfind('/') + 1));
}

// Whether the file's description starts with its checksum: with -md5, for a file whose
// description is neither the folder's name (-dir) nor a default one, and whose name descript.ion
// can hold. No other file is read. descript.ion itself gets none: this very run rewrites it, so
// its checksum would be wrong as soon as it was stored; it is described like a file without -md5.
bool ChecksumCounts(const Match& match, bool md5, bool dir) {
  if (!md5 || dir || !match.addressable || !NameStorable(match.name)) return false;
  const Str255 upper_name = UpperText(match.name);
  return !(upper_name == kFileIdName) && !(upper_name == kProoferName) && !(upper_name == kDescriptionFileName);
}

// The checksums of the files whose description starts with one, read ahead on worker threads in
// the order of the files while they are handled here one by one, interactive runs included: the
// results come in order and each is taken only after every one before it, so an input line waits
// for its own file alone, never for a later or a larger one. The digest on a line is that of the
// file as it was read, which may be a little before its line is shown; a file that changes after
// its read gets the digest of its state then, as with a change while its input line is open. The
// pool size is the option -Threads=N, else the usable processors (at most eight).
std::unique_ptr<FolderDigests> StartChecksums(const platform::Folder& folder, const TKommandoZeile& kommando,
                                              const std::vector<Match>& matches, bool md5) {
  std::vector<std::string> paths;
  for (const Match& match : matches) {
    if (ChecksumCounts(match, md5, kommando.IsOption("Dir"))) paths.push_back(platform::ResolveName(match.path.view()));
  }
  return std::make_unique<FolderDigests>(folder, platform::CurrentFolder(), std::move(paths),
                                         DigestSet(DigestAlgorithm::kMD5),
                                         DigestThreadsFor(kommando.GetValue("Threads")), !kommando.IsOption("NoCache"));
}

// The description the input line leaves for a field that starts with `start`. The field works in
// code page 1252, as descript.ion does, so what the user types arrives as its 1252 bytes; of the
// console-to-Windows conversion only the apostrophe rule is left. A text accepted exactly as it
// was shown is `start` itself, byte for byte, whatever its length and its apostrophes; an edited
// one is taken whole, not cut to the 80 characters of Input_Text, so that an edit near the end of
// a long pre-filled text loses nothing.
std::string AskDescription(std::string_view start) {
  const Str255 shown(start);
  const Str255 edited = EditField(shown, kFieldWidth, 0, 0);
  if (edited == shown) return std::string(start);
  return OemToAnsiText(edited).str();
}

// The first file argument names the file. A name too long for a text has no description: cut,
// it would name another file.
[[noreturn]] void ReadMode(const TKommandoZeile& kommando) {
  const std::vector<std::string>& files = kommando.FileArguments;
  if (!files.empty() && files[0].size() <= Str255::kCapacity) WriteDescription(GetDescription(Str255(files[0])));
  Halt(0);
}

}  // namespace

int main() {
  SupportStartup();
  PKommandoZeile kommando = TKommandoZeile::Init();
  const bool md5 = kommando->IsOption("md5");

  if (kommando->IsOption("Get")) ReadMode(*kommando);

  platform::ConsoleWriteLine(kCopyright);
  platform::ConsoleWriteLine(kRevision);

  // Only what the process was given counts here: options from the environment variable alone
  // still show the usage. --help asks for it as well, as on every tool of this platform.
  if (platform::ProgramArguments().empty() || kommando->IsOption("?") || kommando->IsOption("-help")) {
    for (std::string_view line : kUsage) platform::ConsoleWriteLine(line);
    Halt(1);
  }

  platform::ConsoleSetAttribute(7);

  // No input line is shown in these runs, so nobody waits for a description to be stored.
  const bool grouped = kommando->IsOption("Batch") || kommando->IsOption("Dir");
  DescriptionBatch batch;
  HeldLines lines;
  std::int32_t matched = 0;
  const std::vector<Match> matches = MatchingFiles(kommando->FileArguments);
  const platform::Folder folder = platform::Folder::Open("", nullptr);
  std::unique_ptr<FolderDigests> checksums = StartChecksums(folder, *kommando, matches, md5);
  for (const Match& match : matches) {
    const auto& [name, path, addressable] = match;
    FileLine line;
    line.name = name;
    // What comes before the description: held in a grouped run, shown at once otherwise, since
    // the input line follows it.
    auto show = [&line, grouped](std::string_view text) {
      if (grouped) {
        line.held += text;
      } else {
        platform::ConsoleWrite(text);
      }
    };

    const Str255 shown_name = ConsoleName(name);
    const std::size_t cells = TerminalCells(shown_name);
    if (cells <= kShortNameCells) {
      show(shown_name.view());
      show(AlignLeft(Str255(), static_cast<std::uint8_t>(kNameColumns - cells)).view());
      show("  ");
    } else {
      show(shown_name.view());
      show(platform::kConsoleLineEnd);
    }

    if (!addressable || !NameStorable(name)) {
      show(kNotStorable);
      line.attempted = true;
      line.outcome.reason = addressable ? "descript.ion cannot hold the name" : "the path is too long";
    } else {
      // Not a bounded text: a stored description accepted unchanged goes back whole.
      std::string description;
      FileDigest checksum;
      if (ChecksumCounts(match, md5, kommando->IsOption("Dir"))) {
        checksum = checksums->TakeNext();
        description = Join(DigestText(checksum.digests.Of(DigestAlgorithm::kMD5)), " ").str();
      }

      const Str255 upper_name = UpperText(name);
      if (kommando->IsOption("Dir")) {
        description = FolderDescription().str();
      } else if (upper_name == kFileIdName) {
        description = kFileIdDescription;
      } else if (upper_name == kProoferName) {
        description = kProoferDescription;
      } else if (checksum.error != 0) {
        // The checksum would start the description, and a wrong one is worse than none.
        description.clear();
        line.attempted = true;
        line.outcome.reason = Join("no checksum, ", DigestReasonText(checksum.error));
      } else if (!kommando->IsOption("Batch")) {
        description = AskDescription(description + GetDescription(path));
      }
      // The input line leaves the cursor on its first cell: this wipes the edited field.
      if (!grouped) platform::ConsoleClearToEndOfLine();

      if (!description.empty()) {
        line.description = description;
        line.attempted = true;
        if (grouped) {
          line.decided = false;
          batch.Set(path, description);
        } else {
          line.outcome.stored = SetDescription(path, description, &line.outcome.reason);
        }
      }
    }
    lines.Hold(std::move(line));
    lines.Decide(batch.TakeOutcomes());
    ++matched;
  }
  // The workers end, and the cache is saved, before the run ends through Halt.
  checksums.reset();
  batch.Finish();
  lines.Decide(batch.TakeOutcomes());

  if (matched == 0) {
    platform::ConsoleWriteLine("No matching files found!");
    Halt(1);
  }
  Halt(not_stored > 0 ? kExitNotStored : 0);
}
