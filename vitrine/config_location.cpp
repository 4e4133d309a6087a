/*
 * Looks a configuration file up and opens it in two steps, with ConfigLocation carrying the
 * result: its in_folder decides whether the name is opened through the folder's handle or as a
 * path.
 */
#include "vitrine/config_location.h"

#include "lib/support/support.h"

ConfigLocation FindConfigFile(const platform::Folder& folder, std::string_view name) {
  ConfigLocation where;
  if (folder.IsRegularFile(name)) {
    where.found = true;
    where.in_folder = true;
    where.name = std::string(name);
    // A path of "/" gets no second slash; with no path known, the bare name is shown.
    const std::string path = folder.DisplayPath();
    where.shown = path.empty() ? where.name : path + (path.ends_with("/") ? "" : "/") + where.name;
    return where;
  }
  Str255 path;
  where.found = ExistOnPath(Str255(name), &path);
  where.name = path.str();
  where.shown = where.name;
  return where;
}

PConfigFile OpenConfigFile(const platform::Folder& folder, const ConfigLocation& where, std::string_view application,
                           int* read_error) {
  if (!where.in_folder) return TConfigFile::Init(where.name, application, application, read_error);
  PConfigFile store = TConfigFile::Init(folder, where.name, application, application, read_error);
  store->TheName = where.shown;
  return store;
}
