#include "lib/digests/algorithms.h"

#include <openssl/evp.h>

#include <cstring>
#include <new>

namespace {

Md5Context& MD5Context(DigestContext& context) {
  static_assert(sizeof(Md5Context) <= sizeof(DigestContext::storage));
  return *std::launder(reinterpret_cast<Md5Context*>(context.storage.data()));
}

void MD5Start(DigestContext& context) { DigestStart(*new (context.storage.data()) Md5Context); }

void MD5Add(DigestContext& context, const std::uint8_t* bytes, std::size_t length) {
  // DigestAdd takes 32-bit lengths.
  constexpr std::size_t kStep = std::size_t{1} << 30;
  while (length > 0) {
    // A length of 2^31 + 5 goes in as two steps of 2^30 and one of 5, so the cast below never cuts
    // a length short.
    const std::size_t step = std::min(length, kStep);
    DigestAdd(MD5Context(context), bytes, static_cast<std::uint32_t>(step));
    bytes += step;
    length -= step;
  }
}

void MD5Finish(DigestContext& context, std::uint8_t* digest) {
  const Md5Digest result = DigestFinish(MD5Context(context));
  std::memcpy(digest, result.data(), result.size());
}

// SHA-2 and BLAKE2b come from libcrypto, whose code uses the processor's SHA instructions where there are
// any: several times the speed of portable code. The context holds libcrypto's own, made in start
// and freed in finish.
EVP_MD_CTX*& EvpContext(DigestContext& context) {
  static_assert(sizeof(EVP_MD_CTX*) <= sizeof(DigestContext::storage));
  // Returned as a reference to the stored pointer, so that EvpFinish can clear it in place.
  return *std::launder(reinterpret_cast<EVP_MD_CTX**>(context.storage.data()));
}

template <const EVP_MD* (*kMethod)()>
void EvpStart(DigestContext& context) {
  EVP_MD_CTX* evp = EVP_MD_CTX_new();
  // Both fail only when memory runs out; a digest made of nothing must never pass for one.
  if (evp == nullptr) throw std::bad_alloc();
  if (EVP_DigestInit_ex(evp, kMethod(), nullptr) != 1) {
    // The pointer is not in the storage yet, so finish could not free it.
    EVP_MD_CTX_free(evp);
    throw std::bad_alloc();
  }
  *new (context.storage.data()) EVP_MD_CTX* = evp;
}

void EvpAdd(DigestContext& context, const std::uint8_t* bytes, std::size_t length) {
  EVP_DigestUpdate(EvpContext(context), bytes, length);
}

void EvpFinish(DigestContext& context, std::uint8_t* digest) {
  EVP_MD_CTX*& evp = EvpContext(context);
  EVP_DigestFinal_ex(evp, digest, nullptr);
  EVP_MD_CTX_free(evp);
  evp = nullptr;
}

// In DigestAlgorithm order, which is ascending tag order.
constexpr DigestFunctions kTable[] = {
    {DigestAlgorithm::kMD5, "MD5", "MD5", 1, Md5Digest().size(), MD5Start, MD5Add, MD5Finish},
    {DigestAlgorithm::kSHA256, "SHA-256", "SHA256", 2, 32, EvpStart<EVP_sha256>, EvpAdd, EvpFinish},
    {DigestAlgorithm::kSHA512, "SHA-512", "SHA512", 3, 64, EvpStart<EVP_sha512>, EvpAdd, EvpFinish},
    // BLAKE2b-512, the one b2sum writes by default. A new tag leaves the cache's format as it was:
    // a file of older records reads as before, and a record of this tag is one an older program
    // takes for damage and drops once.
    {DigestAlgorithm::kBLAKE2b, "BLAKE2b", "BLAKE2b", 4, 64, EvpStart<EVP_blake2b512>, EvpAdd, EvpFinish},
};
static_assert(std::size(kTable) == kDigestAlgorithmCount);
// FunctionsOf indexes the table by enumerator, so an entry out of order would run another
// algorithm's functions. The size bound keeps finish from writing past Digest::bytes.
static_assert([] {
  for (std::size_t i = 0; i < std::size(kTable); ++i) {
    if (kTable[i].algorithm != kDigestAlgorithms[i] || (i > 0 && kTable[i].tag <= kTable[i - 1].tag)) return false;
    if (kTable[i].digest_size > kMaxDigestSize) return false;
  }
  return true;
}());

// The two digits of every byte, in both cases: every line of a page and of a list shows a digest.
struct HexPairs {
  char pairs[256][2];
};
constexpr HexPairs PairsOf(const char* digits) {
  HexPairs table{};
  // Byte 0xAF takes digits[10] and digits[15], giving "af" or "AF". The counter is an int because
  // an 8-bit one would wrap before reaching 256.
  for (int byte = 0; byte < 256; ++byte) {
    table.pairs[byte][0] = digits[byte >> 4];
    table.pairs[byte][1] = digits[byte & 0xf];
  }
  return table;
}
constexpr HexPairs kLowerPairs = PairsOf("0123456789abcdef");
constexpr HexPairs kUpperPairs = PairsOf("0123456789ABCDEF");

Str255 HexText(const Digest& digest, const HexPairs& table) {
  char text[2 * kMaxDigestSize];
  std::size_t length = 0;
  for (std::uint8_t byte : digest.Bytes()) {
    std::memcpy(text + length, table.pairs[byte], 2);
    length += 2;
  }
  return Str255(std::string_view(text, length));
}

}  // namespace

// There is no range check, and a cache tag is not an index: tag 1 is MD5, at index 0. Tags go
// through FunctionsOfTag.
const DigestFunctions& FunctionsOf(DigestAlgorithm algorithm) { return kTable[static_cast<std::size_t>(algorithm)]; }

const DigestFunctions* FunctionsOfTag(std::uint8_t tag) {
  for (const DigestFunctions& functions : kTable) {
    if (functions.tag == tag) return &functions;
  }
  return nullptr;
}

Str255 DigestText(const Digest& digest) { return HexText(digest, kLowerPairs); }

Str255 DigestTextUpper(const Digest& digest) { return HexText(digest, kUpperPairs); }

Md5Digest AsMD5(const Digest& digest) {
  Md5Digest md5{};
  if (digest.algorithm == DigestAlgorithm::kMD5 && digest.size == md5.size()) {
    std::memcpy(md5.data(), digest.bytes.data(), md5.size());
  }
  return md5;
}

DigestSet DigestValues::Algorithms() const {
  DigestSet set;
  for (const Digest& digest : digests_) {
    if (digest.size != 0) set = set.With(digest.algorithm);
  }
  return set;
}

DigestValues DigestsOfText(std::string_view text, DigestSet algorithms) {
  DigestValues values;
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    if (!algorithms.Has(algorithm)) continue;
    const DigestFunctions& functions = FunctionsOf(algorithm);
    DigestContext context;
    functions.start(context);
    functions.add(context, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    Digest digest;
    digest.algorithm = algorithm;
    // The cast loses nothing: the table's sizes are checked at compile time to be at most 64.
    digest.size = static_cast<std::uint8_t>(functions.digest_size);
    functions.finish(context, digest.bytes.data());
    values.Set(digest);
  }
  return values;
}
