/*
 * Turns records into the bytes of a cache and back, and computes the seal that closes them. A
 * CacheWriter gathers bytes in pending_ and feeds them to one running SealSum before handing them
 * over, so the seal covers pieces that have already left. ParseCache settles magic, version and
 * seal before it walks the records and keeps only their offsets. CacheRecordName and CacheRecordAt
 * then decode without checking again, so an offset must come from ParseCache or be where
 * AppendCacheRecord began writing.
 */
#include "lib/digests/cache_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace {

constexpr char kMagic[8] = {'V', 'T', 'D', 'I', 'G', 'E', 'S', 'T'};
// 36 bytes, with the path right after them. ParseCache reads these fields at literal offsets, so a
// change here must be made there and in CacheWriter's constructor too.
constexpr std::size_t kHeaderFixed = sizeof kMagic + 4 + 4 + 8 + 8 + 4;
constexpr std::size_t kRecordFixed = 4 * 8 + 2 + 1;
constexpr std::size_t kNameLengthAt = 4 * 8;
constexpr std::size_t kCountAt = kNameLengthAt + 2;
constexpr std::size_t kSumSize = kCacheSealSize;

// Odd constants with well-spread bits for the seal's multiplications.
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;

// Little-endian on every host, read in one load where the host is.
std::uint64_t Word(const unsigned char* p) {
  std::uint64_t value;
  std::memcpy(&value, p, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

// Both multipliers are odd and a rotation loses nothing, so for a given word different lanes stay
// different, and for a given lane different words give different results.
std::uint64_t Round(std::uint64_t lane, std::uint64_t word) {
  return std::rotl(lane + word * kPrime2, 31) * kPrime1;
}

std::uint64_t Get(const char* p, int bytes) {
  std::uint64_t value = 0;
  // From the top byte down: {0x02, 0x01} gives 1, then 0x102. Without the cast a byte above 0x7f
  // could be sign-extended and overwrite the higher bits.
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
  if (count == 0 || rest.size() - kRecordFixed < name_length) return 0;
  std::size_t pos = kRecordFixed + name_length;
  int last_tag = -1;
  for (std::size_t i = 0; i < count; ++i) {
    if (pos == rest.size()) return 0;
    const auto tag = static_cast<std::uint8_t>(rest[pos]);
    const DigestFunctions* functions = FunctionsOfTag(tag);
    // pos is below rest.size() here, so the subtraction cannot wrap. An unknown tag spoils the
    // whole record, since nothing tells where the digest after it would start.
    if (functions == nullptr || tag <= last_tag || rest.size() - pos - 1 < functions->digest_size) return 0;
    last_tag = tag;
    pos += 1 + functions->digest_size;
  }
  return pos;
}

}  // namespace

bool ParseCache(std::string_view bytes, ParsedCache* parsed) {
  parsed->offsets.clear();
  // At least 44 bytes, so the fixed fields below lie within the input; the upper bound is there
  // because offsets are kept in 32 bits.
  if (bytes.size() < kHeaderFixed + kSumSize || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  const std::size_t body = bytes.size() - kSumSize;
  if (bytes.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic) ||
      Get(bytes.data() + 8, 4) != kCacheVersion) {
    return false;
  }
  // Settled before any count or length is used. The checks below still matter: a matching seal
  // does not show that the records are in order or well formed.
  if (CacheSeal(bytes.substr(0, body)) != bytes.substr(body)) return false;
  const std::uint64_t count = Get(bytes.data() + 12, 4);
  parsed->header.folder_device = Get(bytes.data() + 16, 8);
  parsed->header.folder_inode = Get(bytes.data() + 24, 8);
  const std::uint64_t path_length = Get(bytes.data() + 32, 4);
  std::size_t pos = kHeaderFixed;
  if (path_length > body - pos) return false;
  parsed->header.folder_path = bytes.substr(pos, path_length);
  pos += path_length;
  // Every record takes more than kRecordFixed bytes: a count beyond that is damage, not a reason
  // to reserve memory.
  if (count > (body - pos) / kRecordFixed) return false;
  parsed->offsets.reserve(count);
  std::string_view previous;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t length = RecordLength(bytes.substr(pos, body - pos));
    if (length == 0) return false;
    const std::string_view name = CacheRecordName(bytes, static_cast<std::uint32_t>(pos));
    // Without i > 0 an empty name, which is valid in first place, would equal the empty `previous`
    // and be refused.
    if (i > 0 && name <= previous) return false;
    previous = name;
    parsed->offsets.push_back(static_cast<std::uint32_t>(pos));
    pos += length;
  }
  return pos == body;
}

std::string_view CacheRecordName(std::string_view bytes, std::uint32_t offset) {
  return bytes.substr(offset + kRecordFixed, NameLength(bytes.data() + offset));
}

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

SealSum::SealSum()
    : lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1} {}

void SealSum::Blocks(const unsigned char* p, std::size_t count) {
  // The lanes in locals, so that the stores to them need not wait for the loads of the bytes.
  std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
  for (; count > 0; --count, p += 32) {
    a = Round(a, Word(p));
    b = Round(b, Word(p + 8));
    c = Round(c, Word(p + 16));
    d = Round(d, Word(p + 24));
  }
  lanes_[0] = a;
  lanes_[1] = b;
  lanes_[2] = c;
  lanes_[3] = d;
}

// Between calls buffer_ holds the 0 to 31 bytes that do not yet fill a block. With two calls of 33
// bytes, the first sums one block and keeps 1 byte; the second takes 31 to fill that block, sums
// it and keeps 2, just as one call of 66 would.
void SealSum::Add(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  length_ += left;
  if (buffered_ > 0) {
    const std::size_t take = std::min(left, sizeof buffer_ - buffered_);
    std::memcpy(buffer_ + buffered_, p, take);
    buffered_ += take;
    p += take;
    left -= take;
    // All input is taken by now. Going on would set buffered_ to left, which is 0, and lose the
    // bytes held.
    if (buffered_ < sizeof buffer_) return;
    Blocks(buffer_, 1);
    buffered_ = 0;
  }
  const std::size_t blocks = left / sizeof buffer_;
  Blocks(p, blocks);
  p += blocks * sizeof buffer_;
  left -= blocks * sizeof buffer_;
  std::memcpy(buffer_, p, left);
  buffered_ = left;
}

// Reads the state without changing it. Content under 32 bytes never reaches the lanes, so it tells
// only through the length and the loop over the buffered bytes.
std::string SealSum::Finish() {
  // The lanes and the length folded into one, then the bytes short of a block one by one, then
  // every bit of the value spread over all the others.
  std::uint64_t h = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) +
                    std::rotl(lanes_[3], 18);
  for (std::uint64_t lane : lanes_) h = (h ^ Round(0, lane)) * kPrime1 + kPrime3;
  h += length_;
  for (std::size_t i = 0; i < buffered_; ++i) h = std::rotl(h ^ (buffer_[i] * kPrime3), 11) * kPrime1;
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  std::string seal;
  Put(seal, h, 8);
  return seal;
}

std::string CacheSeal(std::string_view content) {
  SealSum sum;
  sum.Add(content);
  return sum.Finish();
}

// The count goes out ahead of the records, so the caller must know it beforehand and call Add just
// that many times: ParseCache refuses a file with more or fewer.
CacheWriter::CacheWriter(const CacheHeader& header, std::uint32_t record_count) {
  pending_.assign(kMagic, sizeof kMagic);
  Put(pending_, kCacheVersion, 4);
  Put(pending_, record_count, 4);
  Put(pending_, header.folder_device, 8);
  Put(pending_, header.folder_inode, 8);
  Put(pending_, header.folder_path.size(), 4);
  pending_ += header.folder_path;
}

std::size_t CacheRecordSize(std::size_t name_length, DigestSet algorithms) {
  std::size_t size = kRecordFixed + name_length;
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    if (algorithms.Has(algorithm)) size += 1 + FunctionsOf(algorithm).digest_size;
  }
  return size;
}

void AppendCacheRecord(const CacheRecord& record, std::string* out) {
  Put(*out, record.identity.inode, 8);
  Put(*out, record.identity.size, 8);
  Put(*out, static_cast<std::uint64_t>(record.identity.modified_ns), 8);
  Put(*out, static_cast<std::uint64_t>(record.identity.changed_ns), 8);
  Put(*out, record.name.size(), 2);
  std::size_t count = 0;
  // A size of 0 marks an absent digest. The count takes a pass of its own because it stands before
  // the name and the digests.
  for (DigestAlgorithm algorithm : kDigestAlgorithms) count += record.digests.Of(algorithm).size != 0 ? 1 : 0;
  Put(*out, count, 1);
  *out += record.name;
  // RecordLength accepts tags in ascending order only, so kDigestAlgorithms must list the
  // algorithms by ascending tag.
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    const Digest& digest = record.digests.Of(algorithm);
    if (digest.size == 0) continue;
    out->push_back(static_cast<char>(FunctionsOf(algorithm).tag));
    out->append(reinterpret_cast<const char*>(digest.bytes.data()), digest.size);
  }
}

void CacheWriter::Add(const CacheRecord& record) { AppendCacheRecord(record, &pending_); }

void CacheWriter::Sum() {
  sum_.Add(std::string_view(pending_).substr(summed_));
  summed_ = pending_.size();
}

std::string CacheWriter::TakeBytes() {
  Sum();
  std::string bytes;
  bytes.swap(pending_);
  summed_ = 0;
  return bytes;
}

void CacheWriter::Finish() {
  Sum();
  pending_ += sum_.Finish();
  // The closing digest is not part of what it sums.
  summed_ = pending_.size();
}

// Neither sorts nor checks: records out of order or given twice are written and sealed as they
// come, and ParseCache then refuses the whole.
std::string WriteCache(const CacheHeader& header, const std::vector<CacheRecord>& records) {
  CacheWriter writer(header, static_cast<std::uint32_t>(records.size()));
  for (const CacheRecord& record : records) writer.Add(record);
  writer.Finish();
  return writer.TakeBytes();
}
