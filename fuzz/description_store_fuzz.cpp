// The description store on any descript.ion content: setting one entry leaves every other entry
// as it read before, name and whole description, in the same order, and the entry set reads back
// with the description given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "lib/descript/descript.h"
#include "lib/text/text.h"

namespace {

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  }
  return true;
}

std::string WithoutLeadingBlanks(std::string_view text) {
  std::size_t start = text.find_first_not_of(std::string_view(" \xFF", 2));
  return std::string(start == std::string_view::npos ? std::string_view() : text.substr(start));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first line is a name and a description split at the first tab; the rest is the file.
  ChangeAndContent input;
  if (!SplitInput(data, size, &input)) return 0;
  std::string_view command = input.change;
  std::string_view content = input.content;
  std::size_t tab = command.find('\t');
  if (tab == std::string_view::npos || tab > Str255::kCapacity) return 0;
  DescriptionChange change{std::string(command.substr(0, tab)), std::string(command.substr(tab + 1))};
  if (!NameStorable(change.name) || change.description.find('\r') != std::string::npos) return 0;
  // A Ctrl-D in the text given starts other programs' data, which never reads back as text.
  if (change.description.find('\x04') != std::string::npos) return 0;

  const std::vector<DescriptionEntry> before = ReadDescriptionEntries(content);
  const std::string changed = ChangeDescriptions(content, {change});
  const std::vector<DescriptionEntry> after = ReadDescriptionEntries(changed);
  // What was written reads back as written: setting the same description again changes nothing.
  // (An empty one is different: it adds an entry to an empty file, and removes it from any other.)
  if (!WithoutLeadingBlanks(change.description).empty() && ChangeDescriptions(changed, {change}) != changed) {
    std::abort();
  }

  std::vector<const DescriptionEntry*> others_before;
  for (const DescriptionEntry& entry : before) {
    if (!SameFolded(entry.name, change.name)) others_before.push_back(&entry);
  }
  std::vector<const DescriptionEntry*> others_after;
  bool set_found = false;
  const std::string expected = WithoutLeadingBlanks(change.description);
  for (const DescriptionEntry& entry : after) {
    if (SameFolded(entry.name, change.name)) {
      if (entry.description != expected) std::abort();
      set_found = true;
    } else {
      others_after.push_back(&entry);
    }
  }
  // An empty description removes the entry; one of blanks only sets it, empty once trimmed.
  if (!change.description.empty() && !set_found) std::abort();
  if (change.description.empty() && set_found && !before.empty()) std::abort();
  if (others_before.size() != others_after.size()) std::abort();
  for (std::size_t i = 0; i < others_before.size(); ++i) {
    if (others_before[i]->name != others_after[i]->name) std::abort();
    if (others_before[i]->description != others_after[i]->description) std::abort();
  }
  return 0;
}
