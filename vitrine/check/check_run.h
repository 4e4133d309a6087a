// vitrine -Check: verifies what was published in the current folder, or with -Tree in the whole
// tree, against the checksum lists each folder holds (folder_check.h), and tells it on the
// console: a line for every file that is not OK, a progress line on a terminal, a summary line.
// With -Json the outcomes go to standard output as JSON and the console to standard error:
//   {"version": 1,
//    "results": [{"path": "sub/a.iso", "algorithm": "SHA-256", "outcome": "CORRUPT",
//                 "listed": "...", "actual": "...", "size": 1234, "line": null, "reason": null}, ...],
//    "summary": {"OK": 10, "CHANGED": 0, "CORRUPT": 1, "MISSING": 0, "NEW": 0, "UNREADABLE": 0,
//                "MALFORMED": 0}}
// Every field is in every result; null where it does not apply (no algorithm for NEW, MALFORMED
// and a list that could not be read; no actual digest for a file not read to its end; "line" for
// MALFORMED only). Paths are UTF-8 (bytes that are not are read as code page 1252). Nothing is
// written into the folders, and vitrine.ini keeps its LastRun.
#ifndef VITRINE_CHECK_RUN_H_
#define VITRINE_CHECK_RUN_H_

#include "lib/platform/folder.h"
#include "vitrine/run/config_location.h"
#include "vitrine/exit_codes.h"
#include "vitrine/run/settings.h"

// A check ends with the highest exit code that applies: kExitCheckCorrupt above
// kExitCheckUnreadable above kExitCheckDifferences; kExitDone when every listed file is OK (NEW
// files too, unless -Strict).

// The check of `current` (and with -Tree every folder below it) with the configuration at
// `config`: the exit code, or 1 after the fatal error report when the configuration cannot be
// read, or the tree cannot be walked.
int CheckPass(const VitrineOptions& options, const platform::Folder& current, const ConfigLocation& config);

#endif  // VITRINE_CHECK_RUN_H_
