// The bytes of a digest cache file, parsed and written without any I/O. Little-endian throughout:
//
//   "VTDIGEST", version (u32), record count (u32), the folder's device and inode (u64 each),
//   its path's length (u32) and path (empty when the writer had none),
//   the records sorted by name (bytewise, each name once),
//   the MD5 digest of all that precedes.
//
// A record: the file's device, inode, size (u64 each), last write, status change and the moment
// its digests were taken (i64 ns each), the name's length (u16), the number of digests (u8,
// at least 1), the name, then for each digest in ascending tag order its algorithm's tag (u8)
// and the algorithm's number of digest bytes.
#ifndef LIB_DIGESTS_CACHE_FORMAT_H_
#define LIB_DIGESTS_CACHE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/digests/algorithms.h"
#include "lib/md5/md5.h"
#include "lib/platform/file.h"

// Version 1 held one MD5 digest a record and named its folder by path alone.
inline constexpr std::uint32_t kCacheVersion = 2;

// The longest name a record holds.
inline constexpr std::size_t kMaxCacheName = 0xffff;

struct CacheHeader {
  std::uint64_t folder_device = 0;
  std::uint64_t folder_inode = 0;
  std::string_view folder_path;
  friend bool operator==(const CacheHeader&, const CacheHeader&) = default;
};

struct CacheRecord {
  std::string_view name;
  platform::FileIdentity identity;  // regular always
  std::int64_t taken_ns = 0;
  DigestValues digests;
  friend bool operator==(const CacheRecord&, const CacheRecord&) = default;
};

// A cache file that parsed: its header, and where each record starts, in name order.
struct ParsedCache {
  CacheHeader header;
  std::vector<std::uint32_t> offsets;
};

// Checks `bytes` whole (magic, version, the closing digest, every record sound and the names in
// strictly ascending order) and fills *parsed, whose views point into `bytes`. False for anything
// else: another version, damage, or a file that is not a cache.
bool ParseCache(std::string_view bytes, ParsedCache* parsed);

// The name, or the whole record, at an offset ParseCache gave for the same bytes.
std::string_view CacheRecordName(std::string_view bytes, std::uint32_t offset);
CacheRecord CacheRecordAt(std::string_view bytes, std::uint32_t offset);

// The bytes of a record of a name of `name_length` bytes with a digest of each of `algorithms`.
std::size_t CacheRecordSize(std::size_t name_length, DigestSet algorithms);

// Appends the bytes of `record` to *out, in the form the file holds it, so that CacheRecordName
// and CacheRecordAt read it back at the offset it started at. Its name is at most kMaxCacheName
// bytes; it holds at least one digest.
void AppendCacheRecord(const CacheRecord& record, std::string* out);

// Builds the bytes of a cache file in pieces, so that a large one need not be held whole: the
// header at construction, then Add for each record in name order, then Finish. TakeBytes hands
// over what is built so far.
class CacheWriter {
 public:
  CacheWriter(const CacheHeader& header, std::uint32_t record_count);

  // Appends a record. Its name is at most kMaxCacheName bytes and follows the previous one's; it
  // holds at least one digest.
  void Add(const CacheRecord& record);

  // The bytes built since the last call.
  std::string TakeBytes();
  std::size_t PendingSize() const { return pending_.size(); }

  // Appends the closing digest; nothing may be added after it.
  void Finish();

 private:
  // Adds the pending bytes not yet summed to the closing digest.
  void Sum();
  std::string pending_;
  std::size_t summed_ = 0;  // of pending_
  TMD5ContextX sum_;
};

// The whole file for `header` and `records` (in name order), in one piece.
std::string WriteCache(const CacheHeader& header, const std::vector<CacheRecord>& records);

#endif  // LIB_DIGESTS_CACHE_FORMAT_H_
