// describe: gives the files of the current folder their one-line descriptions in descript.ion,
// or reads one back.
//
//   describe [-md5] [-batch] file|filemask   asks for (or, with -batch, sets) the description of
//                                            every matching file
//   describe -get file                       writes one stored description and nothing else
//
// Everything stored goes through the description file store; the description rule decides what
// is stored, and this file what the console shows and when the run ends.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "describe/checksums.h"
#include "describe/description_rule.h"
#include "describe/exit_codes.h"
#include "describe/held_lines.h"
#include "describe/matches.h"
#include "describe/options.h"
#include "describe/usage.h"
#include "lib/descript/descript.h"
#include "lib/input_field/input_field.h"
#include "lib/command_line/command_line.h"
#include "lib/command_line/known_options.h"
#include "lib/platform/console.h"
#include "lib/platform/file.h"
#include "lib/platform/folder.h"
#include "lib/platform/process.h"
#include "lib/platform/thread.h"
#include "lib/exit/exit.h"
#include "lib/startup/startup.h"
#include "lib/text/text.h"

namespace {

constexpr std::string_view kRevision = "$Revision: 3.13 $ $Date: 2005/11/14 21:07:33 $";

// A name of up to 22 cells is filled to 24 and followed by two blanks, so that the input line
// starts in column 27; its 52 cells end in column 78. A longer name gets a line of its own. Cells,
// not bytes: a UTF-8 name takes fewer cells than bytes, a CJK one two cells a character.
constexpr std::size_t kShortNameCells = 22;
constexpr std::uint8_t kNameColumns = 24;
constexpr std::uint8_t kFieldWidth = 52;

// A name that descript.ion cannot hold gets this note in place of a description.
constexpr std::string_view kNotStorable = " [name not storable]";

// The run-time error stop for a failure on an opened descript.ion, after a line on the standard
// error that says in words what failed.
[[noreturn]] void Stop(const StoreFailure& failure) {
  platform::ErrorWriteLine(ProgramName() + ": " + ConsoleName(failure.Text()));
  RunError(failure.error, failure.location);
}

void StopOnFailure(const StoreFailure& failure) {
  if (failure.Failed()) Stop(failure);
}

// The code page of the files that are not UTF-8: -CodePage=N, else 1252.
const CodePage& LegacyCodePage(const Options& options) {
  if (options.code_page == 0) return CodePage::Default();
  const CodePage* page = CodePage::Find(options.code_page);
  if (page != nullptr) return *page;
  platform::ErrorWriteLine("describe: unknown code page " + std::to_string(options.code_page) + " (1252 is used)");
  return CodePage::Default();
}

// A description written in `encoding`, as the console can show it: as UTF-8 in a UTF-8 locale (a
// pipe too), as the bytes stored in any other.
void WriteDescription(std::string_view description, TextEncoding encoding, const CodePage& code_page) {
  // The locale is the run's: asked once, not for every line.
  static const bool utf8_locale = ConsoleLocaleIsUtf8();
  platform::ConsoleWrite(ConsoleText(description, encoding, code_page, utf8_locale, platform::ConsoleIsTerminal()));
}

// Shows one line; true when it tells that its description was not stored.
bool ShowFileLine(const FileLine& line, const CodePage& code_page) {
  platform::ConsoleWrite(line.held);
  if (line.outcome.stored) {
    WriteDescription(line.description, line.written_in, code_page);
    platform::ConsoleWrite("-ok");
  }
  platform::ConsoleWriteLine("");
  if (!line.attempted || line.outcome.stored) return false;
  platform::ErrorWriteLine("describe: cannot store the description of " + ConsoleName(line.name) + ": " +
                           ConsoleName(line.outcome.reason));
  return true;
}

// The folder's own name (empty at the root), in the file system's UTF-8: the store puts it into
// the encoding of descript.ion, or refuses it when that cannot hold it.
std::string FolderDescription(const platform::Folder& folder) {
  const std::string name = folder.Name();
  return name == "/" ? std::string() : name;
}

// The folder the run works on, opened once: everything is read and written through it, so that a
// parent renamed, swapped for a link or closed to searching meanwhile changes nothing. A folder
// that is gone has nowhere to keep a description.
platform::Folder OpenRunFolder() {
  int error = 0;
  platform::Folder folder = platform::Folder::OpenCurrent(&error);
  if (folder.IsOpen() && folder.Deleted()) {
    platform::ErrorWriteLine("The current folder has been deleted, aborting!");
    Halt(kExitFailed);
  }
  if (!folder.IsOpen()) {
    platform::ErrorWriteLine("The current folder cannot be opened (" + platform::ErrorText(error) + "), aborting!");
    Halt(kExitFailed);
  }
  return folder;
}

// The description the input line leaves for a field that starts with `start`. The field works in
// the encoding of descript.ion, `code_page` or UTF-8 (nullptr), so what the user types arrives
// in it; of the console-to-Windows conversion only the apostrophe rule is left. A text accepted
// exactly as it was shown is `start` itself, byte for byte, whatever its length and its
// apostrophes; an edited one is taken whole, not cut to the 80 characters of InputText, so that
// an edit near the end of a long pre-filled text loses nothing.
std::string AskDescription(std::string_view start, const CodePage* code_page) {
  std::string edited = EditField(start, kFieldWidth, 0, 0, code_page).text;
  if (edited == start) return edited;
  // The apostrophe rule of OemToAnsiText, over the whole text rather than its first 255 bytes.
  std::replace(edited.begin(), edited.end(), '\'', '"');
  return edited;
}

// The first file argument names the file; without one there is nothing to read back.
[[noreturn]] void ReadMode(const platform::Folder& folder, const Options& options, const CodePage& code_page) {
  if (options.files.empty()) {
    TellGetUsage();
    Halt(kExitFailed);
  }
  StoreFailure failure;
  TextEncoding encoding = TextEncoding::kAscii;
  const std::string description = GetDescription(folder, options.files[0], &failure, &encoding);
  StopOnFailure(failure);
  // The further lines of another manager's entry, each on a line of its own.
  std::string_view rest = description;
  for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    WriteDescription(rest.substr(0, end), encoding, code_page);
    platform::ConsoleWrite(platform::kConsoleLineEnd);
    rest.remove_prefix(end + 1);
  }
  WriteDescription(rest, encoding, code_page);
  Halt(kExitDone);
}

// The name column: the name, filled to its column, or on a line of its own when longer. A short
// name of printable ASCII alone is shown as it is, one cell a byte: most names are, and a run
// over a big folder asks this for every one of them.
std::string NameColumn(std::string_view name) {
  if (name.size() <= kShortNameCells &&
      std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    std::string column;
    column.reserve(kNameColumns + 2);
    column = name;
    column.append(kNameColumns - name.size(), ' ');
    column += "  ";
    return column;
  }
  const std::string shown_name = ConsoleName(name);
  const std::size_t cells = TerminalCells(shown_name);
  std::string column(shown_name);
  if (cells <= kShortNameCells) {
    column += AlignLeft(Str255(), static_cast<std::uint8_t>(kNameColumns - cells)).view();
    column += "  ";
  } else {
    column += platform::kConsoleLineEnd;
  }
  return column;
}

}  // namespace

int main() {
  if (!platform::OpenClosedStandardDescriptors()) Halt(kExitFailed);
  // Before any thread: every file made or replaced later takes its mode from this mask.
  platform::StartUpUmask();
  if (AnswerInfoRequest(platform::ProgramArguments())) Halt(kExitDone);
  if (!StartUp()) Halt(kExitFailed);
  CommandLinePtr command_line = CommandLine::Init();
  if (!command_line) Halt(kExitFailed);
  TellOptionWords(*command_line, "describe", KnownOptions(), kAnyFiles);
  const Options options = ReadOptions(*command_line, platform::ProgramArguments().empty());

  const CodePage& code_page = LegacyCodePage(options);
  const platform::Folder folder = OpenRunFolder();
  if (options.get) ReadMode(folder, options, code_page);

  platform::ConsoleWriteLine(kDescribeNotice);
  platform::ConsoleWriteLine(kRevision);

  if (options.usage) {
    ShowUsage();
    Halt(kExitFailed);
  }

  platform::ConsoleSetAttribute(7);

  const bool grouped = options.Grouped();
  const std::string folder_name = options.dir ? FolderDescription(folder) : std::string();
  DescriptionBatch batch(folder);
  HeldLines lines;
  std::int32_t not_stored = 0;
  // The outcomes a few thousand at a time: a big folder's all come at its last rewrite.
  auto show_due = [&lines, &not_stored, &code_page, &batch] {
    for (;;) {
      const std::vector<DescriptionBatch::Outcome> outcomes = batch.TakeOutcomes(4096);
      lines.Decide(outcomes, [&not_stored, &code_page](const FileLine& line) {
        not_stored += ShowFileLine(line, code_page) ? 1 : 0;
      });
      if (outcomes.size() < 4096) return;
    }
  };
  // The first mask's descript.ion is read and parsed while the folders are listed.
  if (grouped && !options.files.empty()) batch.Prepare(options.files.front());
  const MatchList matches = MatchingFiles(folder, options.files);
  Checksums checksums(folder, options, matches);
  for (std::size_t i = 0; i < matches.size(); ++i) {
    FileLine line;
    line.name = matches[i].name;
    const std::string path(matches[i].path);
    const std::string_view name = line.name;
    // What comes before the description: held in a grouped run, shown at once otherwise, since
    // the input line follows it.
    auto show = [&line, grouped](std::string_view text) {
      if (grouped) {
        line.held += text;
      } else {
        platform::ConsoleWrite(text);
      }
    };
    show(NameColumn(name));

    const Checksum checksum = ChecksumCounts(name, options) ? checksums.TakeNext() : Checksum();
    const Decision decision = DescriptionRule(name, options, folder_name, checksum);
    // Not a bounded text: a stored description accepted unchanged goes back whole.
    std::string description;
    // What the store is given is UTF-8 (a checksum, a default, the folder's name, text typed
    // into a UTF-8 field) unless typed into a field of the code page.
    WrittenIn written_in{TextEncoding::kUtf8, &code_page};
    switch (decision.kind) {
      case Decision::Kind::kNotStorable:
        show(kNotStorable);
        [[fallthrough]];
      case Decision::Kind::kNoChecksum:
        line.attempted = true;
        line.outcome.reason = decision.text;
        break;
      case Decision::Kind::kAsk: {
        StoreFailure failure;
        TextEncoding encoding = TextEncoding::kAscii;
        const std::string stored = GetDescription(folder, path, &failure, &encoding);
        StopOnFailure(failure);
        // The field edits in the file's encoding; a file of ASCII alone takes UTF-8.
        if (encoding == TextEncoding::kLegacy) written_in.encoding = TextEncoding::kLegacy;
        // The field holds one line: the first of an entry of several. Accepted as it is, it
        // leaves the entry whole, further lines and all.
        const std::string_view first_line = std::string_view(stored).substr(0, stored.find('\n'));
        description = AskDescription(decision.text + std::string(first_line),
                                     encoding == TextEncoding::kLegacy ? &code_page : nullptr);
        break;
      }
      case Decision::Kind::kStore:
        description = decision.text;
        break;
    }
    // The input line leaves the cursor on its first cell: this wipes the edited field.
    if (!grouped && decision.kind != Decision::Kind::kNotStorable) platform::ConsoleClearToEndOfLine();

    if (!description.empty()) {
      line.description = description;
      line.written_in = written_in.encoding;
      line.attempted = true;
      if (grouped) {
        line.decided = false;
        StopOnFailure(batch.Set(path, description, written_in));
      } else {
        StoreFailure failure;
        line.outcome.stored = SetDescription(folder, path, description, &line.outcome.reason, &failure, written_in);
        StopOnFailure(failure);
      }
    }
    lines.Hold(line);
    show_due();
  }
  // The workers end, and the cache is saved, before the run ends through Halt. The cache is
  // saved beside the last rewrite of descript.ion: for a big folder each takes as long as a
  // good part of the digests, and neither needs the other.
  // Without a thread for it the cache is saved first.
  platform::Thread saver;
  platform::StartOrRunHere(saver, [&checksums] { checksums.Finish(); });
  const StoreFailure finished = batch.Finish();
  saver.Join();
  StopOnFailure(finished);
  show_due();

  if (matches.empty()) {
    platform::ConsoleWriteLine("No matching files found!");
    Halt(kExitFailed);
  }
  Halt(not_stored > 0 ? kExitNotStored : kExitDone);
}
