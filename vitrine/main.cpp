// vitrine, the folder page generator: writes an HTML page listing the current folder.
#include <clocale>
#include <memory>
#include <string>

#include "lib/kommando/kommando.h"
#include "lib/kommando/known_options.h"
#include "lib/pd_ini/pd_ini.h"
#include "lib/platform/console.h"
#include "lib/platform/file.h"
#include "lib/platform/folder.h"
#include "lib/platform/process.h"
#include "lib/support/support.h"
#include "lib/text/text.h"
#include "vitrine/checksum_list.h"
#include "vitrine/classic_page.h"
#include "vitrine/config_location.h"
#include "vitrine/entry_index.h"
#include "vitrine/folder_run.h"
#include "vitrine/listed_folder.h"
#include "vitrine/modern_page.h"
#include "vitrine/page_text.h"
#include "vitrine/settings.h"
#include "vitrine/tree_run.h"
#include "vitrine/usage.h"

namespace {

constexpr std::string_view kConfigName = "vitrine.ini";
constexpr std::string_view kApplication = "vitrine";

// The fatal error report; the run ends with exit code 1.
[[noreturn]] void FatalError(std::string_view reason) {
  platform::ConsoleWriteLine("");
  platform::ConsoleWriteLine(GuruHeadline("Fatal Error, Vitrine Aborted!").view());
  platform::ConsoleWriteLine("");
  platform::ConsoleWrite("Reason: ");
  platform::ConsoleWrite(reason);
  platform::ConsoleAlert();
  platform::ConsoleWriteLine("");
  Halt(1);
}

// Exit code of a run whose page, list, configuration or descript.ion could not be put in place:
// the old file stays, and the line before says which and why.
constexpr int kNotPutInPlace = 2;

// Exit code of a tree run in which a folder could not be listed or its page written: every other
// folder is done, and the folder's line says why.
constexpr int kFolderFailed = 3;

// The tree run of -Tree over `top`; ends the program.
[[noreturn]] void RunTree(const VitrineOptions& options, TConfigFile& configuration, const std::string& config_path,
                          const platform::Folder& top, TKommandoZeile& command_line) {
  TreeRun tree(options, configuration, config_path, top);
  const std::string problem = tree.Walk();
  if (!problem.empty()) {
    platform::ConsoleWriteLine("ERROR: " + problem + ", aborting!");
    Halt(1);
  }
  const TreeTotals totals = tree.Run();
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWriteLine(DecimalText(totals.folders).str() + " folders, " + DecimalText(totals.files).str() +
                             " files, " + ThousandsText(totals.bytes).str() + " bytes. Good Bye!");
  platform::ConsoleFlush();
  if (totals.failed != 0) {
    platform::ConsoleWriteLine("Folders that failed: " + DecimalText(totals.failed).str());
    Halt(kFolderFailed);
  }
  configuration.SetItem("LastRun", Datum());
  if (configuration.Done(false) != 0) Halt(kNotPutInPlace);
  command_line.Done();
  Halt(0);
}

// The report of a run that failed; the run ends with exit code 1, or kNotPutInPlace for a complete
// page that could not take the old one's place.
[[noreturn]] void RunFailed(const FolderRunResult& result) {
  switch (result.failure) {
    case RunFailure::kIncludeNotFound:
      FatalError("Include file " + result.file + " not found!");
    case RunFailure::kIncludeNotOpened:
      FatalError("Can not open include file " + result.file);
    case RunFailure::kPageNotPlaced:
      platform::ConsoleClearToEndOfLine();
      platform::ConsoleWriteLine("ERROR: Can not put " + result.file + " in place (" +
                                 platform::ErrorText(result.error) + "), the old page stays");
      Halt(kNotPutInPlace);
    case RunFailure::kDescriptionsBroken:
      platform::ErrorWriteLine(FileNameSplit(szParam0).str() + ": " + result.descriptions.Text());
      RunError(result.descriptions.error, result.descriptions.location);
    case RunFailure::kPageNotMade:
    case RunFailure::kNone:
      break;
  }
  platform::ConsoleWriteLine("ERROR: Can not create " + result.file + ", aborting! (" +
                             platform::ErrorText(result.error) + ")");
  Halt(1);
}

[[noreturn]] void IndexFailed(const std::string& name, int error) {
  platform::ConsoleWriteLine("ERROR: Can not create " + name + ", aborting! (" + platform::ErrorText(error) + ")");
  Halt(1);
}

}  // namespace

int main() {
  if (!platform::OpenClosedStandardDescriptors()) Halt(1);
  // Process-wide, so that every way out, the run-time error stop of the prologue's descript.ion
  // included, drops an unfinished list.
  static ChecksumLists checksum_lists;

  if (AnswerInfoRequest(platform::ProgramArguments())) Halt(0);
  if (!SupportStartup()) Halt(1);
  // Sort=Name goes by the user's collation, as ls does.
  std::setlocale(LC_COLLATE, "");
  platform::ConsoleWriteLine(kBannerName);
  platform::ConsoleWriteLine(kBannerCopyright);
  platform::ConsoleWriteLine("vitrine -? for help about commandline options");

  // Every file of the run is reached through this one handle of the folder it lists.
  int folder_error = 0;
  platform::Folder current = platform::Folder::OpenCurrent(&folder_error);
  if (!current.IsOpen()) {
    FatalError("The current folder cannot be opened (" + platform::ErrorText(folder_error) + "), aborting!");
  }
  if (current.Deleted()) FatalError("The current folder has been deleted, aborting!");

  const ConfigLocation config = FindConfigFile(current, kConfigName);
  if (!config.found) FatalError(Join(kConfigName, ": INI file not found, aborting!"));
  platform::ConsoleWriteLine("Using config file: " + config.shown);

  PKommandoZeile command_line = TKommandoZeile::Init();
  if (!command_line) Halt(1);
  TellUnknownOptions(*command_line, "vitrine", KnownOptions(), false);
  const VitrineOptions options = ReadOptions(*command_line);
  if (options.help) {
    ShowHelp();
    Halt(0);
  }
  int config_error = 0;
  PConfigFile configuration = OpenConfigFile(current, config, kApplication, &config_error);
  // A page made without its settings would go elsewhere and list what is to stay unlisted.
  if (config_error != 0) {
    FatalError(config.shown + ": INI file cannot be read (" + platform::ErrorText(config_error) + "), aborting!");
  }
  const VitrineSettings settings = ReadSettings(options, *configuration, config.shown);
  if (!settings.unknown_checksum.empty()) {
    platform::ErrorWriteLine("vitrine: unknown checksum " + settings.unknown_checksum + " (MD5 is used)");
  }
  if (!settings.unknown_code_page.empty()) {
    platform::ErrorWriteLine("vitrine: unknown code page " + settings.unknown_code_page + " (1252 is used)");
  }
  UseLegacyCodePage(*settings.code_page);

  if (options.tree) RunTree(options, *configuration, config.shown, current, *command_line);

  // Before the checksum list prologue, whose notes already go where the console lines of a page
  // on standard output belong.
  if (settings.page_name.empty()) platform::ConsoleToStandardError();
  if (!options.checksum_lists.Empty()) {
    const StoreFailure failure = checksum_lists.Start(current, options.checksum_lists);
    if (failure.Failed()) {
      platform::ConsoleWriteLine("");
      platform::ErrorWriteLine(FileNameSplit(szParam0).str() + ": " + failure.Text());
      Halt(kNotPutInPlace);
    }
  }

  const ListedFolder folder(std::move(current));
  const std::unique_ptr<PageWriter> style = MakePageWriter(settings, folder, checksum_lists);
  EntryIndex index;
  IndexedPage indexed(*style, index);
  const bool indexing = !settings.json_name.empty();
  if (indexing) {
    const int error = index.Create(folder.Handle(), settings.json_name);
    if (error != 0) {
      checksum_lists.Abandon();
      IndexFailed(settings.json_name, error);
    }
  }
  const FolderRunResult result =
      FolderRun(settings, folder, checksum_lists).Run(indexing ? static_cast<PageWriter&>(indexed) : *style);
  if (!result.Done()) {
    index.Abandon();
    checksum_lists.Abandon();
    RunFailed(result);
  }
  // The page is in place by now: an index that cannot follow it leaves the old index, as a page
  // that cannot be put in place leaves the old page.
  if (indexing) {
    const int error = index.Close();
    if (error != 0) {
      checksum_lists.Abandon();
      platform::ConsoleClearToEndOfLine();
      platform::ConsoleWriteLine("ERROR: Can not put " + settings.json_name + " in place (" +
                                 platform::ErrorText(error) + "), the old index stays");
      Halt(kNotPutInPlace);
    }
  }

  // The last progress text still stands on this line.
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWriteLine(settings.page_name + ": " + DecimalText(result.counts.entries_added).str() + " from " +
                             DecimalText(result.counts.entries_seen).str() + " files processed! " +
                             ThousandsText(result.counts.total_bytes).str() + " bytes. Good Bye!");
  platform::ConsoleFlush();
  // A run whose lists or configuration stay the old ones has not ended well.
  if (checksum_lists.End() != 0) Halt(kNotPutInPlace);

  configuration->SetItem("LastRun", Datum());
  if (configuration->Done(false) != 0) Halt(kNotPutInPlace);
  command_line->Done();
  Halt(0);
}
