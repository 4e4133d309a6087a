// When each file of a folder was last verified whole by a check: the memory of the rolling scrub
// (the key CheckEvery), kept beside the folder's digest cache, in a file of the same cache
// folder, and trusted as the cache is: only where the cache itself is trusted (the user's alone,
// on a file system whose status-change time moves with every write) and the file is the user's
// and nobody else can write it. A record holds for the identity the file had and the digests it
// was verified against; a file whose identity or listed digests moved since is verified again.
//
// The file, text:  "vitrine verified 1" LF, then a line per file:
//   verified_ns inode size modified_ns changed_ns digests name
// digests are the lower-case hexadecimal digests verified, in ascending order, joined by ","; the
// name has \\ for a backslash and \n for LF. A line that does not parse is left out.
#ifndef VITRINE_VERIFIED_STORE_H_
#define VITRINE_VERIFIED_STORE_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "lib/platform/file.h"
#include "lib/platform/folder.h"

struct VerifiedRecord {
  platform::FileIdentity identity;  // inode, size and times; the device is the folder's
  std::int64_t verified_ns = 0;     // wall clock, just before the verifying read
  std::string digests;
  friend bool operator==(const VerifiedRecord&, const VerifiedRecord&) = default;
};

using VerifiedRecords = std::map<std::string, VerifiedRecord, std::less<>>;

// The file's bytes for `records`, and back; Parse leaves out what does not parse and gives false
// for a file of another form.
std::string WriteVerified(const VerifiedRecords& records);
bool ParseVerified(std::string_view bytes, VerifiedRecords* records);

class VerifiedStore {
 public:
  // The store of the open `folder`; untrusted (it finds nothing and saves nothing) where the
  // folder's digest cache is not trusted or the file is not the user's alone.
  static VerifiedStore Load(const platform::Folder& folder);

  bool Trusted() const { return trusted_; }
  // The record of `name` when it holds for a file with `identity` verified against `digests`.
  const VerifiedRecord* Find(std::string_view name, const platform::FileIdentity& identity,
                             std::string_view digests) const;
  void Set(const std::string& name, const VerifiedRecord& record);
  void Remove(std::string_view name);
  // Writes the store whole when it changed; 0 or the errno.
  int Save() const;

 private:
  bool trusted_ = false;
  bool changed_ = false;
  std::string folder_path_;  // the cache folder
  std::string name_;         // of the file in it
  VerifiedRecords records_;
};

#endif  // VITRINE_VERIFIED_STORE_H_
