// Reading checksum lists back: the lines md5sum, sha256sum and sha512sum write and check, and
// those this program writes.
//   GNU form   the digest in hexadecimal, a blank, a mark (a blank for text, "*" for binary) and
//              the name; md5sums.md5 leaves the mark out (one blank), which the first line shows.
//              A line that starts with a backslash holds its name escaped: \\ for a backslash,
//              \n for LF, \r for CR.
//   BSD tags   "SHA256 (name) = digest" (also MD5, SHA512 and BLAKE2b), as "sha256sum --tag"
//              and "b2sum --tag" write it,
//              escaped in the same way after a leading backslash.
// Lines end with LF or CR LF; empty lines are skipped.
#ifndef VITRINE_CHECKSUM_LIST_READER_H_
#define VITRINE_CHECKSUM_LIST_READER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/digests/algorithms.h"

// What one line of a list holds.
enum class ListLineKind {
  kChecksum,   // a digest and a name
  kBlank,      // nothing (md5sums.md5's first line)
  kMalformed,  // anything that is not a checksum line
};

struct ListedChecksum {
  Digest digest;     // its algorithm: the tag's, else the list's own
  std::string name;  // unescaped
};

// Reads the lines of one list in order. The GNU form's mark is decided by the first checksum
// line, so a reader is for one list.
class ChecksumListReader {
 public:
  // `algorithm`: the list's own, the one of every line without a tag.
  explicit ChecksumListReader(DigestAlgorithm algorithm) : algorithm_(algorithm) {}

  // One line without its LF (a CR that ends it is dropped here); a checksum line into *out.
  ListLineKind Read(std::string_view line, ListedChecksum* out);

 private:
  enum class Marks { kUnknown, kMarked, kUnmarked };
  ListLineKind ReadTagged(std::string_view line, bool escaped, ListedChecksum* out) const;
  DigestAlgorithm algorithm_;
  Marks marks_ = Marks::kUnknown;
};

// A line of a whole list, numbered from 1.
struct ListLine {
  std::size_t number = 0;
  ListLineKind kind = ListLineKind::kBlank;
  ListedChecksum checksum;  // for kChecksum
};

// Every line of `text`, a list of `algorithm`, blank lines left out. A last line without its LF
// counts as a line.
std::vector<ListLine> ReadChecksumList(std::string_view text, DigestAlgorithm algorithm);

#endif  // VITRINE_CHECKSUM_LIST_READER_H_
