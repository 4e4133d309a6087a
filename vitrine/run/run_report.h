// What a run of vitrine tells on the console: its lines (TellLine and the like), the report of a
// folder listed alone and of each folder of a tree, with the words each kind of run has always
// used, and a tree's lines in the walk's order under its progress line. Every name goes out
// through ConsoleName, so that a name cannot steer the terminal.
#ifndef VITRINE_RUN_REPORT_H_
#define VITRINE_RUN_REPORT_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/platform/console.h"
#include "vitrine/listing/folder_report.h"

// The lines of a run. Every one goes out through ConsoleName whole: the words around the names
// are printable text, so a line is changed only where a name in it would steer a terminal.
void TellLine(std::string_view text);   // a console line
void TellNote(std::string_view text);   // a console line that only tells how the run goes: none while quiet (-q)
void TellError(std::string_view text);  // a line on standard error

// The fatal error report; the caller ends the run with exit code 1.
void ReportFatalError(std::string_view reason);

// The progress line of a long run, for a person watching, written over itself: "Folders 3 of 10,
// 1,024 of 4,096 bytes, 12 MB/s, 0:03 left", `counted` naming what is counted.
void ShowProgressLine(std::string_view counted, std::uint64_t done, std::uint64_t total, std::uint64_t bytes,
                      std::uint64_t bytes_total, double seconds);

// At the start of a run that would use the digest cache: a console line when the cache folder is
// not the user's alone, so that no file's digest comes from the cache (DigestCache::FolderNote).
void TellUntrustedCacheFolder();

// The lines both kinds of run tell alike, each file named by `path` (from the top of a tree,
// each name followed by "/"; empty for the top or a folder listed alone) and its name.
class ConsoleFolderReport : public FolderReport {
 public:
  explicit ConsoleFolderReport(std::string path) : path_(std::move(path)) {}
  void LeftAsItIs(std::string_view name, OutputState state) override;
  void CacheFileNote(std::string_view note) override;
  void NoChecksum(std::string_view name, int error) override;

 protected:
  std::string Shown(std::string_view name) const { return path_ + std::string(name); }
  const std::string path_;
};

// The report of a folder listed alone: the progress line on a terminal, a failure as the run's
// end, and its summary line as the run's last.
class AloneFolderReport : public ConsoleFolderReport {
 public:
  // `tell_cache_folder`: the run may use the digest cache.
  explicit AloneFolderReport(bool tell_cache_folder) : ConsoleFolderReport(""), tell_cache_folder_(tell_cache_folder) {}
  void ListingStarts() override;
  void ListingEntry(const SearchRecord& entry) override;
  void Failed(const ListingFailure& failure) override;
  // The summary line of the page `name`, which ends the run's report.
  void Listed(std::string_view name, const ListingCounts& counts);
  // The exit code of the failure told: 1, kExitNotPutInPlace, or the errno of a failed read of
  // descript.ion; 0 while none was told.
  int ExitCode() const { return exit_code_; }

 private:
  bool tell_cache_folder_;
  int exit_code_ = 0;
};

// The lines of one folder of a tree, held until the tree shows them in its order.
struct FolderLines {
  std::string console;  // its console lines, its summary line last
  std::string errors;   // its lines for standard error
};

// The report of a folder of a tree, on the worker that lists it: its lines, held for the tree's
// order (those that other modules tell on this thread meanwhile too), a failure as a line of its
// own, and the bytes listed for the tree's progress line.
class TreeFolderReport : public ConsoleFolderReport {
 public:
  // `bytes_listed` is added to as each file is listed.
  TreeFolderReport(std::string path, std::atomic<std::uint64_t>* bytes_listed)
      : ConsoleFolderReport(std::move(path)), bytes_listed_(bytes_listed), capture_(&lines_.console, &lines_.errors) {}
  // Lines told about the folder before its listing: on its configuration and ignore file.
  void Told(std::string_view note, const std::vector<std::string>& errors);
  void ListingEntry(const SearchRecord& entry) override;
  void Failed(const ListingFailure& failure) override;
  // The folder cannot be listed, for `reason` (which may name its files).
  void Failed(std::string_view reason);
  // The folder's line, its page `name` and its counts.
  void Listed(std::string_view name, const ListingCounts& counts);
  bool HasFailed() const { return failed_; }
  // The lines held so far; call once, when the folder's run is over.
  FolderLines TakeLines() { return std::move(lines_); }

 private:
  std::atomic<std::uint64_t>* bytes_listed_;
  bool failed_ = false;
  FolderLines lines_;
  platform::ConsoleCapture capture_;
};

// The console of a tree run, on the thread that takes the folders' results: each folder's lines in
// the walk's order, and on a terminal the progress line below them (folders done of all, bytes of
// the listed files, rate and time left).
class TreeReport {
 public:
  // For `folders` folders whose files hold `bytes_total` bytes, `bytes_listed` of them listed so
  // far.
  TreeReport(std::size_t folders, std::uint64_t bytes_total, const std::atomic<std::uint64_t>& bytes_listed);
  // True when a progress line is shown: a person is watching.
  bool ShowsProgress() const { return terminal_; }
  // The progress line, `done` folders shown so far.
  void Progress(std::size_t done);
  // The folders shown so far.
  std::size_t Shown() const { return shown_; }
  // The lines of the next folder in the walk's order, then the progress line.
  void Show(const FolderLines& lines);

 private:
  const std::size_t folders_;
  const std::uint64_t bytes_total_;
  const std::atomic<std::uint64_t>& bytes_listed_;
  const bool terminal_;
  const std::chrono::steady_clock::time_point start_;
  std::size_t shown_ = 0;
};

#endif  // VITRINE_RUN_REPORT_H_
