// One run of vitrine, from reading its configuration to writing it back: the listing of the
// current folder, or with -Tree of every folder below it too. The program makes one; a watch
// makes one after every change.
#ifndef VITRINE_PASS_H_
#define VITRINE_PASS_H_

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "lib/ini_file/ini_file.h"
#include "lib/platform/folder.h"
#include "vitrine/outputs/checksum_list.h"
#include "vitrine/run/config_location.h"
#include "vitrine/run/settings.h"
#include "vitrine/exit_codes.h"
#include "vitrine/run/run_report.h"
#include "vitrine/run/tree_run.h"

// Lists `current`, every file reached through this handle, with the configuration at `config`,
// read now, through the lists of `checksum_lists`, and stores LastRun in the configuration. The exit code the run ends with: 0,
// 1 (the fatal error report, or a page that cannot be made), kExitNotPutInPlace, or the error number
// of a failed read of descript.ion, after the run-time error line.
// The settings read go to *used where given, also when the run fails after reading them.
int ListFolderPass(const VitrineOptions& options, platform::Folder current, const ConfigLocation& config,
                   ChecksumLists& checksum_lists, VitrineSettings* used = nullptr);

// What a tree pass walked: the walk, and the configuration it read, which the walk refers to.
struct TreePass {
  int exit_code = kExitDone;  // or kExitFailed (the walk refused the run), kExitFolderFailed, kExitNotPutInPlace
  IniFilePtr configuration;
  std::unique_ptr<TreeRun> tree;  // none when the configuration could not be read
};

// Which folders of a fresh walk to list, by their place in it.
using TreeChoice = std::function<std::vector<bool>(const TreeRun& walked)>;

// The tree run over `current`: walks it with the configuration at `config`, read now, lists the
// folders `choose` picks (every one when it is empty; no run when it picks none), writes the
// totals line and stores LastRun. With `stop`, no folder's run starts once it is true. The folders
// `before` (an earlier run over the tree) listed and this one does not lend it what they gave the
// tree's feed and search index.
TreePass ListTreePass(const VitrineOptions& options, const platform::Folder& current, const ConfigLocation& config,
                      const TreeChoice& choose, const std::atomic<bool>* stop, const TreeRun* before = nullptr);

#endif  // VITRINE_PASS_H_
