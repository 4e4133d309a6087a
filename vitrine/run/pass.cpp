#include "vitrine/run/pass.h"

#include <string>

#include "lib/platform/console.h"
#include "lib/platform/file.h"
#include "lib/support/support.h"
#include "lib/text/text.h"
#include "vitrine/outputs/entry_index.h"
#include "vitrine/listing/folder_run.h"
#include "vitrine/run/ignore_file.h"
#include "vitrine/listing/listed_folder.h"
#include "vitrine/outputs/own_files.h"
#include "vitrine/page/page_text.h"
#include "vitrine/page/readme_block.h"

namespace {

constexpr std::string_view kApplication = "vitrine";

// The report of a run that failed: exit code 1, or kExitNotPutInPlace for a complete page that could
// not take the old one's place.
int RunFailed(const FolderRunResult& result) {
  switch (result.failure) {
    case RunFailure::kIncludeNotFound:
    case RunFailure::kIncludeOutsideTree:  // only a tree run confines includes
      ReportFatalError("Include file " + ConsoleName(result.file) + " not found!");
      return kExitFailed;
    case RunFailure::kIncludeNotOpened:
      ReportFatalError("Can not open include file " + ConsoleName(result.file));
      return kExitFailed;
    case RunFailure::kPageNotPlaced:
      platform::ConsoleClearToEndOfLine();
      platform::ConsoleWriteLine("ERROR: Can not put " + ConsoleName(result.file) + " in place (" +
                                 platform::ErrorText(result.error) + "), the old page stays");
      return kExitNotPutInPlace;
    case RunFailure::kDescriptionsBroken:
      platform::ErrorWriteLine(FileNameSplit(szParam0).str() + ": " + ConsoleName(result.descriptions.Text()));
      // The run-time error stop's line and code, without the stop.
      platform::ConsoleWriteLine(Join("Runtime error ", DecimalText(result.descriptions.error), " at $",
                                      HexText(result.descriptions.location, 8))
                                     .view());
      return result.descriptions.error;
    case RunFailure::kFeedNotPlaced:
      platform::ConsoleClearToEndOfLine();
      platform::ConsoleWriteLine("ERROR: Can not put " + ConsoleName(result.file) + " in place (" +
                                 platform::ErrorText(result.error) + "), the old feed stays");
      return kExitNotPutInPlace;
    case RunFailure::kPageNotMade:
    case RunFailure::kNone:
      break;
  }
  platform::ConsoleWriteLine("ERROR: Can not create " + ConsoleName(result.file) + ", aborting! (" +
                             platform::ErrorText(result.error) + ")");
  return kExitFailed;
}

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
  for (const std::string& line : ConfigurationProblems(*configuration, config.shown)) platform::ErrorWriteLine(line);
  // A tree reads every folder's ignore file on its way down, this one too.
  if (!options.tree) {
    std::string shown = current.DisplayPath();
    if (!shown.empty() && !shown.ends_with('/')) shown += '/';
    std::vector<std::string> problems;
    ReadIgnoreFile(current, shown + std::string(kIgnoreFileName), &settings->exclusions.ignored, &problems);
    for (const std::string& line : problems) platform::ErrorWriteLine(line);
  }
  if (!settings->unknown_checksum.empty()) {
    platform::ErrorWriteLine("vitrine: unknown checksum " + settings->unknown_checksum + " (MD5 is used)");
  }
  if (!settings->unknown_code_page.empty()) {
    platform::ErrorWriteLine("vitrine: unknown code page " + settings->unknown_code_page + " (1252 is used)");
  }
  return configuration;
}

}  // namespace

void ReportFatalError(std::string_view reason) {
  platform::ConsoleWriteLine("");
  platform::ConsoleWriteLine(GuruHeadline("Fatal Error, Vitrine Aborted!").view());
  platform::ConsoleWriteLine("");
  platform::ConsoleWrite("Reason: ");
  platform::ConsoleWrite(reason);
  platform::ConsoleAlert();
  platform::ConsoleWriteLine("");
  platform::ConsoleFlush();
}

int ListFolderPass(const VitrineOptions& options, platform::Folder current, const ConfigLocation& config,
                   ChecksumLists& checksum_lists, VitrineSettings* used) {
  VitrineSettings settings;
  IniFilePtr configuration = ReadConfiguration(options, current, config, &settings);
  if (!configuration) return kExitFailed;
  if (used != nullptr) *used = settings;
  // Nothing is written when one output would take another's place.
  if (const std::string clash = OutputClash(settings); !clash.empty()) {
    platform::ConsoleWriteLine("ERROR: " + clash + ", aborting!");
    return kExitFailed;
  }

  // Before the checksum list prologue, whose notes already go where the console lines of a page
  // on standard output belong.
  if (settings.page_name.empty()) platform::ConsoleToStandardError();
  // A hand-written page under the page's name stays, and so does the rest of the folder: the run
  // has nothing to do here, which is no failure.
  if (!settings.page_name.empty()) {
    const OutputState page = PageState(current, settings.page_name);
    if (page == OutputState::kLink || (page == OutputState::kForeign && !options.force)) {
      platform::ConsoleWriteLine(LeftAsItIs(settings.page_name, page));
      return kExitDone;
    }
  }
  if (settings.cached && (!settings.options.no_md5 || !options.checksum_lists.Empty())) TellUntrustedCacheFolder();
  ChooseShownFiles(current, &settings);
  if (!options.checksum_lists.Empty()) {
    const ListStart how{options.force, AnythingToList(current, settings)};
    const StoreFailure failure = checksum_lists.Start(current, options.checksum_lists, {}, how);
    if (failure.Failed()) {
      platform::ConsoleWriteLine("");
      platform::ErrorWriteLine(FileNameSplit(szParam0).str() + ": " + failure.Text());
      return kExitNotPutInPlace;
    }
  }

  const ListedFolder folder(std::move(current));
  const std::unique_ptr<PageWriter> style = MakePageWriter(settings, folder, checksum_lists);
  EntryIndex index;
  IndexedPage indexed(*style, index);
  bool indexing = !settings.json_name.empty();
  if (indexing) {
    const OutputState state = IndexState(folder.Handle(), settings.json_name);
    if (state == OutputState::kLink || (state == OutputState::kForeign && !options.force)) {
      platform::ConsoleWriteLine(LeftAsItIs(settings.json_name, state));
      indexing = false;
    }
  }
  if (indexing) {
    const int error = index.Create(folder.Handle(), settings.json_name, *settings.code_page);
    if (error != 0) {
      checksum_lists.Abandon();
      platform::ConsoleWriteLine("ERROR: Can not create " + ConsoleName(settings.json_name) + ", aborting! (" +
                                 platform::ErrorText(error) + ")");
      return kExitFailed;
    }
  }
  const FolderRunResult result =
      FolderRun(settings, folder, checksum_lists).Run(indexing ? static_cast<PageWriter&>(indexed) : *style);
  if (!result.Done()) {
    index.Abandon();
    checksum_lists.Abandon();
    return RunFailed(result);
  }
  // The page is in place by now: an index that cannot follow it leaves the old index, as a page
  // that cannot be put in place leaves the old page.
  if (indexing) {
    const int error = index.Close();
    if (error != 0) {
      checksum_lists.Abandon();
      platform::ConsoleClearToEndOfLine();
      platform::ConsoleWriteLine("ERROR: Can not put " + ConsoleName(settings.json_name) + " in place (" +
                                 platform::ErrorText(error) + "), the old index stays");
      return kExitNotPutInPlace;
    }
  }

  // The last progress text still stands on this line.
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWriteLine(ConsoleName(settings.page_name) + ": " + DecimalText(result.counts.entries_added).str() + " from " +
                             DecimalText(result.counts.entries_seen).str() + " files processed! " +
                             ThousandsText(result.counts.total_bytes).str() + " bytes. Good Bye!");
  platform::ConsoleFlush();
  // A run whose lists or configuration stay the old ones has not ended well.
  if (checksum_lists.End() != 0) return kExitNotPutInPlace;

  configuration->SetItem("LastRun", Datum());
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
    platform::ConsoleWriteLine(ConsoleName("ERROR: " + problem + ", aborting!"));
    platform::ConsoleFlush();
    pass.exit_code = kExitFailed;
    return pass;
  }
  const std::vector<bool> chosen = choose ? choose(*pass.tree) : std::vector<bool>(pass.tree->FolderCount(), true);
  if (std::find(chosen.begin(), chosen.end(), true) == chosen.end()) return pass;
  if (before != nullptr) pass.tree->CarryListedFrom(*before);
  const TreeTotals totals = pass.tree->Run(chosen);
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWriteLine(DecimalText(totals.folders).str() + " folders, " + DecimalText(totals.files).str() +
                             " files, " + ThousandsText(totals.bytes).str() + " bytes. Good Bye!");
  platform::ConsoleFlush();
  if (totals.failed != 0) {
    platform::ConsoleWriteLine("Folders that failed: " + DecimalText(totals.failed).str());
    platform::ConsoleFlush();
    pass.exit_code = kExitFolderFailed;
    return pass;
  }
  pass.configuration->SetItem("LastRun", Datum());
  if (pass.configuration->Done(false) != 0) pass.exit_code = kExitNotPutInPlace;
  return pass;
}
