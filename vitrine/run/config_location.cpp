/*
 * Looks for the configuration in the folder's handle first and then on the search path, and opens
 * the store to suit the place. The in_folder flag ties the two steps together: it decides whether
 * OpenConfigFile takes where.name as an entry of the folder or as a path.
 */
#include "vitrine/run/config_location.h"

#include <algorithm>

#include "lib/search_path/search_path.h"

ConfigLocation FindConfigFile(const platform::Folder& folder, std::string_view name) {
  ConfigLocation where;
  if (folder.IsRegularFile(name)) {
    where.found = true;
    where.in_folder = true;
    where.name = std::string(name);
    // The root folder already ends in a slash, so "/" gives "/name" while "/srv" gives
    // "/srv/name".
    const std::string path = folder.DisplayPath();
    where.shown = path.empty() ? where.name : path + (path.ends_with("/") ? "" : "/") + where.name;
    return where;
  }
  where.found = ExistOnPath(name, &where.name);
  where.shown = where.name;
  return where;
}

std::vector<std::string> SearchedFolders(const platform::Folder& folder) {
  std::vector<std::string> folders;
  const auto add = [&folders](std::string path) {
    if (path.empty()) return;
    // Without its last slash "/etc/" equals "/etc" and is kept once; "/" itself stays whole.
    if (path.size() > 1 && path.ends_with("/")) path.pop_back();
    if (std::find(folders.begin(), folders.end(), path) == folders.end()) folders.push_back(path);
  };
  add(folder.DisplayPath());
  for (const std::string& list : SearchLists()) {
    std::size_t start = 0;
    // The last part has no colon after it, so it is added before the loop ends.
    for (;;) {
      const std::size_t colon = list.find(':', start);
      add(list.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  return folders;
}

IniFilePtr OpenConfigFile(const platform::Folder& folder, const ConfigLocation& where, std::string_view application,
                          int* read_error) {
  if (!where.in_folder) {
    // A shared file elsewhere, such as one in /etc, is read by users who may not write it.
    IniFilePtr store = IniFile::Init(where.name, application, application, read_error);
    store->StampOnlyWhereAllowed();
    return store;
  }
  IniFilePtr store = IniFile::Init(folder, where.name, application, application, read_error);
  store->SetName(where.shown);
  return store;
}
