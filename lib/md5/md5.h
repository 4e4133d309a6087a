// MD5 digests (RFC 1321) of files and texts, and their text form.
//
// A digest is built in one pass over a context: DigestStart, any number of DigestAdd calls,
// one DigestFinish. A context belongs to whoever declares it; the only shared state is the
// constant padding block, so separate contexts are independent. Nothing here writes to the
// console or reports an error; the checksums the programs publish, which tell a file read whole
// from one that was not, come from lib/digests.
#ifndef LIB_MD5_MD5_H_
#define LIB_MD5_MD5_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "lib/text/text.h"

// The digest in RFC 1321 byte order: the four chaining words, each least significant byte first.
using Md5Digest = std::array<std::uint8_t, 16>;
// The four chaining words.
using Md5State = std::array<std::uint32_t, 4>;
// The number of input bits hashed so far, a 64-bit count held low word first.
using Md5Count = std::array<std::uint32_t, 2>;
// Input waiting for a full 64-byte block.
using Md5Buffer = std::array<std::uint8_t, 64>;
// One 64-byte block as the compression step takes it: sixteen words, each least significant
// byte first. The step reads these words straight from the input, without copying the block.
using Md5Block = std::array<std::uint32_t, 16>;
// The bit count as the 8 bytes appended in the final step, least significant byte first.
using Md5LengthBits = std::array<std::uint8_t, 8>;

// The running digest.
struct Md5Context {
  Md5State state;
  Md5Count count;
  Md5Buffer buffer;
};

// The padding appended by DigestFinish: 0x80 and 63 zero bytes.
inline constexpr std::array<std::uint8_t, 64> kMD5Padding = {0x80};

// The bytes read from a file per step when the caller names no block size.
inline constexpr std::uint32_t DefaultDigestBlockSize = 8192;

// Chaining words to the initial values, bit count 0, pending input zeros.
void DigestStart(Md5Context& context);

// Adds `length` bytes; every complete 64-byte block is compressed at once, fewer than 64 bytes
// stay pending. A length of 0 changes nothing.
void DigestAdd(Md5Context& context, const void* bytes, std::uint32_t length);

// Pads, appends the bit count and returns the digest; the whole context is zeros afterwards (a
// further DigestAdd needs a fresh DigestStart).
Md5Digest DigestFinish(Md5Context& context);

// Kept for the behaviour, which names it; the programs digest files through lib/digests,
// which reads every algorithm in one pass.
// The digest of the contents of the file `name` (relative to the current folder unless it holds
// a path, of any length), read through one buffer of `block_size` bytes (a block size of 0 reads in
// DefaultDigestBlockSize steps). A file that cannot be opened (missing, a folder, a FIFO or
// device, no access) gives the digest of empty input; a read error ends the reading, and the
// digest covers the bytes read before it.
Md5Digest DigestOfFile(std::string_view name);
Md5Digest DigestOfFile(std::string_view name, std::uint32_t block_size);

// The digest of the bytes of a text of any length.
Md5Digest DigestOfText(std::string_view text);

// 32 lower-case hexadecimal digits, byte 0 first, high half of each byte first.
Str255 DigestText(const Md5Digest& digest);

// True when the two digests agree in all 16 bytes.
bool DigestsEqual(const Md5Digest& a, const Md5Digest& b);

#endif  // LIB_MD5_MD5_H_
