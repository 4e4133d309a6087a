// The files a run of describe works on: those the masks of its command line match.
#ifndef DESCRIBE_MATCHES_H_
#define DESCRIBE_MATCHES_H_

#include <string>
#include <vector>

#include "lib/platform/folder.h"

// One file to handle: its name as the file system spells it, and the path it is read and
// described under, relative to the run's folder, the mask's folder part in front.
struct Match {
  std::string name;
  std::string path;
};

// The files of `folder` (or of its subfolder a mask names) that the masks match, mask by mask in
// the order given and within a mask in the file system's order; a file that several masks match
// comes once, where the first one matched it. Files of every kind, read-only, hidden and system
// ones included; never folders. Among several masks, one that matches nothing (and names no
// folder) is noted on standard error.
std::vector<Match> MatchingFiles(const platform::Folder& folder, const std::vector<std::string>& masks);

#endif  // DESCRIBE_MATCHES_H_
