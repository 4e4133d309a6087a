// The configuration store on any file content: no operation may crash or read outside the buffer,
// a changed store writes back exactly the bytes it holds, and what it wrote reads back as itself.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "lib/ini_file/ini_file.h"

namespace {

const std::string& ScratchFile() {
  static const std::string path = [] {
    char folder[] = "/tmp/config-store-fuzz.XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    return std::string(folder) + "/vitrine.ini";
  }();
  return path;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string_view Held(const IniFile& store) { return store.Content(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first line names a key and a value to set; the rest is the file.
  ChangeAndContent input;
  if (!SplitInput(data, size, &input)) return 0;
  std::string_view command = input.change;
  std::string_view content = input.content;
  if (content.size() > 60000) return 0;
  std::size_t eq = command.find('=');
  Str255 key(command.substr(0, eq));
  Str255 value(eq == std::string_view::npos ? std::string_view() : command.substr(eq + 1));

  const std::string& path = ScratchFile();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;

  IniFilePtr store = IniFile::Init(path, "vitrine", "vitrine");
  for (std::string_view probe : {"output", "Title", "Exclude01", "HeaderF", "LastRun"}) {
    store->GetItem(probe);
    store->GetLong(probe);
  }
  // Each key's first line, as the lines are told to a person, is the one the settings read.
  std::set<std::string> seen;
  for (const ConfigItem& item : store->Items()) {
    if (!item.has_equals || item.key.empty()) continue;
    std::string upper = item.key;
    for (char& c : upper) c = UpperChar(c);
    if (seen.insert(upper).second && store->GetItem(item.key) != item.value) std::abort();
  }
  store->ItemsBeforeGroups();
  store->SetGroup("");
  store->SetGroup("vitrine");
  store->SetItem(key, value);
  store->GetItem(key);
  store->SetItem("LastRun", "24.12.2026");
  store->Flush(false);

  // A store it could not write (too large, unreadable) leaves the file as it was instead.
  std::string written = ReadAll(path);
  if (written != Held(*store) && written != content) std::abort();
  if (written == Held(*store)) {
    IniFilePtr again = IniFile::Init(path, "vitrine", "");
    if (Held(*again) != written) std::abort();
    again->Done(false);
  }
  store->Done(false);
  return 0;
}
