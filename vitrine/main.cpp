// vitrine, the folder page generator: writes an HTML page listing the current folder, or the one
// folder named on the command line.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lib/command_line/command_line.h"
#include "lib/command_line/known_options.h"
#include "lib/platform/console.h"
#include "lib/platform/folder.h"
#include "lib/platform/process.h"
#include "lib/platform/replace.h"
#include "lib/exit/exit.h"
#include "lib/startup/startup.h"
#include "lib/text/text.h"
#include "vitrine/check/check_run.h"
#include "vitrine/outputs/checksum_list.h"
#include "vitrine/run/config_location.h"
#include "vitrine/exit_codes.h"
#include "vitrine/run/pass.h"
#include "vitrine/run/settings.h"
#include "vitrine/run/starter_config.h"
#include "vitrine/run/usage.h"
#include "vitrine/run/watch_run.h"

namespace {

constexpr std::string_view kConfigName = "vitrine.ini";

// The fatal error report; the run ends with exit code 1.
[[noreturn]] void FatalError(std::string_view reason) {
  ReportFatalError(reason);
  Halt(kExitFailed);
}

// A dry run's lines, held until the run is over: told as they come, they would stand inside the
// lines the run tells on its way (a list's line, with its notes) and, in a tree, in the order the
// workers came to them. Told at the end by path, whatever the threads.
std::mutex dry_run_mutex;
std::vector<std::pair<std::string, std::string>> dry_run_lines;  // path, what

void HoldDryRunLine(std::string_view what, const std::string& path) {
  const std::lock_guard<std::mutex> lock(dry_run_mutex);
  dry_run_lines.emplace_back(path, std::string(what));
}

// A file the run writes more than once (descript.ion, which each list is described in) is told
// once, by what it would come to: written or replaced rather than unchanged.
void TellDryRunLines() {
  const std::lock_guard<std::mutex> lock(dry_run_mutex);
  std::stable_sort(dry_run_lines.begin(), dry_run_lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < dry_run_lines.size();) {
    std::size_t end = i;
    while (end < dry_run_lines.size() && dry_run_lines[end].first == dry_run_lines[i].first) ++end;
    const auto first = dry_run_lines.begin() + static_cast<std::ptrdiff_t>(i);
    const auto last = dry_run_lines.begin() + static_cast<std::ptrdiff_t>(end);
    const bool changes = std::any_of(first, last, [](const auto& line) { return line.second != "unchanged"; });
    std::vector<std::string> told;
    for (auto line = first; line != last; ++line) {
      const std::string& what = line->second;
      if ((changes && what == "unchanged") || std::find(told.begin(), told.end(), what) != told.end()) continue;
      told.push_back(what);
      TellLine(what + " " + dry_run_lines[i].first);
    }
    i = end;
  }
  platform::ConsoleFlush();
}

}  // namespace

int main() {
  if (!platform::OpenClosedStandardDescriptors()) Halt(kExitFailed);
  // Before any thread: every file made or replaced later takes its mode from this mask.
  platform::StartUpUmask();
  // Process-wide, so that every way out, the run-time error stop of the prologue's descript.ion
  // included, drops an unfinished list.
  static ChecksumLists checksum_lists;

  if (AnswerInfoRequest(platform::ProgramArguments())) Halt(kExitDone);
  if (!StartUp()) Halt(kExitFailed);
  // Sort=Name goes by the user's collation, as ls does.
  std::setlocale(LC_COLLATE, "");
  // Before the banner, which -q leaves out.
  CommandLinePtr command_line = CommandLine::Init();
  if (!command_line) Halt(kExitFailed);
  platform::ConsoleSetQuiet(command_line->IsOption("q"));
  TellNote(kBannerName);
  TellNote(kBannerCopyright);
  TellNote("vitrine -? for help about commandline options");
  TellOptionWords(*command_line, "vitrine", KnownOptions(), 1);
  const VitrineOptions options = ReadOptions(*command_line);
  if (options.dry_run) platform::SetDryRun(HoldDryRunLine);

  // A folder argument: the run goes there first, so that everything from the configuration search
  // on is as if vitrine had been started in it.
  if (!command_line->FileArguments().empty()) {
    const std::string& name = command_line->FileArguments().front();
    int error = 0;
    const platform::Folder named = platform::Folder::Open(name, &error);
    if (named.IsOpen()) error = named.MakeCurrent();
    if (error != 0) {
      TellError("vitrine: " + name +
                (error == ENOTDIR ? std::string(": not a folder") : ": " + platform::ErrorText(error)));
      Halt(kExitFailed);
    }
  }

  // Every file of the run is reached through this one handle of the folder it lists.
  int folder_error = 0;
  platform::Folder current = platform::Folder::OpenCurrent(&folder_error);
  if (!current.IsOpen()) {
    FatalError("The current folder cannot be opened (" + platform::ErrorText(folder_error) + "), aborting!");
  }
  if (current.Deleted()) FatalError("The current folder has been deleted, aborting!");
  if (command_line->IsOption("-init")) Halt(WriteStarterConfig(current, kConfigName));

  const ConfigLocation config = FindConfigFile(current, kConfigName);
  if (!config.found) {
    // The help screen needs no configuration.
    if (options.help) {
      ShowHelp();
      Halt(kExitDone);
    }
    ReportFatalError(Join(kConfigName, ": INI file not found, aborting!").view());
    TellError("vitrine: no " + std::string(kConfigName) + " in any of these folders:");
    for (const std::string& folder : SearchedFolders(current)) TellError("  " + folder);
    TellError("vitrine: \"vitrine --init\" in " + current.DisplayPath() + " writes a commented " +
              std::string(kConfigName) + " there to start from");
    Halt(kExitFailed);
  }
  TellNote("Using config file: " + config.shown);

  if (options.help) {
    ShowHelp();
    Halt(kExitDone);
  }
  if (options.check) Halt(CheckPass(options, current, config));
  int code = 0;
  if (options.watch) {
    code = Watch(options, current, config);
  } else if (options.tree) {
    code = ListTreePass(options, current, config, {}, nullptr).exit_code;
  } else {
    code = ListFolderPass(options, std::move(current), config, checksum_lists);
  }
  if (code == 0) command_line->Done();
  TellDryRunLines();
  Halt(code);
}
