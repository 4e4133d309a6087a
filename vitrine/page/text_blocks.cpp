#include "vitrine/page/text_blocks.h"

#include <cerrno>
#include <vector>


namespace {

constexpr std::string_view kIncludePrefix = "INCLUDE=";
// Include files are small text files; their lines are read through a buffer of this size.
constexpr std::size_t kIncludeBufferSize = 4096;
// Editors that save UTF-8 may put this before the first line; it is no text of the line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool NamesNoFile(std::string_view name) { return name.find_first_of("?*") != std::string_view::npos; }

void ReadLines(platform::File& file, TextBlock* block) {
  LineReader reader(file, kIncludeBufferSize);
  char line[Str255::kCapacity];
  std::size_t length = 0;
  int error = 0;
  bool first = true;
  while (reader.ReadLine(line, sizeof(line), &length, &error) == LineReader::Result::kLine) {
    std::string_view text(line, length);
    if (first && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    first = false;
    if (text.empty()) continue;
    block->push_back(TextLine{TextLine::Source::kIncluded, std::string(text)});
  }
  file.Close();
}

IncludeProblem ReadIncludeFile(const platform::Folder& folder, const std::string& name, TextBlock* block) {
  if (NamesNoFile(name) || !folder.Exists(name)) return IncludeProblem::kNotFound;
  int error = 0;
  platform::File file = folder.OpenRead(name, nullptr, &error);
  if (!file.IsOpen()) return IncludeProblem::kNotOpened;
  ReadLines(file, block);
  return IncludeProblem::kNone;
}

// A file named by a subfolder's configuration: its way from the top of the tree is worked out by
// name, so that ".." cannot climb above the top, and then walked one folder at a time through the
// tree's handles, a link refused at every step, so that nothing outside the tree is read however
// the tree's folders are linked.
IncludeProblem ReadConfinedFile(const IncludeScope* scope, const std::string& name, TextBlock* block) {
  if (scope == nullptr || scope->top == nullptr || name.empty() || name.front() == '/') {
    return IncludeProblem::kOutsideTree;
  }
  if (NamesNoFile(name)) return IncludeProblem::kNotFound;
  std::vector<std::string> way;
  const std::string path = scope->path + name;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (way.empty()) return IncludeProblem::kOutsideTree;
      way.pop_back();
    } else if (!part.empty() && part != ".") {
      way.push_back(part);
    }
    start = end + 1;
  }
  if (way.empty() || name.back() == '/') return IncludeProblem::kNotFound;
  int error = 0;
  platform::Folder folder;
  const platform::Folder* at = scope->top;
  for (std::size_t i = 0; i + 1 < way.size(); ++i) {
    platform::Folder next = at->OpenSubfolder(way[i], &error);
    if (!next.IsOpen()) return error == ELOOP ? IncludeProblem::kOutsideTree : IncludeProblem::kNotFound;
    folder = std::move(next);
    at = &folder;
  }
  platform::File file = at->OpenReadNoFollow(way.back(), nullptr, &error);
  if (!file.IsOpen()) {
    if (error == ELOOP) return IncludeProblem::kOutsideTree;
    return error == ENOENT ? IncludeProblem::kNotFound : IncludeProblem::kNotOpened;
  }
  ReadLines(file, block);
  return IncludeProblem::kNone;
}

}  // namespace

TextBlockResult ReadTextBlock(const TextBlockValues& values, const platform::Folder& folder,
                              const ConfinedValues& confined, const IncludeScope* scope,
                              const ConfinedValues& inherited) {
  TextBlockResult result;
  for (std::size_t key = 0; key < values.size(); ++key) {
    const std::string& configured = values[key];
    // Leading blanks as TrimLeading takes them: spaces and the console's non-breaking space.
    std::size_t blanks = 0;
    while (blanks < configured.size() && (configured[blanks] == ' ' || configured[blanks] == '\xFF')) ++blanks;
    const std::string value = configured.substr(blanks);
    if (UpperName(value.substr(0, kIncludePrefix.size())) == kIncludePrefix) {
      const std::string name = value.substr(value.find('=') + 1);
      result.problem = confined.test(key) ? ReadConfinedFile(scope, name, &result.block)
                                          : ReadIncludeFile(folder, name, &result.block);
      if (result.problem == IncludeProblem::kNotFound && inherited.test(key)) {
        result.problem = IncludeProblem::kNone;
      } else if (result.problem != IncludeProblem::kNone) {
        result.file = name;
        return result;
      }
    } else if (!value.empty()) {
      result.block.push_back(TextLine{TextLine::Source::kValue, value});
    }
  }
  return result;
}
