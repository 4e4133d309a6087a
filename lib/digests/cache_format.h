// The bytes of a digest cache file, parsed and written without any I/O. Little-endian throughout:
//
//   "VTDIGEST", version (u32), record count (u32), the folder's device and inode (u64 each),
//   its path's length (u32) and path (empty when the writer had none),
//   the records sorted by name (bytewise, each name once),
//   the seal of all that precedes (CacheSeal).
//
// A record: the file's inode, size (u64 each), last write and status change (i64 ns each), the
// name's length (u16), the number of digests (u8, at least 1), the name, then for each digest in
// ascending tag order its algorithm's tag (u8) and the algorithm's number of digest bytes. The
// file's device is the folder's: a file of another device is never kept. Only digests that can
// be trusted for the identity they carry are kept (the cache decides that as it records them),
// so a record needs no moment of its reading.
#ifndef LIB_DIGESTS_CACHE_FORMAT_H_
#define LIB_DIGESTS_CACHE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/digests/algorithms.h"
#include "lib/platform/file.h"

// Version 1 held one MD5 digest a record and named its folder by path alone; version 2 kept each
// record's device and moment of reading, and closed with an MD5 digest.
inline constexpr std::uint32_t kCacheVersion = 3;

// The bytes of the seal that closes a cache file.
inline constexpr std::size_t kCacheSealSize = 8;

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
  platform::FileIdentity identity;  // regular always; its device is the folder's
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

// The name, or the whole record, at an offset ParseCache gave for the same bytes; `device` is
// the folder's, which the record's identity takes.
std::string_view CacheRecordName(std::string_view bytes, std::uint32_t offset);
CacheRecord CacheRecordAt(std::string_view bytes, std::uint32_t offset, std::uint64_t device);

// The seal of `content`: a sum that a damaged or cut file fails, cheap enough that checking it
// costs little beside reading the file. Not proof against someone who means harm; the cache is
// trusted only where nobody else can write it.
std::string CacheSeal(std::string_view content);

// The bytes of a record of a name of `name_length` bytes with a digest of each of `algorithms`.
std::size_t CacheRecordSize(std::size_t name_length, DigestSet algorithms);

// Appends the bytes of `record` to *out, in the form the file holds it, so that CacheRecordName
// and CacheRecordAt read it back at the offset it started at. Its name is at most kMaxCacheName
// bytes; it holds at least one digest; its device is not written.
void AppendCacheRecord(const CacheRecord& record, std::string* out);

// The seal, taken over pieces of any size: the same value as CacheSeal of them joined.
class SealSum {
 public:
  SealSum();
  void Add(std::string_view bytes);
  std::string Finish();

 private:
  void Blocks(const unsigned char* p, std::size_t count);
  std::uint64_t lanes_[4];
  unsigned char buffer_[32];
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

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
  SealSum sum_;
};

// The whole file for `header` and `records` (in name order), in one piece.
std::string WriteCache(const CacheHeader& header, const std::vector<CacheRecord>& records);

#endif  // LIB_DIGESTS_CACHE_FORMAT_H_
