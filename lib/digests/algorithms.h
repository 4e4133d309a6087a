// The digest algorithms, one table of them: every algorithm is an entry with the same three
// functions (start, add bytes, finish), so that one read loop, one cache and one list writer
// serve them all. An algorithm is added as one more entry and one more enumerator.
#ifndef LIB_DIGESTS_ALGORITHMS_H_
#define LIB_DIGESTS_ALGORITHMS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "lib/md5/md5.h"
#include "lib/text/text.h"

// An algorithm of the table; its value is its index there. The table is in ascending order of
// the algorithms' cache tags.
enum class DigestAlgorithm : std::uint8_t { kMD5, kSHA256, kSHA512, kBLAKE2b };
// Every algorithm, in table order.
inline constexpr std::array<DigestAlgorithm, 4> kDigestAlgorithms = {
    DigestAlgorithm::kMD5, DigestAlgorithm::kSHA256, DigestAlgorithm::kSHA512, DigestAlgorithm::kBLAKE2b};
inline constexpr std::size_t kDigestAlgorithmCount = kDigestAlgorithms.size();

// The largest digest of any algorithm the table may hold (SHA-512's and BLAKE2b's 64 bytes).
inline constexpr std::size_t kMaxDigestSize = 64;

// The running state of one algorithm: storage that each entry of the table lays its own state
// into.
struct DigestContext {
  alignas(std::max_align_t) std::array<std::byte, 256> storage;
};

// One entry of the table.
struct DigestFunctions {
  DigestAlgorithm algorithm;
  std::string_view name;  // "MD5", "SHA-256", "SHA-512", "BLAKE2b"
  // The word a tagged line of a checksum list starts with, as the tools write it with --tag:
  // "MD5 (name) = digest", "SHA256 (...", "SHA512 (...", "BLAKE2b (...".
  std::string_view tag_word;
  // The algorithm's tag in the digest cache: stable on disk, never given to another algorithm.
  std::uint8_t tag;
  std::size_t digest_size;
  void (*start)(DigestContext& context);
  // Adds bytes of any length.
  void (*add)(DigestContext& context, const std::uint8_t* bytes, std::size_t length);
  // Writes digest_size bytes to `digest` and ends the context; a context started must be
  // finished, since an entry may hold resources in it.
  void (*finish)(DigestContext& context, std::uint8_t* digest);
};

// The table entry of an algorithm.
const DigestFunctions& FunctionsOf(DigestAlgorithm algorithm);

// The entry whose cache tag is `tag`; nullptr when no algorithm has it.
const DigestFunctions* FunctionsOfTag(std::uint8_t tag);

// A set of algorithms, as a caller asks for them.
class DigestSet {
 public:
  constexpr DigestSet() = default;
  constexpr explicit DigestSet(DigestAlgorithm algorithm) : bits_(Bit(algorithm)) {}

  constexpr bool Has(DigestAlgorithm algorithm) const { return (bits_ & Bit(algorithm)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr DigestSet With(DigestAlgorithm algorithm) const { return DigestSet(bits_ | Bit(algorithm)); }
  // This set without the algorithms of `other`.
  constexpr DigestSet Without(DigestSet other) const { return DigestSet(bits_ & ~other.bits_); }
  // True when every algorithm of `other` is in this set.
  constexpr bool Covers(DigestSet other) const { return (other.bits_ & ~bits_) == 0; }
  friend constexpr bool operator==(DigestSet, DigestSet) = default;

 private:
  constexpr explicit DigestSet(std::uint32_t bits) : bits_(bits) {}
  static constexpr std::uint32_t Bit(DigestAlgorithm algorithm) {
    return std::uint32_t{1} << static_cast<unsigned>(algorithm);
  }
  std::uint32_t bits_ = 0;
};

// One digest: the algorithm and its bytes. A size of 0 is no digest.
struct Digest {
  DigestAlgorithm algorithm = DigestAlgorithm::kMD5;
  std::uint8_t size = 0;
  std::array<std::uint8_t, kMaxDigestSize> bytes{};

  std::span<const std::uint8_t> Bytes() const { return {bytes.data(), size}; }
  friend bool operator==(const Digest& a, const Digest& b) {
    return a.algorithm == b.algorithm && std::ranges::equal(a.Bytes(), b.Bytes());
  }
};

// The digest as lower-case (or upper-case) hexadecimal digits, byte 0 first, high half of each
// byte first, as md5sum and its kin print it; empty for no digest.
Str255 DigestText(const Digest& digest);
Str255 DigestTextUpper(const Digest& digest);

// The MD5 digest in lib/md5's type, for callers that keep that type; zeros when `digest` is not
// an MD5 digest.
Md5Digest AsMD5(const Digest& digest);

// At most one digest of each algorithm.
class DigestValues {
 public:
  // Each place names its own algorithm even while it is empty, so that an absent digest taken
  // from one set and kept in another removes that algorithm's digest, not another's.
  DigestValues() {
    for (std::size_t i = 0; i < kDigestAlgorithmCount; ++i) digests_[i].algorithm = kDigestAlgorithms[i];
  }
  // The digest of `algorithm`, or no digest (size 0) when there is none.
  const Digest& Of(DigestAlgorithm algorithm) const { return digests_[static_cast<std::size_t>(algorithm)]; }
  // Keeps `digest`, replacing one of its algorithm; a digest of size 0 removes it.
  void Set(const Digest& digest) { digests_[static_cast<std::size_t>(digest.algorithm)] = digest; }
  // The algorithms that have a digest here.
  DigestSet Algorithms() const;
  friend bool operator==(const DigestValues&, const DigestValues&) = default;

 private:
  std::array<Digest, kDigestAlgorithmCount> digests_{};
};

// The digests of `text` in every algorithm of `algorithms`.
DigestValues DigestsOfText(std::string_view text, DigestSet algorithms);

#endif  // LIB_DIGESTS_ALGORITHMS_H_
