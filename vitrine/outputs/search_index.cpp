/*
 * Builds the whole script in one string by going over the folders twice: first for the table of
 * folders, then for the entries, each of which names its folder by its place in that table.
 */
#include "vitrine/outputs/search_index.h"

#include "lib/text/text.h"
#include "vitrine/outputs/entry_index.h"

std::string SearchIndexScript(const std::vector<SearchFolder>& folders) {
  std::string script(kSearchIndexStart);
  script += "{\"v\":1,\"f\":[";
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i > 0) script += ",\n";
    script += "[" + JsonString(folders[i].path) + "," + JsonString(folders[i].page) + "]";
  }
  script += "],\n\"e\":[";
  // Kept across folders, so that an empty folder adds no stray comma.
  bool first = true;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string place = DecimalText(static_cast<std::int64_t>(i)).str();
    for (const SearchEntry& entry : folders[i].entries) {
      script += first ? "\n[" : ",\n[";
      first = false;
      script += place + "," + JsonString(entry.name) + "," + JsonString(entry.description);
      if (!entry.link.empty()) script += "," + JsonString(entry.link);
      script += "]";
    }
  }
  script += "]});\n";
  return script;
}
