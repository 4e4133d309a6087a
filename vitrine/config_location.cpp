/*
 * Looks for a configuration file in the given folder first, then through ExistOnPath, and opens it
 * the way it was found. Both calls need the same folder: with in_folder set, where.name is a bare
 * name that means nothing elsewhere.
 */
#include "vitrine/config_location.h"

#include "lib/support/support.h"

ConfigLocation FindConfigFile(const platform::Folder& folder, std::string_view name) {
  ConfigLocation where;
  if (folder.IsRegularFile(name)) {
    where.found = true;
    where.in_folder = true;
    where.name = std::string(name);
    // "/srv" gives "/srv/name", while "/" gets no second slash.
    const std::string path = folder.DisplayPath();
    where.shown = path.empty() ? where.name : path + (path.ends_with("/") ? "" : "/") + where.name;
    return where;
  }
  where.found = ExistOnPath(name, &where.name);
  where.shown = where.name;
  return where;
}

PConfigFile OpenConfigFile(const platform::Folder& folder, const ConfigLocation& where, std::string_view application,
                           int* read_error) {
  if (!where.in_folder) {
    // A shared file elsewhere, such as one in /etc, is read by users who may not write it.
    PConfigFile store = TConfigFile::Init(where.name, application, application, read_error);
    store->StampOnlyWhereAllowed();
    return store;
  }
  PConfigFile store = TConfigFile::Init(folder, where.name, application, application, read_error);
  // Opened by its bare name, the store takes the full path here.
  store->TheName = where.shown;
  return store;
}
