// The search for a configuration file: the program's folder and PATH, then the folders where
// configuration lives.
#ifndef LIB_SEARCH_PATH_SEARCH_PATH_H_
#define LIB_SEARCH_PATH_SEARCH_PATH_H_

#include <array>
#include <string>
#include <string_view>

// Looks for a file on the program's folder and PATH, then on $XDG_CONFIG_HOME (or
// $HOME/.config), /etc, and the values of windir and NWDOSCFG. Found: true and *path the full
// path of the hit. Not found: false and *path the name unchanged. Paths of any length.
bool ExistOnPath(std::string_view name, std::string* path);
// The two ":"-separated folder lists ExistOnPath searches, in its order.
std::array<std::string, 2> SearchLists();
// One search of `name` on a ":"-separated folder list: the name itself when a file of that name
// exists, else the first folder of the list holding it, as the joined text; empty when none.
std::string SearchList(std::string_view name, std::string_view list);

#endif  // LIB_SEARCH_PATH_SEARCH_PATH_H_
