// The POSIX implementation of names and paths.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "lib/platform/at_posix.h"
#include "lib/platform/paths.h"

namespace platform {

char FoldChar(char c) {
  // Where char is signed, 0x81 would be negative and match none of the cases below.
  auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 'a' + 'A');
  switch (b) {
    case 0x81:
      return static_cast<char>(0x9A);
    case 0x84:
      return static_cast<char>(0x8E);
    case 0x94:
      return static_cast<char>(0x99);
    default:
      return c;
  }
}

bool SameNameFolded(std::string_view a, std::string_view b) {
  // Folding maps one byte to one byte, so names of different lengths cannot match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  }
  return true;
}

std::string CurrentFolder() {
  std::string buffer(4096, '\0');
  // ERANGE means the path did not fit: the buffer grows from 4096 to 8192 and so on until it does.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  // Linux gives "(unreachable)..." for a current folder outside the process's root.
  if (buffer.empty() || buffer.front() != '/') return std::string();
  return buffer;
}

// With "/x" as the current folder, "a/../../b" is joined to "/x/a/../../b"; the two ".." remove
// "a" and "x", which leaves "/b".
std::string FullPath(std::string_view path) {
  std::string joined;
  bool absolute = !path.empty() && path.front() == '/';
  if (!absolute) {
    joined = CurrentFolder();
    absolute = !joined.empty();
    if (absolute) joined += '/';
  }
  joined += path;
  bool trailing_slash = !path.empty() && path.back() == '/';

  // The parts are views into joined, which must stay unchanged until result is built.
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the root there is nothing to remove, so "/.." folds to "/".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (std::string_view part : parts) {
    // A path that stayed relative gets no leading "/", only separators between its parts.
    if (absolute || !result.empty()) result += '/';
    result += part;
  }
  // Returns before the trailing "/" is added, so the root does not become "//".
  if (result.empty()) return absolute ? "/" : ".";
  if (trailing_slash) result += '/';
  return result;
}

std::string ResolveName(std::string_view path) { return posix::ResolvePathAt(AT_FDCWD, path); }

}  // namespace platform
