/*
 * Keeps, for one published folder, when each file was last verified, as a text file beside the
 * folder's digest cache. Load builds a store that is either trusted, possibly with no records, or
 * not trusted; Find, Set, Remove and Save then do nothing for one that is not. During planning
 * Find vouches for files, after reading Set and Remove note the outcomes in memory, and only Save
 * writes them. WriteVerified and ParseVerified are the two halves of the format and must change
 * together.
 */
#include "vitrine/check/verified_store.h"

#include <cerrno>
#include <charconv>
#include <memory>

#include "lib/digests/cache.h"
#include "lib/platform/ownership.h"
#include "lib/platform/replace.h"

namespace {

constexpr std::string_view kHeader = "vitrine verified 1\n";

// The next blank-separated number of *line into *value.
template <typename Number>
bool TakeNumber(std::string_view* line, Number* value) {
  // The blank is required and consumed, so "12 34 x" gives 12 and leaves "34 x". Since from_chars
  // must stop exactly at it, "12a ", an empty field and a number out of range are all refused.
  const std::size_t end = line->find(' ');
  if (end == std::string_view::npos) return false;
  const auto [ptr, ec] = std::from_chars(line->data(), line->data() + end, *value);
  if (ec != std::errc() || ptr != line->data() + end) return false;
  line->remove_prefix(end + 1);
  return true;
}

// Whether the file `name` of `folder` may be believed: the user's, and nobody else may write it.
bool OursAlone(const platform::Folder& folder, std::string_view name) {
  platform::Ownership ownership;
  // The mask 022 is the write bits of group and others: 0644 passes, 0664 leaves 020 and is
  // refused.
  return platform::OwnershipOf(folder, name, &ownership) == 0 && ownership.owned_by_user && !ownership.link &&
         (ownership.permissions & 022) == 0;
}

}  // namespace

// One line per record: five numbers, the digests, then the name. The name comes last so that its
// blanks need no escape; the digests must hold none, which their joining by commas respects. An
// inode above the signed range is written as a negative number, and the parser's cast back
// restores it.
std::string WriteVerified(const VerifiedRecords& records) {
  std::string bytes(kHeader);
  for (const auto& [name, record] : records) {
    for (std::int64_t n :
         {record.verified_ns, static_cast<std::int64_t>(record.identity.inode),
          static_cast<std::int64_t>(record.identity.size), record.identity.modified_ns, record.identity.changed_ns}) {
      bytes += std::to_string(n) + " ";
    }
    bytes += record.digests + " ";
    for (char c : name) {
      if (c == '\\') {
        bytes += "\\\\";
      } else if (c == '\n') {
        bytes += "\\n";
      } else {
        bytes += c;
      }
    }
    bytes += '\n';
  }
  return bytes;
}

// False only for another header, with `records` left empty. A line that does not parse costs its
// own record alone, and of two lines for one name the later wins.
bool ParseVerified(std::string_view bytes, VerifiedRecords* records) {
  records->clear();
  if (!bytes.starts_with(kHeader)) return false;
  bytes.remove_prefix(kHeader.size());
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) break;  // a cut last line
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end + 1);
    VerifiedRecord record;
    std::int64_t inode = 0;
    std::int64_t size = 0;
    if (!TakeNumber(&line, &record.verified_ns) || !TakeNumber(&line, &inode) || !TakeNumber(&line, &size) ||
        !TakeNumber(&line, &record.identity.modified_ns) || !TakeNumber(&line, &record.identity.changed_ns)) {
      continue;
    }
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank == 0) continue;
    record.digests = std::string(line.substr(0, blank));
    line.remove_prefix(blank + 1);
    std::string name;
    bool sound = !line.empty();
    for (std::size_t i = 0; i < line.size() && sound; ++i) {
      if (line[i] != '\\') {
        name += line[i];
      } else if (i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == 'n')) {
        // Undoes the writer's escapes; a backslash before any other character, or at the end,
        // drops the whole line.
        name += line[++i] == 'n' ? '\n' : '\\';
      } else {
        sound = false;
      }
    }
    if (!sound) continue;
    record.identity.inode = static_cast<std::uint64_t>(inode);
    record.identity.size = static_cast<std::uint64_t>(size);
    // Not kept in the line: a check records only regular files, as planning gives the others
    // EISDIR.
    record.identity.regular = true;
    (*records)[std::move(name)] = std::move(record);
  }
  return true;
}

VerifiedStore VerifiedStore::Load(const platform::Folder& folder) {
  VerifiedStore store;
  // The cache's own checks decide whether anything kept for this folder may be believed.
  const std::unique_ptr<DigestCache> cache = DigestCache::Open(folder, "");
  platform::FileIdentity identity;
  if (!cache->IsAttached() || folder.Identify(&identity) != 0) return store;
  const std::string path = DigestCache::PathFor(identity);
  // A cache path "/c/ab" gives the folder "/c" and the name "ab.verified".
  const std::size_t slash = path.rfind('/');
  store.folder_path_ = path.substr(0, slash);
  store.name_ = path.substr(slash + 1) + ".verified";
  int error = 0;
  const platform::Folder cache_folder = platform::Folder::Open(store.folder_path_, &error);
  if (!cache_folder.IsOpen()) return store;
  // No file yet is a trusted, empty store, so a rolling scrub can spread the first reads over its
  // nights; the other early returns leave the folder to be read whole.
  if (!cache_folder.ExistsExactly(store.name_)) {
    store.trusted_ = true;
    return store;
  }
  if (!OursAlone(cache_folder, store.name_)) return store;
  platform::File file = cache_folder.OpenReadNoFollow(store.name_, nullptr, &error);
  if (!file.IsOpen()) return store;
  std::string bytes;
  char buffer[65536];
  for (long got; (got = file.Read(buffer, sizeof buffer, &error)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  if (error != 0) return store;
  ParseVerified(bytes, &store.records_);
  store.trusted_ = true;
  // The device is not written to the file, so it is filled in from the folder; Find compares whole
  // identities.
  for (auto& [name, record] : store.records_) record.identity.device = identity.device;
  return store;
}

// The digests must match as text, so a changed list or an added algorithm makes a file count as
// not verified. The pointer leads into the store's own records and must not be used after Remove
// of that name.
const VerifiedRecord* VerifiedStore::Find(std::string_view name, const platform::FileIdentity& identity,
                                          std::string_view digests) const {
  if (!trusted_) return nullptr;
  const auto found = records_.find(name);
  if (found == records_.end() || !(found->second.identity == identity) || found->second.digests != digests) {
    return nullptr;
  }
  return &found->second;
}

void VerifiedStore::Set(const std::string& name, const VerifiedRecord& record) {
  if (!trusted_) return;
  VerifiedRecord& kept = records_[name];
  // An identical record leaves changed_ alone, which spares Save a rewrite.
  if (kept == record) return;
  kept = record;
  changed_ = true;
}

void VerifiedStore::Remove(std::string_view name) {
  const auto found = records_.find(name);
  if (!trusted_ || found == records_.end()) return;
  records_.erase(found);
  changed_ = true;
}

int VerifiedStore::Save() const {
  if (!trusted_ || !changed_) return 0;
  int error = 0;
  const platform::Folder cache_folder = platform::Folder::Open(folder_path_, &error);
  if (!cache_folder.IsOpen()) return error;
  platform::ReplacementFile out;
  // Losing it in a crash costs one more read of what it would have spared.
  out.WithoutSync();
  if ((error = out.Open(cache_folder, name_)) != 0) return error;
  if ((error = out.Write(WriteVerified(records_))) != 0) return error;
  if ((error = out.Commit()) != 0) return error;
  // The new records are already in place here, so an error now concerns only the mode. With 0600
  // the file passes the permission test of the next Load.
  return platform::SetPermissions(cache_folder, name_, 0600);
}
