#include "lib/digests/algorithms.h"

#include <cstring>
#include <new>

namespace {

TMD5ContextX& MD5Context(DigestContext& context) {
  static_assert(sizeof(TMD5ContextX) <= sizeof(DigestContext::storage));
  return *std::launder(reinterpret_cast<TMD5ContextX*>(context.storage.data()));
}

void MD5Start(DigestContext& context) { DigestStart(*new (context.storage.data()) TMD5ContextX); }

void MD5Add(DigestContext& context, const std::uint8_t* bytes, std::size_t length) {
  // DigestAdd takes 32-bit lengths.
  constexpr std::size_t kStep = std::size_t{1} << 30;
  while (length > 0) {
    const std::size_t step = std::min(length, kStep);
    DigestAdd(MD5Context(context), bytes, static_cast<std::uint32_t>(step));
    bytes += step;
    length -= step;
  }
}

void MD5Finish(DigestContext& context, std::uint8_t* digest) {
  const TMD5Digest result = DigestFinish(MD5Context(context));
  std::memcpy(digest, result.data(), result.size());
}

// In DigestAlgorithm order, which is ascending tag order. SHA-2 from libcrypto comes in here, each one an entry.
constexpr DigestFunctions kTable[] = {
    {DigestAlgorithm::kMD5, "MD5", 1, TMD5Digest().size(), MD5Start, MD5Add, MD5Finish},
};
static_assert(std::size(kTable) == kDigestAlgorithmCount);
static_assert([] {
  for (std::size_t i = 0; i < std::size(kTable); ++i) {
    if (kTable[i].algorithm != kDigestAlgorithms[i] || (i > 0 && kTable[i].tag <= kTable[i - 1].tag)) return false;
  }
  return true;
}());

Str255 HexText(const Digest& digest, const char* digits) {
  Str255 text;
  for (std::uint8_t byte : digest.Bytes()) {
    const char pair[2] = {digits[byte >> 4], digits[byte & 0xf]};
    text += std::string_view(pair, 2);
  }
  return text;
}

}  // namespace

const DigestFunctions& FunctionsOf(DigestAlgorithm algorithm) { return kTable[static_cast<std::size_t>(algorithm)]; }

const DigestFunctions* FunctionsOfTag(std::uint8_t tag) {
  for (const DigestFunctions& functions : kTable) {
    if (functions.tag == tag) return &functions;
  }
  return nullptr;
}

Str255 DigestText(const Digest& digest) { return HexText(digest, "0123456789abcdef"); }

Str255 DigestTextUpper(const Digest& digest) { return HexText(digest, "0123456789ABCDEF"); }

TMD5Digest AsMD5(const Digest& digest) {
  TMD5Digest md5{};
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
    digest.size = static_cast<std::uint8_t>(functions.digest_size);
    functions.finish(context, digest.bytes.data());
    values.Set(digest);
  }
  return values;
}
