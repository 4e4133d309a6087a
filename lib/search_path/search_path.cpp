#include "lib/search_path/search_path.h"

#include <cerrno>

#include "lib/file_names/file_names.h"
#include "lib/platform/folder.h"
#include "lib/platform/paths.h"
#include "lib/platform/process.h"
#include "lib/startup/startup.h"

namespace {

bool HasWildcard(std::string_view name) { return name.find_first_of("?*") != std::string_view::npos; }

// Only files count as hits, with any attributes; a folder of that name never does.
bool FileThere(std::string_view name) { return !HasWildcard(name) && platform::IsRegularFile(name); }

std::string EnvText(std::string_view name) { return platform::GetEnv(name).value_or(std::string()); }

}  // namespace

std::string SearchList(std::string_view name, std::string_view list) {
  if (FileThere(name)) return std::string(name);
  if (HasWildcard(name)) return std::string();
  std::string_view rest = list;
  for (;;) {
    std::size_t colon = rest.find(':');
    std::string piece(rest.substr(0, colon));
    if (!piece.empty() && !piece.ends_with('/')) piece += '/';
    std::string candidate = piece + std::string(name);
    if (FileThere(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::string();
    rest = rest.substr(colon + 1);
  }
}

std::array<std::string, 2> SearchLists() {
  // The program's own folder and PATH first; then the folders where configuration lives on this
  // platform, and the two variables that named such folders on the desktop systems.
  std::string config = EnvText("XDG_CONFIG_HOME");
  if (config.empty()) config = EnvText("HOME") + "/.config";
  return {DirSplit(ProgramFile()) + ":" + EnvText("PATH"),
          config + ":/etc:" + EnvText("windir") + ":" + EnvText("NWDOSCFG")};
}

bool ExistOnPath(std::string_view name, std::string* path) {
  const std::array<std::string, 2> lists = SearchLists();
  std::string found = SearchList(name, lists[0]);
  if (found.empty()) found = SearchList(name, lists[1]);
  errno = 0;
  if (found.empty()) {
    *path = std::string(name);
    return false;
  }
  *path = platform::FullPath(found);
  return true;
}
