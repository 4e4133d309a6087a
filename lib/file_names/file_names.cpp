#include "lib/file_names/file_names.h"

#include "lib/platform/paths.h"

namespace {

bool HasWildcard(std::string_view name) { return name.find_first_of("?*") != std::string_view::npos; }

// Position after the folder part: the folder part runs up to and including the last "/".
std::size_t NameStart(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::string FileNameSplit(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string FileSplit(std::string_view path) {
  std::string name = FileNameSplit(path);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ExtSplit(std::string_view path) {
  std::string name = FileNameSplit(path);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string DirSplit(std::string_view path) {
  std::string full = platform::FullPath(path);
  return full.substr(0, NameStart(full));
}

bool Exists(std::string_view name) { return !HasWildcard(name) && platform::EntryExists(name); }

bool Exists(const platform::Folder& folder, std::string_view name) { return !HasWildcard(name) && folder.Exists(name); }

void Unlink(const platform::Folder& folder, std::string_view name) {
  folder.SetAttributes(name, 0);
  folder.Remove(name);
}

Str255 PathFit(const Str255& text, std::uint8_t width) {
  std::size_t length = text.size();
  if (length <= width || width <= 7) return text;
  Str255 tail = text.Sub(length - (width - 4u));
  // Cut the tail at a folder boundary near its start, when it is long enough to be worth it.
  std::size_t slash = tail.Find('/');
  if (slash != Str255::npos && slash >= 1 && slash <= 15 && tail.size() >= 32) tail = tail.Sub(slash);
  if (tail.size() + 5 > width) tail = text.Sub(length - (width - 5u));
  return Join(text.Sub(0, 3), "..", tail);
}
