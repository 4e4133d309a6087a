#include "lib/md5/md5.h"

#include <bit>
#include <cstring>
#include <memory>

#include "lib/platform/file.h"

namespace {

static_assert(sizeof(Md5Block) == 64);

// Word k of the Md5Block that starts at p. The bytes are loaded where they lie: on a
// little-endian machine this is one plain load, so blocks are never copied before compression.
[[gnu::always_inline]] inline std::uint32_t Word(const std::uint8_t* p, int k) {
  std::uint32_t w;
  std::memcpy(&w, p + 4 * k, sizeof w);
  if constexpr (std::endian::native == std::endian::big) {
    w = (w >> 24) | ((w >> 8) & 0x0000ff00u) | ((w << 8) & 0x00ff0000u) | (w << 24);
  }
  return w;
}

// An empty instruction that takes v and gives it back, so v must be complete before any later
// term is added to it. Without it compilers reassociate the sums of a step and add the constant
// after the terms that wait for b, one more addition on the critical chain (clang loses about a
// tenth of its speed). Other compilers get the plain sums.
[[gnu::always_inline]] inline void Settle(std::uint32_t& v) {
#if defined(__GNUC__)
  __asm__("" : "+r"(v));
#endif
}

// The four step kinds. Each adds the word, the constant and whatever does not need b first, and
// the terms that depend on b (the word the previous step just produced) last, so that only the
// shortest possible chain waits for b. G uses + in place of | (its two halves never share a
// bit), which lets the b-free half join that early sum.
[[gnu::always_inline]] inline void StepF(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                         std::uint32_t x, std::uint32_t t, int s) {
  a += x + t;
  Settle(a);
  a += d ^ (b & (c ^ d));
  a = std::rotl(a, s) + b;
}

[[gnu::always_inline]] inline void StepG(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                         std::uint32_t x, std::uint32_t t, int s) {
  a += x + t + (c & ~d);
  Settle(a);
  a += b & d;
  a = std::rotl(a, s) + b;
}

[[gnu::always_inline]] inline void StepH(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                         std::uint32_t x, std::uint32_t t, int s) {
  a += x + t;
  Settle(a);
  a += b ^ (c ^ d);
  a = std::rotl(a, s) + b;
}

[[gnu::always_inline]] inline void StepI(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                         std::uint32_t x, std::uint32_t t, int s) {
  a += x + t;
  Settle(a);
  a += c ^ (b | ~d);
  a = std::rotl(a, s) + b;
}

// Compresses `blocks` consecutive 64-byte blocks starting at p into the chaining words.
void Compress(Md5State& state, const std::uint8_t* p, std::size_t blocks) {
  std::uint32_t a = state[0];
  std::uint32_t b = state[1];
  std::uint32_t c = state[2];
  std::uint32_t d = state[3];
  for (; blocks > 0; --blocks, p += 64) {
    const std::uint32_t a0 = a;
    const std::uint32_t b0 = b;
    const std::uint32_t c0 = c;
    const std::uint32_t d0 = d;

    StepF(a, b, c, d, Word(p, 0), 0xd76aa478, 7);
    StepF(d, a, b, c, Word(p, 1), 0xe8c7b756, 12);
    StepF(c, d, a, b, Word(p, 2), 0x242070db, 17);
    StepF(b, c, d, a, Word(p, 3), 0xc1bdceee, 22);
    StepF(a, b, c, d, Word(p, 4), 0xf57c0faf, 7);
    StepF(d, a, b, c, Word(p, 5), 0x4787c62a, 12);
    StepF(c, d, a, b, Word(p, 6), 0xa8304613, 17);
    StepF(b, c, d, a, Word(p, 7), 0xfd469501, 22);
    StepF(a, b, c, d, Word(p, 8), 0x698098d8, 7);
    StepF(d, a, b, c, Word(p, 9), 0x8b44f7af, 12);
    StepF(c, d, a, b, Word(p, 10), 0xffff5bb1, 17);
    StepF(b, c, d, a, Word(p, 11), 0x895cd7be, 22);
    StepF(a, b, c, d, Word(p, 12), 0x6b901122, 7);
    StepF(d, a, b, c, Word(p, 13), 0xfd987193, 12);
    StepF(c, d, a, b, Word(p, 14), 0xa679438e, 17);
    StepF(b, c, d, a, Word(p, 15), 0x49b40821, 22);

    StepG(a, b, c, d, Word(p, 1), 0xf61e2562, 5);
    StepG(d, a, b, c, Word(p, 6), 0xc040b340, 9);
    StepG(c, d, a, b, Word(p, 11), 0x265e5a51, 14);
    StepG(b, c, d, a, Word(p, 0), 0xe9b6c7aa, 20);
    StepG(a, b, c, d, Word(p, 5), 0xd62f105d, 5);
    StepG(d, a, b, c, Word(p, 10), 0x02441453, 9);
    StepG(c, d, a, b, Word(p, 15), 0xd8a1e681, 14);
    StepG(b, c, d, a, Word(p, 4), 0xe7d3fbc8, 20);
    StepG(a, b, c, d, Word(p, 9), 0x21e1cde6, 5);
    StepG(d, a, b, c, Word(p, 14), 0xc33707d6, 9);
    StepG(c, d, a, b, Word(p, 3), 0xf4d50d87, 14);
    StepG(b, c, d, a, Word(p, 8), 0x455a14ed, 20);
    StepG(a, b, c, d, Word(p, 13), 0xa9e3e905, 5);
    StepG(d, a, b, c, Word(p, 2), 0xfcefa3f8, 9);
    StepG(c, d, a, b, Word(p, 7), 0x676f02d9, 14);
    StepG(b, c, d, a, Word(p, 12), 0x8d2a4c8a, 20);

    StepH(a, b, c, d, Word(p, 5), 0xfffa3942, 4);
    StepH(d, a, b, c, Word(p, 8), 0x8771f681, 11);
    StepH(c, d, a, b, Word(p, 11), 0x6d9d6122, 16);
    StepH(b, c, d, a, Word(p, 14), 0xfde5380c, 23);
    StepH(a, b, c, d, Word(p, 1), 0xa4beea44, 4);
    StepH(d, a, b, c, Word(p, 4), 0x4bdecfa9, 11);
    StepH(c, d, a, b, Word(p, 7), 0xf6bb4b60, 16);
    StepH(b, c, d, a, Word(p, 10), 0xbebfbc70, 23);
    StepH(a, b, c, d, Word(p, 13), 0x289b7ec6, 4);
    StepH(d, a, b, c, Word(p, 0), 0xeaa127fa, 11);
    StepH(c, d, a, b, Word(p, 3), 0xd4ef3085, 16);
    StepH(b, c, d, a, Word(p, 6), 0x04881d05, 23);
    StepH(a, b, c, d, Word(p, 9), 0xd9d4d039, 4);
    StepH(d, a, b, c, Word(p, 12), 0xe6db99e5, 11);
    StepH(c, d, a, b, Word(p, 15), 0x1fa27cf8, 16);
    StepH(b, c, d, a, Word(p, 2), 0xc4ac5665, 23);

    StepI(a, b, c, d, Word(p, 0), 0xf4292244, 6);
    StepI(d, a, b, c, Word(p, 7), 0x432aff97, 10);
    StepI(c, d, a, b, Word(p, 14), 0xab9423a7, 15);
    StepI(b, c, d, a, Word(p, 5), 0xfc93a039, 21);
    StepI(a, b, c, d, Word(p, 12), 0x655b59c3, 6);
    StepI(d, a, b, c, Word(p, 3), 0x8f0ccc92, 10);
    StepI(c, d, a, b, Word(p, 10), 0xffeff47d, 15);
    StepI(b, c, d, a, Word(p, 1), 0x85845dd1, 21);
    StepI(a, b, c, d, Word(p, 8), 0x6fa87e4f, 6);
    StepI(d, a, b, c, Word(p, 15), 0xfe2ce6e0, 10);
    StepI(c, d, a, b, Word(p, 6), 0xa3014314, 15);
    StepI(b, c, d, a, Word(p, 13), 0x4e0811a1, 21);
    StepI(a, b, c, d, Word(p, 4), 0xf7537e82, 6);
    StepI(d, a, b, c, Word(p, 11), 0xbd3af235, 10);
    StepI(c, d, a, b, Word(p, 2), 0x2ad7d2bb, 15);
    StepI(b, c, d, a, Word(p, 9), 0xeb86d391, 21);

    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state = {a, b, c, d};
}

}  // namespace

void DigestStart(Md5Context& context) {
  context.state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  context.count = {0, 0};
  context.buffer = {};
}

void DigestAdd(Md5Context& context, const void* bytes, std::uint32_t length) {
  if (length == 0) return;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  const std::uint32_t pending = (context.count[0] >> 3) & 63;

  const std::uint64_t bits = std::uint64_t{length} << 3;
  const std::uint32_t low = context.count[0] + static_cast<std::uint32_t>(bits);
  context.count[1] += static_cast<std::uint32_t>(bits >> 32) + (low < context.count[0] ? 1 : 0);
  context.count[0] = low;

  if (pending > 0) {
    const std::uint32_t room = 64 - pending;
    if (length < room) {
      std::memcpy(context.buffer.data() + pending, p, length);
      return;
    }
    std::memcpy(context.buffer.data() + pending, p, room);
    Compress(context.state, context.buffer.data(), 1);
    p += room;
    length -= room;
  }
  Compress(context.state, p, length / 64);
  const std::uint32_t rest = length % 64;
  if (rest > 0) std::memcpy(context.buffer.data(), p + (length - rest), rest);
}

Md5Digest DigestFinish(Md5Context& context) {
  Md5LengthBits cbits;
  for (int i = 0; i < 4; ++i) {
    cbits[i] = static_cast<std::uint8_t>(context.count[0] >> (8 * i));
    cbits[4 + i] = static_cast<std::uint8_t>(context.count[1] >> (8 * i));
  }
  const std::uint32_t pending = (context.count[0] >> 3) & 63;
  DigestAdd(context, kMD5Padding.data(), pending < 56 ? 56 - pending : 120 - pending);
  DigestAdd(context, cbits.data(), cbits.size());

  Md5Digest digest;
  for (int w = 0; w < 4; ++w) {
    for (int i = 0; i < 4; ++i) {
      digest[4 * w + i] = static_cast<std::uint8_t>(context.state[w] >> (8 * i));
    }
  }
  context = Md5Context{};
  return digest;
}

Md5Digest DigestOfFile(std::string_view name) { return DigestOfFile(name, DefaultDigestBlockSize); }

Md5Digest DigestOfFile(std::string_view name, std::uint32_t block_size) {
  if (block_size == 0) block_size = DefaultDigestBlockSize;
  Md5Context context;
  DigestStart(context);
  int error = 0;
  platform::File file = platform::File::OpenRead(name, &error);
  if (file.IsOpen()) {
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(block_size);
    // A short read is not the end here: a signal, a file system that hands out less than asked,
    // or the kernel's cap on one read (just under 2 GiB) all give one. Only a read that brings
    // nothing (end of file, or an error) ends the file.
    for (;;) {
      const long got = file.Read(buffer.get(), block_size, &error);
      if (got <= 0) break;
      DigestAdd(context, buffer.get(), static_cast<std::uint32_t>(got));
    }
    file.Close();
  }
  return DigestFinish(context);
}

Md5Digest DigestOfText(std::string_view text) {
  Md5Context context;
  DigestStart(context);
  // DigestAdd takes 32-bit lengths; a longer text goes in pieces of whole blocks.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  while (text.size() > kPiece) {
    DigestAdd(context, text.data(), kPiece);
    text.remove_prefix(kPiece);
  }
  DigestAdd(context, text.data(), static_cast<std::uint32_t>(text.size()));
  return DigestFinish(context);
}

Str255 DigestText(const Md5Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  char text[32];
  for (std::size_t i = 0; i < digest.size(); ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 15];
  }
  return Str255(std::string_view(text, sizeof text));
}

bool DigestsEqual(const Md5Digest& a, const Md5Digest& b) { return a == b; }
