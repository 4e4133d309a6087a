// The exit codes of vitrine, all in one place: what a script or cron job can tell from them. The
// README, the manual page and --help give the same list.
#ifndef VITRINE_EXIT_CODES_H_
#define VITRINE_EXIT_CODES_H_

// A run, the help screen or --help done.
constexpr int kExitDone = 0;
// Nothing was done: no folder or vitrine.ini, a configuration that cannot be read or whose
// outputs would share a name, a page that cannot be made, an include file missing, --init over
// an entry. (The run-time error stop after a read failure on descript.ion ends with the errno.)
constexpr int kExitFailed = 1;
// A complete file (a list, the page, descript.ion, vitrine.ini) could not be put in place: the
// old one stays, and the date of the run is not stored. A list that could not be signed is not put
// in place either: the old list and its signature stay.
constexpr int kExitNotPutInPlace = 2;
// A folder of a tree run could not be listed or its page written; every other folder is done.
constexpr int kExitFolderFailed = 3;
// -Watch reached the kernel's limit of inotify watches.
constexpr int kExitWatchLimitReached = 4;
// -Check: a file CHANGED or MISSING, a list line MALFORMED, or with -Strict a file NEW.
constexpr int kExitCheckDifferences = 5;
// -Check: a listed file or a list could not be read.
constexpr int kExitCheckUnreadable = 6;
// -Check: a file's bytes changed under its unchanged identity.
constexpr int kExitCheckCorrupt = 7;

#endif  // VITRINE_EXIT_CODES_H_
