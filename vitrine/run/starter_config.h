// The first configuration of a folder: `vitrine --init` writes a commented vitrine.ini with the
// settings a publisher starts from.
#ifndef VITRINE_STARTER_CONFIG_H_
#define VITRINE_STARTER_CONFIG_H_

#include <string_view>

#include "lib/platform/folder.h"

// Writes the starter configuration as `name` into `folder`, with CR LF line ends, and tells on
// the console where it went. An existing entry of that name is never touched: it is told on
// standard error, as is any failure to write. 0 after writing, else 1.
int WriteStarterConfig(const platform::Folder& folder, std::string_view name);

#endif  // VITRINE_STARTER_CONFIG_H_
