#include "vitrine/run/pass.h"

#include <string>

#include "lib/platform/console.h"
#include "lib/platform/file.h"
#include "lib/dates/dates.h"
#include "lib/startup/startup.h"
#include "lib/text/text.h"
#include "vitrine/listing/folder_listing.h"
#include "vitrine/run/ignore_file.h"
#include "vitrine/run/run_report.h"
#include "vitrine/outputs/own_files.h"
#include "vitrine/page/page_text.h"
#include "vitrine/page/page_words.h"
#include "vitrine/page/readme_block.h"

namespace {

constexpr std::string_view kApplication = "vitrine";

// The configuration at `config` and the settings it gives, its warnings told; none, after the
// fatal error report, when it cannot be read.
IniFilePtr ReadConfiguration(const VitrineOptions& options, const platform::Folder& current,
                             const ConfigLocation& config, VitrineSettings* settings) {
  int config_error = 0;
  IniFilePtr configuration = OpenConfigFile(current, config, kApplication, &config_error);
  // A page made without its settings would go elsewhere and list what is to stay unlisted.
  if (config_error != 0) {
    ReportFatalError(config.shown + ": INI file cannot be read (" + LoadErrorText(config_error) + "), aborting!");
    return nullptr;
  }
  *settings = ReadSettings(options, *configuration, config.shown);
  // Before the first look at a list, and before any thread of the run starts.
  SetChecksumListNames(settings->list_names);
  for (const std::string& line : ConfigurationProblems(*configuration, config.shown)) TellError(line);
  // A tree reads every folder's ignore file on its way down, this one too.
  if (!options.tree) {
    std::string shown = current.DisplayPath();
    if (!shown.empty() && !shown.ends_with('/')) shown += '/';
    std::vector<std::string> problems;
    ReadIgnoreFile(current, shown + std::string(kIgnoreFileName), &settings->exclusions.ignored, &problems);
    for (const std::string& line : problems) TellError(line);
  }
  if (!settings->unknown_checksum.empty()) {
    TellError("vitrine: unknown checksum " + settings->unknown_checksum + " (MD5 is used)");
  }
  if (settings->style == PageStyle::kModern && FindPageWords(settings->language) == nullptr) {
    platform::ErrorWriteLine("vitrine: no page words for the language " + settings->language + " (English is used)");
  }
  if (!settings->unknown_code_page.empty()) {
    TellError("vitrine: unknown code page " + settings->unknown_code_page + " (1252 is used)");
  }
  return configuration;
}

}  // namespace

int ListFolderPass(const VitrineOptions& options, platform::Folder current, const ConfigLocation& config,
                   ChecksumLists& checksum_lists, VitrineSettings* used) {
  VitrineSettings settings;
  IniFilePtr configuration = ReadConfiguration(options, current, config, &settings);
  if (!configuration) return kExitFailed;
  if (used != nullptr) *used = settings;
  // Nothing is written when one output would take another's place.
  if (const std::string clash = OutputClash(settings); !clash.empty()) {
    TellLine("ERROR: " + clash + ", aborting!");
    return kExitFailed;
  }

  // Before the checksum list prologue, whose notes already go where the console lines of a page
  // on standard output belong.
  if (settings.page_name.empty()) platform::ConsoleToStandardError();
  AloneFolderReport report(settings.cached && (!settings.options.no_md5 || !options.checksum_lists.Empty()));
  FolderPlan plan{settings, settings.threads, "", nullptr, {}};
  plan.shown = ChooseShownFiles(current, settings);
  const FolderListing listing = ListFolder(plan, std::move(current), checksum_lists, report);
  if (listing.outcome == FolderListing::Outcome::kLeftAsItIs) return kExitDone;
  if (listing.outcome == FolderListing::Outcome::kFailed) return report.ExitCode();
  report.Listed(settings.page_name, listing.counts);
  // A run whose lists or configuration stay the old ones has not ended well.
  if (checksum_lists.End() != 0) return kExitNotPutInPlace;

  configuration->SetItem("LastRun", DateText());
  if (configuration->Done(false) != 0) return kExitNotPutInPlace;
  return kExitDone;
}

TreePass ListTreePass(const VitrineOptions& options, const platform::Folder& current, const ConfigLocation& config,
                      const TreeChoice& choose, const std::atomic<bool>* stop, const TreeRun* before) {
  TreePass pass;
  VitrineSettings settings;
  pass.configuration = ReadConfiguration(options, current, config, &settings);
  if (!pass.configuration) {
    pass.exit_code = kExitFailed;
    return pass;
  }
  if (settings.cached && (!settings.options.no_md5 || !options.checksum_lists.Empty())) TellUntrustedCacheFolder();
  pass.tree = std::make_unique<TreeRun>(options, *pass.configuration, config.shown, current);
  pass.tree->StopWhen(stop);
  const std::string problem = pass.tree->Walk();
  if (!problem.empty()) {
    TellLine("ERROR: " + problem + ", aborting!");
    platform::ConsoleFlush();
    pass.exit_code = kExitFailed;
    return pass;
  }
  const std::vector<bool> chosen = choose ? choose(*pass.tree) : std::vector<bool>(pass.tree->FolderCount(), true);
  if (std::find(chosen.begin(), chosen.end(), true) == chosen.end()) return pass;
  if (before != nullptr) pass.tree->CarryListedFrom(*before);
  const TreeTotals totals = pass.tree->Run(chosen);
  platform::ConsoleClearToEndOfLine();
  TellLine(DecimalText(totals.folders).str() + " folders, " + DecimalText(totals.files).str() + " files, " +
           ThousandsText(totals.bytes).str() + " bytes. Good Bye!");
  platform::ConsoleFlush();
  if (totals.failed != 0) {
    TellLine("Folders that failed: " + DecimalText(totals.failed).str());
    platform::ConsoleFlush();
    pass.exit_code = kExitFolderFailed;
    return pass;
  }
  pass.configuration->SetItem("LastRun", DateText());
  if (pass.configuration->Done(false) != 0) pass.exit_code = kExitNotPutInPlace;
  return pass;
}
