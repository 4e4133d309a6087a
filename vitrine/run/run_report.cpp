/*
 * Puts the events of a run into console lines, in one wording for a folder listed alone and
 * another for a folder of a tree. A failure in a lone folder also fixes the exit code its pass
 * returns; in a tree it marks that folder as failed. Progress text ends in a carriage return and
 * stays on its line, so what is written next has to clear that line first. The tree's progress
 * takes its byte count from an atomic counter owned elsewhere.
 */
#include "vitrine/run/run_report.h"

#include <algorithm>

#include "lib/digests/cache.h"
#include "lib/digests/folder_digests.h"
#include "lib/platform/console.h"
#include "lib/platform/file.h"
#include "lib/file_names/file_names.h"
#include "lib/startup/startup.h"
#include "lib/text/text.h"
#include "vitrine/exit_codes.h"

namespace {

// Keeps the name short enough for the size to follow on the same line. Text that wrapped would
// leave its upper row behind, as a carriage return goes back no further than the start of the
// current row.
constexpr std::uint8_t kProgressNameWidth = 58;

// An empty path stands for the folder the run started in.
std::string Shown(const std::string& path) { return path.empty() ? "./" : path; }

std::string Grouped(std::uint64_t number) {
  const std::string text = ThousandsText(static_cast<std::int64_t>(number)).str();
  // For a text of blanks alone the search gives npos, at which substr would throw; the minimum
  // turns that into an empty result.
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// Why a folder's page could not be made, for its line in a tree; every name in it as the files
// are spelled, for the line's quoting.
std::string FailureText(const FolderRunResult& result) {
  // There is no default, so a compiler can point out a new failure that has no text yet. kNone
  // leaves the switch and gives an empty text.
  switch (result.failure) {
    case RunFailure::kIncludeNotFound:
      return "Include file " + result.file + " not found!";
    case RunFailure::kIncludeOutsideTree:
      return "Include file " + result.file + " is not inside the tree";
    case RunFailure::kIncludeNotOpened:
      return "Can not open include file " + result.file;
    case RunFailure::kPageNotMade:
      return "Can not create " + result.file + " (" + platform::ErrorText(result.error) + ")";
    case RunFailure::kPageNotPlaced:
      return "Can not put " + result.file + " in place (" + platform::ErrorText(result.error) + "), the old page stays";
    case RunFailure::kDescriptionsBroken:
      return result.descriptions.Text();
    case RunFailure::kFeedNotPlaced:
      return "Can not put " + result.file + " in place (" + platform::ErrorText(result.error) + "), the old feed stays";
    case RunFailure::kNone:
      break;
  }
  return std::string();
}

}  // namespace

// The whole line goes through ConsoleName, so a caller puts names into it as they are spelled.
void TellLine(std::string_view text) { platform::ConsoleWriteLine(ConsoleName(text)); }

void TellNote(std::string_view text) { platform::ConsoleNoteLine(ConsoleName(text)); }

void TellError(std::string_view text) { platform::ErrorWriteLine(ConsoleName(text)); }

// Reports and returns: ending the run and choosing the exit code stay with the caller.
void ReportFatalError(std::string_view reason) {
  platform::ConsoleWriteLine("");
  platform::ConsoleWriteLine(Headline("Fatal Error, Vitrine Aborted!").view());
  platform::ConsoleWriteLine("");
  platform::ConsoleWrite("Reason: ");
  platform::ConsoleWrite(ConsoleName(reason));
  platform::ConsoleAlert();
  platform::ConsoleWriteLine("");
  platform::ConsoleFlush();
}

void TellUntrustedCacheFolder() {
  const std::string note = DigestCache::FolderNote();
  if (!note.empty()) TellLine(note);
}

void ConsoleFolderReport::LeftAsItIs(std::string_view name, OutputState state) {
  // The :: is needed, since inside this method the plain name would find the method and not the
  // function that makes the text.
  platform::ConsoleWriteLine(::LeftAsItIs(Shown(name), state));
}

void ConsoleFolderReport::CacheFileNote(std::string_view note) {
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWriteLine(ConsoleName(note));
}

void ConsoleFolderReport::NoChecksum(std::string_view name, int error) {
  // The progress text may still stand on the line.
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWriteLine(ConsoleName(Shown(name)) + ": no checksum, " + DigestReasonText(error).str());
}

void AloneFolderReport::ListingStarts() {
  if (tell_cache_folder_) TellUntrustedCacheFolder();
}

// The progress text is for a person watching: a log or a page on a redirected output gets none.
void AloneFolderReport::ListingEntry(const SearchRecord& entry) {
  if (!platform::ConsoleIsTerminal()) return;
  // A shorter name would otherwise leave the end of the longer one before it on the line.
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWrite("Adding: ");
  platform::ConsoleWrite(ConsoleName(PathFit(Str255(entry.name), kProgressNameWidth).view()));
  platform::ConsoleWrite("  ");
  platform::ConsoleWrite(ThousandsText(static_cast<std::int64_t>(entry.size)).view());
  // Leaves the cursor at the start of the line, where the next text or a clear takes this one's
  // place.
  platform::ConsoleWrite("\r");
  platform::ConsoleFlush();
}

// Works in two stages: the failures of the lists and the index return from the first switch, and
// those of the page run go on to the second. Each way out sets exit_code_, which ListFolderPass
// returns. Something that could not be made gives kExitFailed, something that could not be put in
// place kExitNotPutInPlace.
void AloneFolderReport::Failed(const ListingFailure& failure) {
  switch (failure.step) {
    case ListingFailure::Step::kListsNotStarted:
      platform::ConsoleWriteLine("");
      platform::ErrorWriteLine(ProgramName() + ": " + ConsoleName(failure.lists.Text()));
      exit_code_ = kExitNotPutInPlace;
      return;
    case ListingFailure::Step::kIndexNotMade:
      platform::ConsoleWriteLine("ERROR: Can not create " + ConsoleName(failure.file) + ", aborting! (" +
                                 platform::ErrorText(failure.error) + ")");
      exit_code_ = kExitFailed;
      return;
    case ListingFailure::Step::kIndexNotPlaced:
      platform::ConsoleClearToEndOfLine();
      platform::ConsoleWriteLine("ERROR: Can not put " + ConsoleName(failure.file) + " in place (" +
                                 platform::ErrorText(failure.error) + "), the old index stays");
      exit_code_ = kExitNotPutInPlace;
      return;
    case ListingFailure::Step::kPage:
      break;
  }
  const FolderRunResult& result = failure.run;
  switch (result.failure) {
    case RunFailure::kIncludeNotFound:
    case RunFailure::kIncludeOutsideTree:  // only a tree run confines includes
      ReportFatalError("Include file " + ConsoleName(result.file) + " not found!");
      exit_code_ = kExitFailed;
      return;
    case RunFailure::kIncludeNotOpened:
      ReportFatalError("Can not open include file " + ConsoleName(result.file));
      exit_code_ = kExitFailed;
      return;
    case RunFailure::kPageNotPlaced:
      platform::ConsoleClearToEndOfLine();
      platform::ConsoleWriteLine("ERROR: Can not put " + ConsoleName(result.file) + " in place (" +
                                 platform::ErrorText(result.error) + "), the old page stays");
      exit_code_ = kExitNotPutInPlace;
      return;
    case RunFailure::kDescriptionsBroken:
      platform::ErrorWriteLine(ProgramName() + ": " + ConsoleName(result.descriptions.Text()));
      // The run-time error stop's line and code, without the stop.
      platform::ConsoleWriteLine(Join("Runtime error ", DecimalText(result.descriptions.error), " at $",
                                      HexText(result.descriptions.location, 8))
                                     .view());
      // The error number itself becomes the exit code: error 5 prints "Runtime error 5" and ends
      // the run with 5.
      exit_code_ = result.descriptions.error;
      return;
    case RunFailure::kFeedNotPlaced:
      platform::ConsoleClearToEndOfLine();
      platform::ConsoleWriteLine("ERROR: Can not put " + ConsoleName(result.file) + " in place (" +
                                 platform::ErrorText(result.error) + "), the old feed stays");
      exit_code_ = kExitNotPutInPlace;
      return;
    case RunFailure::kPageNotMade:
    case RunFailure::kNone:
      break;
  }
  // Reached for a page that could not be made, and for kNone, so a failure without a kind is still
  // told and still gives an exit code.
  platform::ConsoleWriteLine("ERROR: Can not create " + ConsoleName(result.file) + ", aborting! (" +
                             platform::ErrorText(result.error) + ")");
  exit_code_ = kExitFailed;
}

void AloneFolderReport::Listed(std::string_view name, const ListingCounts& counts) {
  // The last progress text still stands on this line.
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWriteLine(ConsoleName(name) + ": " + DecimalText(counts.entries_added).str() + " from " +
                             DecimalText(counts.entries_seen).str() + " files processed! " +
                             ThousandsText(counts.total_bytes).str() + " bytes. Good Bye!");
  platform::ConsoleFlush();
}

// A tree shows the progress of the whole tree instead of each file's.
void TreeFolderReport::ListingEntry(const SearchRecord& entry) {
  // Folder entries add nothing to the count, and without a counter nothing is counted.
  if (bytes_listed_ != nullptr && (entry.attributes & kAttrFolder) == 0) *bytes_listed_ += entry.size;
}

// Makes the reason and hands it to the overload for text, which writes the line and marks the
// folder. The text is a temporary that lasts until that call returns, so the overload must not
// keep the view.
void TreeFolderReport::Failed(const ListingFailure& failure) {
  switch (failure.step) {
    case ListingFailure::Step::kListsNotStarted:
      return Failed(failure.lists.Text());
    case ListingFailure::Step::kIndexNotMade:
      return Failed("Can not create " + failure.file + " (" + platform::ErrorText(failure.error) + ")");
    case ListingFailure::Step::kIndexNotPlaced:
      return Failed("Can not put " + failure.file + " in place (" + platform::ErrorText(failure.error) +
                    "), the old index stays");
    case ListingFailure::Step::kPage:
      return Failed(FailureText(failure.run));
  }
}

void TreeFolderReport::Failed(std::string_view reason) {
  // The reason may name files of the folder too.
  platform::ConsoleWriteLine(ConsoleName("ERROR: " + ::Shown(path_) + ": " + std::string(reason)));
  // Set here for both overloads, as the other one ends in this call.
  failed_ = true;
}

void TreeFolderReport::Told(std::string_view note, const std::vector<std::string>& errors) {
  if (!note.empty()) TellLine(note);
  for (const std::string& line : errors) TellError(line);
}

void TreeFolderReport::Listed(std::string_view name, const ListingCounts& counts) {
  // Goes out as a note and without the farewell, which a tree run writes once, after its totals.
  platform::ConsoleNoteLine(ConsoleName(Shown(name)) + ": " + DecimalText(counts.entries_added).str() + " from " +
                            DecimalText(counts.entries_seen).str() + " files processed! " +
                            ThousandsText(counts.total_bytes).str() + " bytes.");
}

// The counter is held by reference and must outlive the report. The clock starts here, so time
// spent between making the report and the first listing lowers the rate shown.
TreeReport::TreeReport(std::size_t folders, std::uint64_t bytes_total, const std::atomic<std::uint64_t>& bytes_listed)
    : folders_(folders),
      bytes_total_(bytes_total),
      bytes_listed_(bytes_listed),
      terminal_(platform::ConsoleIsTerminal()),
      start_(std::chrono::steady_clock::now()) {}

void TreeReport::Progress(std::size_t done) {
  // Asked once, in the constructor: redirected output gets no progress text.
  if (!terminal_) return;
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start_;
  ShowProgressLine("Folders", done, folders_, bytes_listed_.load(), bytes_total_, seconds.count());
}

// With 300,000,000 of 855,000,000 bytes after 100 seconds the rate is 3,000,000 bytes a second,
// shown as 3 MB/s. The other 555,000,000 bytes take 185 seconds, shown as "3:05 left".
void ShowProgressLine(std::string_view counted, std::uint64_t done, std::uint64_t total, std::uint64_t bytes,
                      std::uint64_t bytes_total, double seconds) {
  // Before any time has passed the rate is 0, which also leaves out the time left.
  const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
  std::string line = std::string(counted) + " " + DecimalText(static_cast<std::int64_t>(done)).str() + " of " +
                     DecimalText(static_cast<std::int64_t>(total)).str() + ", " + Grouped(bytes) + " of " +
                     Grouped(bytes_total) + " bytes, " + DecimalText(static_cast<std::int64_t>(rate / 1e6)).str() +
                     " MB/s";
  // Both numbers are unsigned: if more was listed than the total foresaw, the difference would
  // wrap to a huge number. A rate of 0 must not become the divisor.
  if (rate > 0 && bytes_total > bytes) {
    const auto left = static_cast<std::int64_t>(static_cast<double>(bytes_total - bytes) / rate);
    // Minutes are not turned into hours: 3700 seconds show as 61:40.
    line += ", " + DecimalText(left / 60).str() + ":" + (left % 60 < 10 ? "0" : "") + DecimalText(left % 60).str() +
            " left";
  }
  platform::ConsoleWrite(line);
  // Clears what a longer line before this one left to the right of the new text.
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWrite("\r");
  platform::ConsoleFlush();
}

// Writes the lines gathered for one folder together, over the progress text, and then draws the
// progress again below them. A call stands for one finished folder, as it raises the count by one.
void TreeReport::Show(const FolderLines& lines) {
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWrite(lines.console);
  if (!lines.errors.empty()) {
    std::string_view errors(lines.errors);
    // ErrorWriteLine ends the line itself, so the last line end comes off to avoid an empty line
    // after the errors.
    if (errors.ends_with(platform::kConsoleLineEnd)) errors.remove_suffix(platform::kConsoleLineEnd.size());
    platform::ErrorWriteLine(errors);
  }
  Progress(++shown_);
}
