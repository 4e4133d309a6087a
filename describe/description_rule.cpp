#include "describe/description_rule.h"

#include "lib/descript/descript.h"
#include "lib/text/text.h"

namespace {

constexpr std::string_view kFileIdName = "FILE_ID.DIZ";
constexpr std::string_view kProoferName = "PROOFER.TXT";
constexpr std::string_view kDescriptionFileName = "DESCRIPT.ION";
constexpr std::string_view kFileIdDescription = "Description of files/package inside archive";
constexpr std::string_view kProoferDescription = "Checksum file, run Proofer to verify contents!";

// Only compared with the short names above. Asked several times for every file of a run, so a
// name of another length is told apart before anything is folded.
bool Named(std::string_view name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (UpperChar(name[i]) != upper[i]) return false;
  }
  return true;
}

}  // namespace

// No other file is read for its checksum. descript.ion gets none: this very run rewrites it, so
// its checksum would be wrong as soon as it was stored; it is described like a file without -md5.
bool ChecksumCounts(std::string_view name, const Options& options) {
  if (options.checksums.Empty() || options.dir || !NameStorable(name)) return false;
  return !Named(name, kFileIdName) && !Named(name, kProoferName) && !Named(name, kDescriptionFileName);
}

Decision DescriptionRule(std::string_view name, const Options& options, std::string_view folder_name,
                         const Checksum& checksum) {
  using Kind = Decision::Kind;
  // A line break, or a double quote followed by a blank, which the desktop file systems never
  // allow in a name.
  if (!NameStorable(name)) return {Kind::kNotStorable, "descript.ion cannot hold the name"};
  if (options.dir) return {Kind::kStore, std::string(folder_name)};
  if (Named(name, kFileIdName)) return {Kind::kStore, std::string(kFileIdDescription)};
  if (Named(name, kProoferName)) return {Kind::kStore, std::string(kProoferDescription)};
  std::string start;
  if (ChecksumCounts(name, options)) {
    // The checksum would start the description, and a wrong one is worse than none.
    if (!checksum.failure.empty()) return {Kind::kNoChecksum, "no checksum, " + checksum.failure};
    start = checksum.text + " ";
  }
  if (!options.batch) return {Kind::kAsk, start};
  return {Kind::kStore, start};
}
