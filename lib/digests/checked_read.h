// The checked read: a file's digests from one read of it, start to end, trusted only when the
// file did not change while it was read.
#ifndef LIB_DIGESTS_CHECKED_READ_H_
#define LIB_DIGESTS_CHECKED_READ_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "lib/digests/algorithms.h"
#include "lib/platform/file.h"
#include "lib/text/text.h"

// Why a file read to its end has no digest: the bytes read were not its size at the open, or its
// size after the read is another (kFileSizeChanged); or its size held but its last-write time
// moved (kFileChangedWhileRead). Every other reason is an errno value, which is positive.
inline constexpr int kFileSizeChanged = -1;
inline constexpr int kFileChangedWhileRead = -2;

// A file's digests, or why it has none.
struct FileDigest {
  DigestValues digests;  // one for each algorithm asked for; digests of the file only when error is 0
  int error = 0;         // 0: the whole file was read and did not change; else the reason
};

// Why there is no digest, in words for a person ("Permission denied").
Str255 DigestReasonText(int error);

// The digests in every algorithm of `algorithms` of an open file, read once from its start to its
// end through `buffer`, each algorithm fed the same bytes. `at_open` is the file's identity taken
// when it was opened (or when it was looked at before the open); the identity after the read must
// agree with it in file, size and last-write time, and the bytes read must be that size, else the
// result carries kFileSizeChanged or kFileChangedWhileRead. A read error ends the reading with its
// errno. The identity after the read goes to *after when given (when the read came to its end).
FileDigest ReadDigests(platform::File& file, const platform::FileIdentity& at_open, DigestSet algorithms,
                       std::span<std::uint8_t> buffer, platform::FileIdentity* after = nullptr);

// From this size on a file is read on a thread of its own, a few blocks ahead of the digests
// (where the system gives the thread), so that the copy out of the page cache runs beside them.
inline constexpr std::uint64_t kReadAheadFrom = 16u << 20;

// The most entries one read feeds.
inline constexpr std::size_t kMaxDigestsPerRead = 8;

// The same read for any entries shaped like the table's: `digests[i]` gets the digest of
// `functions[i]`. 0 or the reason, as ReadDigests gives it; EINVAL, before any read, for more
// than kMaxDigestsPerRead entries or spans of different lengths.
int ReadDigestsInto(platform::File& file, const platform::FileIdentity& at_open,
                    std::span<const DigestFunctions* const> functions, std::span<std::uint8_t> buffer,
                    std::span<Digest> digests, platform::FileIdentity* after = nullptr);

#endif  // LIB_DIGESTS_CHECKED_READ_H_
