// The checksum list reader on any bytes: a check reads lists that anyone may have written. Every
// checksum line it finds names a file (a name without NUL) and, written again in the escaped GNU
// form, reads back as the same digest and name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vitrine/check/checksum_list_reader.h"

namespace {

std::string EscapedLine(const ListedChecksum& checksum) {
  std::string line = "\\" + DigestText(checksum.digest).str() + " *";
  for (char c : checksum.name) {
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the list's own algorithm.
  const DigestAlgorithm algorithm = kDigestAlgorithms[data[0] % kDigestAlgorithmCount];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t last = 0;
  for (const ListLine& line : ReadChecksumList(text, algorithm)) {
    if (line.number <= last) std::abort();
    last = line.number;
    if (line.kind != ListLineKind::kChecksum) continue;
    const ListedChecksum& checksum = line.checksum;
    if (checksum.name.empty() || checksum.name.find('\0') != std::string::npos) std::abort();
    if (checksum.digest.size != FunctionsOf(checksum.digest.algorithm).digest_size) std::abort();
    ChecksumListReader again(checksum.digest.algorithm);
    ListedChecksum read;
    if (again.Read(EscapedLine(checksum), &read) != ListLineKind::kChecksum) std::abort();
    if (!(read.digest == checksum.digest) || read.name != checksum.name) std::abort();
  }
  return 0;
}
