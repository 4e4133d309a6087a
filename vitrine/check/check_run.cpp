#include "vitrine/check/check_run.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/digests/pool.h"
#include "lib/platform/console.h"
#include "lib/platform/file.h"
#include "lib/text/text.h"
#include "vitrine/outputs/entry_index.h"
#include "vitrine/check/folder_check.h"
#include "vitrine/page/page_text.h"
#include "vitrine/run/pass.h"
#include "vitrine/run/run_report.h"
#include "vitrine/run/tree_run.h"

namespace {

using Clock = std::chrono::steady_clock;

// The progress line on a terminal: files and bytes done of all, rate and time left; at most a
// few times a second, so that a tree of small files is not slowed by its own progress.
class Progress {
 public:
  Progress(std::uint64_t files, std::uint64_t bytes)
      : files_total_(files), bytes_total_(bytes), shown_(platform::ConsoleIsTerminal()), start_(Clock::now()) {}

  void Done(std::uint64_t bytes) {
    ++files_;
    bytes_ += bytes;
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(200) && files_ != files_total_) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    ShowProgressLine("Files", files_, files_total_, bytes_, bytes_total_, seconds);
  }

  std::uint64_t Files() const { return files_; }
  std::uint64_t Bytes() const { return bytes_; }

 private:
  std::uint64_t files_total_;
  std::uint64_t bytes_total_;
  std::uint64_t files_ = 0;
  std::uint64_t bytes_ = 0;
  bool shown_;
  Clock::time_point start_;
  Clock::time_point last_;
};

std::string JsonDigest(const Digest& digest) {
  return digest.size == 0 ? "null" : "\"" + DigestText(digest).str() + "\"";
}

std::string JsonResult(const CheckResult& result) {
  std::string json = "{\"path\":" + JsonString(AsUtf8(result.path, CodePage::Default()));
  json += ",\"algorithm\":";
  json += result.algorithm ? JsonString(FunctionsOf(*result.algorithm).name) : "null";
  json += ",\"outcome\":" + JsonString(OutcomeWord(result.outcome));
  json += ",\"listed\":" + JsonDigest(result.listed);
  json += ",\"actual\":" + JsonDigest(result.actual);
  json += ",\"size\":";
  json += result.size ? DecimalText(static_cast<std::int64_t>(*result.size)).str() : "null";
  json += ",\"line\":";
  json +=
      result.outcome == CheckOutcome::kMalformed ? DecimalText(static_cast<std::int64_t>(result.line)).str() : "null";
  json += ",\"reason\":";
  json += result.reason.empty() ? "null" : JsonString(AsUtf8(result.reason, CodePage::Default()));
  return json + "}";
}

// The console line of a result that is not OK.
std::string ConsoleLine(const CheckResult& result) {
  std::string line(OutcomeWord(result.outcome));
  line += " " + ConsoleName(result.path);
  if (result.outcome == CheckOutcome::kMalformed)
    line += ":" + DecimalText(static_cast<std::int64_t>(result.line)).str();
  if (result.algorithm) line += " (" + std::string(FunctionsOf(*result.algorithm).name) + ")";
  if (!result.reason.empty()) line += ": " + result.reason;
  return line;
}

// The JSON report on standard output, written in pieces of some size so that a big tree costs
// few writes; false once a write failed.
class JsonOut {
 public:
  bool Add(std::string_view text, bool last = false) {
    pending_ += text;
    if (pending_.size() < 65536 && !last) return ok_;
    platform::File out = platform::File::StandardOutput();
    if (ok_) ok_ = out.Write(pending_.data(), pending_.size()) == 0;
    pending_.clear();
    return ok_;
  }

 private:
  std::string pending_;
  bool ok_ = true;
};

}  // namespace

int CheckPass(const VitrineOptions& options, const platform::Folder& current, const ConfigLocation& config) {
  // Before anything is flushed, so that the banner goes to standard error too.
  if (options.json) platform::ConsoleToStandardError();
  int config_error = 0;
  IniFilePtr configuration = OpenConfigFile(current, config, "vitrine", &config_error);
  if (config_error != 0) {
    ReportFatalError(config.shown + ": INI file cannot be read (" + platform::ErrorText(config_error) + "), aborting!");
    return kExitFailed;
  }
  const VitrineSettings settings = ReadSettings(options, *configuration, config.shown);
  // The lists are read back under the names the runs gave them, before any thread starts.
  SetChecksumListNames(settings.list_names);
  const std::int64_t now_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  FolderCheck check(settings.threads, settings.cached, settings.check_every_days, now_ns);

  std::unique_ptr<TreeRun> tree;
  if (options.tree) {
    tree = std::make_unique<TreeRun>(options, *configuration, config.shown, current);
    if (const std::string problem = tree->Walk(); !problem.empty()) {
      TellLine("ERROR: " + problem + ", aborting!");
      platform::ConsoleFlush();
      return kExitFailed;
    }
  }
  std::vector<FolderCheck::FolderToPlan> folders;
  for (std::size_t i = 0; i < (tree ? tree->FolderCount() : 1); ++i) {
    const VitrineSettings* folder_settings = tree ? tree->SettingsOf(i) : &settings;
    if (folder_settings != nullptr) folders.push_back({tree ? tree->PathOf(i) : "", &folder_settings->exclusions});
  }
  check.Plan(current, folders);

  std::array<std::uint64_t, kCheckOutcomeCount> counts{};
  JsonOut json;
  if (options.json) json.Add("{\"version\":1,\"results\":[");
  bool first = true;
  const auto report = [&](const CheckResult& result) {
    ++counts[static_cast<std::size_t>(result.outcome)];
    if (options.json) {
      json.Add((first ? "\n" : ",\n") + JsonResult(result));
      first = false;
    }
    if (result.outcome == CheckOutcome::kOK) return;
    platform::ConsoleClearToEndOfLine();
    platform::ConsoleWriteLine(ConsoleLine(result));
  };
  Progress progress(check.FilesToRead(), check.BytesToRead());
  check.Verify(
      current, [&](std::uint64_t bytes) { progress.Done(bytes); },
      [&](std::vector<CheckResult> results) {
        for (const CheckResult& result : results) report(result);
      });

  std::string summary = "Checked " + DecimalText(static_cast<std::int64_t>(progress.Files())).str() + " files, " +
                        TrimLeading(ThousandsText(static_cast<std::int64_t>(progress.Bytes()))).str() + " bytes";
  if (check.FilesNotDue() != 0) {
    summary += " (" + DecimalText(static_cast<std::int64_t>(check.FilesNotDue())).str() + " not due)";
  }
  summary += ":";
  std::string json_summary = "\n],\"summary\":{";
  for (std::size_t i = 0; i < kCheckOutcomeCount; ++i) {
    const std::string_view word = OutcomeWord(static_cast<CheckOutcome>(i));
    const std::string count = DecimalText(static_cast<std::int64_t>(counts[i])).str();
    summary += (i == 0 ? " " : ", ") + count + " " + std::string(word);
    json_summary += (i == 0 ? "" : ",") + JsonString(word) + ":" + count;
  }
  json_summary += ",\"not_due\":" + DecimalText(static_cast<std::int64_t>(check.FilesNotDue())).str();
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWriteLine(summary);
  platform::ConsoleFlush();
  if (options.json && !json.Add(json_summary + "}}\n", true)) {
    platform::ErrorWriteLine("vitrine: the report cannot be written to standard output");
    return kExitFailed;
  }

  const auto any = [&](CheckOutcome outcome) { return counts[static_cast<std::size_t>(outcome)] != 0; };
  if (any(CheckOutcome::kCorrupt)) return kExitCheckCorrupt;
  if (any(CheckOutcome::kUnreadable)) return kExitCheckUnreadable;
  if (any(CheckOutcome::kChanged) || any(CheckOutcome::kMissing) || any(CheckOutcome::kMalformed) ||
      (options.strict && any(CheckOutcome::kNew))) {
    return kExitCheckDifferences;
  }
  return kExitDone;
}
