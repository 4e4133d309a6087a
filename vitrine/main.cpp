// vitrine, the folder page generator: writes an HTML page listing the current folder.
#include <clocale>
#include <string>

#include "lib/kommando/kommando.h"
#include "lib/kommando/known_options.h"
#include "lib/platform/console.h"
#include "lib/platform/folder.h"
#include "lib/platform/process.h"
#include "lib/support/support.h"
#include "lib/text/text.h"
#include "vitrine/checksum_list.h"
#include "vitrine/config_location.h"
#include "vitrine/pass.h"
#include "vitrine/settings.h"
#include "vitrine/usage.h"
#include "vitrine/watch_run.h"

namespace {

constexpr std::string_view kConfigName = "vitrine.ini";

// The fatal error report; the run ends with exit code 1.
[[noreturn]] void FatalError(std::string_view reason) {
  ReportFatalError(reason);
  Halt(1);
}

}  // namespace

int main() {
  if (!platform::OpenClosedStandardDescriptors()) Halt(1);
  // Before any thread: every file made or replaced later takes its mode from this mask.
  platform::StartUpUmask();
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
  TellOptionWords(*command_line, "vitrine", KnownOptions(), 0);
  const VitrineOptions options = ReadOptions(*command_line);
  if (options.help) {
    ShowHelp();
    Halt(0);
  }
  if (options.watch) Halt(Watch(options, current, config));
  if (options.tree) {
    if (const int code = ListTreePass(options, current, config, {}, nullptr).exit_code; code != 0) Halt(code);
  } else if (const int code = ListFolderPass(options, std::move(current), config, checksum_lists); code != 0) {
    Halt(code);
  }
  command_line->Done();
  Halt(0);
}
