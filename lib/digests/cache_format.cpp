/*
 * Turns cache records into the bytes of a cache file and back. The layout is a header, the records
 * one after another, and a closing XXH3 seal over all that precedes it, with numbers stored lowest
 * byte first. ParseCache checks the seal and walks the records once, keeping just their offsets;
 * CacheRecordName and CacheRecordAt then decode single records from the same bytes. Writing runs
 * through CacheWriter, which hashes bytes as they are handed out, so a file can be written in
 * pieces.
 */
#include "lib/digests/cache_format.h"

#include <cstring>
#include <limits>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace {

constexpr char kMagic[8] = {'V', 'T', 'D', 'I', 'G', 'E', 'S', 'T'};
// 32 bytes: magic at 0, version at 8, device at 12, inode at 20, path length at 28. ParseCache
// reads these offsets as plain numbers, so they must change together with CacheHeaderBytes.
constexpr std::size_t kHeaderFixed = sizeof kMagic + 4 + 8 + 8 + 4;
// 35 bytes: four 8-byte numbers (inode, size, last-write and status-change time), the name's
// length at 32 and the digest count at 34. The name and the tagged digests follow.
constexpr std::size_t kRecordFixed = 4 * 8 + 2 + 1;
constexpr std::size_t kNameLengthAt = 4 * 8;
constexpr std::size_t kCountAt = kNameLengthAt + 2;
constexpr std::size_t kSumSize = kCacheSealSize;

// Starts at the highest byte: 2C 01 gives 0x01, then 0x012C, which is 300. The cast to unsigned
// keeps a byte above 0x7F from spreading its sign over the upper bits.
std::uint64_t Get(const char* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(p[i]);
  return value;
}

void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::size_t NameLength(const char* record) { return Get(record + kNameLengthAt, 2); }

// The length of the sound record at the start of `rest`, or 0.
std::size_t RecordLength(std::string_view rest) {
  if (rest.size() < kRecordFixed) return 0;
  const std::size_t name_length = NameLength(rest.data());
  const std::size_t count = Get(rest.data() + kCountAt, 1);
  // A record without digests is refused. The name is compared by subtraction, which cannot wrap
  // after the size check above: of 40 bytes, 5 are left for a name, so a length of 6 fails.
  if (count == 0 || rest.size() - kRecordFixed < name_length) return 0;
  std::size_t pos = kRecordFixed + name_length;
  int last_tag = -1;
  for (std::size_t i = 0; i < count; ++i) {
    if (pos == rest.size()) return 0;
    const auto tag = static_cast<std::uint8_t>(rest[pos]);
    const DigestFunctions* functions = FunctionsOfTag(tag);
    // Tags must rise strictly, so 1, 3 passes while 3, 1 and 1, 1 fail; no algorithm can appear
    // twice. The null test has to come first, as the last test reads through the pointer.
    if (functions == nullptr || tag <= last_tag || rest.size() - pos - 1 < functions->digest_size) return 0;
    last_tag = tag;
    pos += 1 + functions->digest_size;
  }
  return pos;
}

}  // namespace

// On false, the header and offsets may be partly filled and must not be used.
bool ParseCache(std::string_view bytes, ParsedCache* parsed) {
  parsed->offsets.clear();
  // The lower bound makes the fixed-offset reads below safe to do and keeps `body - pos` from
  // wrapping; the upper one lets every offset fit in 32 bits.
  if (bytes.size() < kHeaderFixed + kSumSize || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  const std::size_t body = bytes.size() - kSumSize;
  if (bytes.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic) ||
      Get(bytes.data() + 8, 4) != kCacheVersion) {
    return false;
  }
  // Checked before any stored length is used. The lengths are still tested afterwards, since a
  // matching seal does not prove that the records are well formed.
  if (CacheSeal(bytes.substr(0, body)) != bytes.substr(body)) return false;
  parsed->header.folder_device = Get(bytes.data() + 12, 8);
  parsed->header.folder_inode = Get(bytes.data() + 20, 8);
  const std::uint64_t path_length = Get(bytes.data() + 28, 4);
  std::size_t pos = kHeaderFixed;
  if (path_length > body - pos) return false;
  parsed->header.folder_path = bytes.substr(pos, path_length);
  pos += path_length;
  // A record takes some 50 bytes: room for as many as may fit spares growing the list.
  parsed->offsets.reserve((body - pos) / (kRecordFixed + 16));
  while (pos < body) {
    const std::size_t length = RecordLength(bytes.substr(pos, body - pos));
    if (length == 0) return false;
    parsed->offsets.push_back(static_cast<std::uint32_t>(pos));
    pos += length;
  }
  // The end of the last record, where the seal begins.
  parsed->end = static_cast<std::uint32_t>(body);
  return true;
}

std::string_view CacheRecordName(std::string_view bytes, std::uint32_t offset) {
  return bytes.substr(offset + kRecordFixed, NameLength(bytes.data() + offset));
}

// Checks nothing: `offset` must come from a successful ParseCache over these same bytes, which has
// established that the tags are known and the lengths fit. The device is the caller's to give
// because records do not store it.
CacheRecord CacheRecordAt(std::string_view bytes, std::uint32_t offset, std::uint64_t device) {
  const char* p = bytes.data() + offset;
  CacheRecord record;
  record.identity.device = device;
  record.identity.inode = Get(p, 8);
  record.identity.size = Get(p + 8, 8);
  record.identity.modified_ns = static_cast<std::int64_t>(Get(p + 16, 8));
  record.identity.changed_ns = static_cast<std::int64_t>(Get(p + 24, 8));
  record.identity.regular = true;
  record.name = CacheRecordName(bytes, offset);
  const std::size_t count = Get(p + kCountAt, 1);
  std::size_t pos = kRecordFixed + record.name.size();
  for (std::size_t i = 0; i < count; ++i) {
    const DigestFunctions* functions = FunctionsOfTag(static_cast<std::uint8_t>(p[pos]));
    Digest digest;
    digest.algorithm = functions->algorithm;
    digest.size = static_cast<std::uint8_t>(functions->digest_size);
    std::memcpy(digest.bytes.data(), p + pos + 1, digest.size);
    record.digests.Set(digest);
    pos += 1 + digest.size;
  }
  return record;
}

// Holds the hash state by value, which needs the full type that XXH_STATIC_LINKING_ONLY brings out
// of xxhash.h.
struct SealSum::State {
  XXH3_state_t xxh;
};

SealSum::SealSum() : state_(std::make_unique<State>()) { XXH3_64bits_reset(&state_->xxh); }

SealSum::~SealSum() = default;

void SealSum::Add(std::string_view bytes) { XXH3_64bits_update(&state_->xxh, bytes.data(), bytes.size()); }

// Reading the digest leaves the state as it was, so more bytes may be added afterwards.
std::string SealSum::Finish() const {
  std::string seal;
  Put(seal, XXH3_64bits_digest(&state_->xxh), 8);
  return seal;
}

// Must equal what SealSum gives for the same bytes added in pieces: files are sealed by the one
// and checked by the other.
std::string CacheSeal(std::string_view content) {
  std::string seal;
  Put(seal, XXH3_64bits(content.data(), content.size()), 8);
  return seal;
}

std::string CacheHeaderBytes(const CacheHeader& header) {
  std::string bytes(kMagic, sizeof kMagic);
  Put(bytes, kCacheVersion, 4);
  Put(bytes, header.folder_device, 8);
  Put(bytes, header.folder_inode, 8);
  Put(bytes, header.folder_path.size(), 4);
  bytes += header.folder_path;
  return bytes;
}

CacheWriter::CacheWriter(const CacheHeader& header) : pending_(CacheHeaderBytes(header)) {}

// Has to agree with what AppendCacheRecord lays out: a 5-byte name with one 32-byte digest takes
// 35 + 5 + 1 + 32 = 73 bytes.
std::size_t CacheRecordSize(std::size_t name_length, DigestSet algorithms) {
  std::size_t size = kRecordFixed + name_length;
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    if (algorithms.Has(algorithm)) size += 1 + FunctionsOf(algorithm).digest_size;
  }
  return size;
}

// A run records every file it reads, on the thread that writes the page: the record is laid
// out in place, not a byte at a time.
void AppendCacheRecord(const CacheRecord& record, std::string* out) {
  std::size_t count = 0;
  std::size_t digest_bytes = 0;
  // The first pass only measures, so that the string grows once; a digest of size 0 counts as
  // absent. A record with none would be written with count 0, which ParseCache rejects along with
  // the whole file.
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    const std::size_t size = record.digests.Of(algorithm).size;
    count += size != 0 ? 1 : 0;
    digest_bytes += size != 0 ? 1 + size : 0;
  }
  const std::size_t at = out->size();
  out->resize(at + kRecordFixed + record.name.size() + digest_bytes);
  char* p = out->data() + at;
  const auto store = [&p](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *p++ = static_cast<char>((value >> (8 * i)) & 0xff);
  };
  store(record.identity.inode, 8);
  store(record.identity.size, 8);
  store(static_cast<std::uint64_t>(record.identity.modified_ns), 8);
  store(static_cast<std::uint64_t>(record.identity.changed_ns), 8);
  store(record.name.size(), 2);
  store(count, 1);
  std::memcpy(p, record.name.data(), record.name.size());
  p += record.name.size();
  // The order of kDigestAlgorithms becomes the order in the file, so it must follow rising tags or
  // RecordLength refuses the record.
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    const Digest& digest = record.digests.Of(algorithm);
    if (digest.size == 0) continue;
    *p++ = static_cast<char>(FunctionsOf(algorithm).tag);
    std::memcpy(p, digest.bytes.data(), digest.size);
    p += digest.size;
  }
}

void CacheWriter::Add(const CacheRecord& record) { AppendCacheRecord(record, &pending_); }

// Takes the bytes unchecked: they must be whole records as AppendCacheRecord lays them out.
void CacheWriter::AddEncoded(std::string_view records) { pending_ += records; }

// `summed_` marks how much of `pending_` is already hashed, so each byte enters the sum once.
void CacheWriter::Sum() {
  sum_.Add(std::string_view(pending_).substr(summed_));
  summed_ = pending_.size();
}

// Hashes before giving the bytes away, since they are out of reach afterwards; the emptied buffer
// then counts from 0 again.
std::string CacheWriter::TakeBytes() {
  Sum();
  std::string bytes;
  bytes.swap(pending_);
  summed_ = 0;
  return bytes;
}

// Comes after the last record, with one more TakeBytes to fetch the seal.
void CacheWriter::Finish() {
  Sum();
  pending_ += sum_.Finish();
  // The seal is not part of what it sums.
  summed_ = pending_.size();
}

std::string WriteCache(const CacheHeader& header, const std::vector<CacheRecord>& records) {
  CacheWriter writer(header);
  for (const CacheRecord& record : records) writer.Add(record);
  writer.Finish();
  return writer.TakeBytes();
}
