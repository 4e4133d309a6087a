#include "vitrine/check/checksum_list_reader.h"

#include <array>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `hex` as the digest of `algorithm`: exactly its length in digits of either case.
bool ParseDigest(std::string_view hex, DigestAlgorithm algorithm, Digest* digest) {
  const std::size_t size = FunctionsOf(algorithm).digest_size;
  if (hex.size() != 2 * size) return false;
  digest->algorithm = algorithm;
  digest->size = static_cast<std::uint8_t>(size);
  for (std::size_t i = 0; i < size; ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    digest->bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

// The name as the line holds it into *name; false for an escape the writers never make, and for
// a name no file can have.
bool TakeName(std::string_view text, bool escaped, std::string* name) {
  name->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\0') return false;
    if (escaped && c == '\\') {
      if (++i == text.size()) return false;
      switch (text[i]) {
        case '\\':
          c = '\\';
          break;
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        default:
          return false;
      }
    }
    name->push_back(c);
  }
  return !name->empty();
}

// True when the line starts with a tag and its opening parenthesis: "BLAKE2b (" starts with a
// hexadecimal digit, but no digest is followed by an L.
bool StartsWithTag(std::string_view line) {
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    const std::string_view word = FunctionsOf(algorithm).tag_word;
    if (line.starts_with(word) && line.substr(word.size(), 2) == " (") return true;
  }
  return false;
}

}  // namespace

ListLineKind ChecksumListReader::ReadTagged(std::string_view line, bool escaped, ListedChecksum* out) const {
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    const std::string_view word = FunctionsOf(algorithm).tag_word;
    if (!line.starts_with(word) || line.substr(word.size(), 2) != " (") continue;
    // The digest holds no parenthesis, so the last ") = " ends the name, whatever the name holds.
    const std::size_t close = line.rfind(") = ");
    const std::size_t name_start = word.size() + 2;
    if (close == std::string_view::npos || close < name_start) return ListLineKind::kMalformed;
    if (!ParseDigest(line.substr(close + 4), algorithm, &out->digest)) return ListLineKind::kMalformed;
    if (!TakeName(line.substr(name_start, close - name_start), escaped, &out->name)) return ListLineKind::kMalformed;
    return ListLineKind::kChecksum;
  }
  return ListLineKind::kMalformed;
}

ListLineKind ChecksumListReader::Read(std::string_view line, ListedChecksum* out) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find_first_not_of(" \t") == std::string_view::npos) return ListLineKind::kBlank;
  const bool escaped = line.front() == '\\';
  if (escaped) line.remove_prefix(1);
  if (line.empty()) return ListLineKind::kMalformed;
  if (HexValue(line.front()) < 0 || StartsWithTag(line)) return ReadTagged(line, escaped, out);
  const std::size_t digits = line.find(' ');
  if (digits == std::string_view::npos || !ParseDigest(line.substr(0, digits), algorithm_, &out->digest)) {
    return ListLineKind::kMalformed;
  }
  std::string_view rest = line.substr(digits + 1);
  if (marks_ == Marks::kUnknown) {
    marks_ = !rest.empty() && (rest.front() == ' ' || rest.front() == '*') ? Marks::kMarked : Marks::kUnmarked;
  }
  if (marks_ == Marks::kMarked) {
    if (rest.empty() || (rest.front() != ' ' && rest.front() != '*')) return ListLineKind::kMalformed;
    rest.remove_prefix(1);
  }
  return TakeName(rest, escaped, &out->name) ? ListLineKind::kChecksum : ListLineKind::kMalformed;
}

std::vector<ListLine> ReadChecksumList(std::string_view text, DigestAlgorithm algorithm) {
  std::vector<ListLine> lines;
  ChecksumListReader reader(algorithm);
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ListLine read;
    read.number = ++number;
    read.kind = reader.Read(line, &read.checksum);
    if (read.kind != ListLineKind::kBlank) lines.push_back(std::move(read));
  }
  return lines;
}
