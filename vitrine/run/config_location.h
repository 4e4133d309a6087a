// Where a run's configuration file is: an entry of the listed folder, or a file elsewhere on the
// search path.
#ifndef VITRINE_CONFIG_LOCATION_H_
#define VITRINE_CONFIG_LOCATION_H_

#include <string>
#include <string_view>
#include <vector>

#include "lib/ini_file/ini_file.h"
#include "lib/platform/folder.h"

struct ConfigLocation {
  bool found = false;
  bool in_folder = false;  // an entry of the listed folder; else a file elsewhere
  std::string name;        // in the folder: its name there; elsewhere: its path
  std::string shown;       // its full path as far as it can be had, for the console
};

// Finds the configuration file `name`: first in `folder` (through its handle, whatever the path
// to it), then on the search path of ExistOnPath. Only a regular file counts.
ConfigLocation FindConfigFile(const platform::Folder& folder, std::string_view name);

// The folders FindConfigFile looks in, in its order, each once: `folder` first, as a person reads
// its path.
std::vector<std::string> SearchedFolders(const platform::Folder& folder);

// Opens the store on the file found, with IniFile::Init's `read_error`; a file elsewhere has
// its folder opened once, by path.
IniFilePtr OpenConfigFile(const platform::Folder& folder, const ConfigLocation& where, std::string_view application,
                          int* read_error);

#endif  // VITRINE_CONFIG_LOCATION_H_
