// -Watch: a complete run, then, whenever the listed folder (with -Tree, any folder of the tree)
// changes, another run over the folders the change bears on, until a stop signal. The runs start
// a quiet interval (the key WatchDelay) after the last change, so a burst of changes makes one
// run. What a run writes itself does not start another, nor does a change of a name the page does
// not show.
#ifndef VITRINE_WATCH_RUN_H_
#define VITRINE_WATCH_RUN_H_

#include <string_view>

#include "lib/platform/folder.h"
#include "vitrine/run/config_location.h"
#include "vitrine/exit_codes.h"
#include "vitrine/run/settings.h"

// How a change of the entry `name` of a folder bears on the run that lists the folder.
enum class ChangeBearing {
  kNone,           // hidden, excluded, or a folder the page does not list: nothing the run writes shows it
  kOwnFile,        // a file the run writes itself (a checksum list, and descript.ion that describes it):
                   // a change only when the file is no longer as the last run left it
  kConfiguration,  // vitrine.ini, which the run writes back: as kOwnFile, and then the settings of
                   // every folder may have changed
  kListing,        // an entry the page lists
};

// The bearing of a change of `name` (a folder when `folder`) in a folder listed with `settings`.
ChangeBearing BearingOf(std::string_view name, bool folder, const VitrineSettings& settings);

// Watches `current` (with options.tree, every folder below it too) with the configuration at
// `config`, making a complete run first. The exit code: 0 after a stop signal (a run under way
// finishes first; in a tree, the folders not yet started are left as they are),
// kExitWatchLimitReached, or 1 when the folder went or the watch cannot be made. A failed run is
// reported as it always is, and the watch goes on.
int Watch(const VitrineOptions& options, const platform::Folder& current, const ConfigLocation& config);

#endif  // VITRINE_WATCH_RUN_H_
