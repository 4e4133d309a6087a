#include "lib/descript/descript.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "lib/platform/platform.h"
#include "lib/support/support.h"

namespace {

constexpr char kQuote = '"';
constexpr char kChar255 = '\xFF';
constexpr std::string_view kQuoteBlank = "\" ";
constexpr std::string_view kFileName = "descript.ion";

// Longest name whose written line `"name" ` still fits the 255 characters a line is read back
// with: a longer one would lose its closing quote and blank and read back as no name at all.
constexpr std::size_t kLongestStorableName = 255 - 3;

// The full path stays a platform string until it is split: a deep folder gives full paths longer
// than a bounded text, and cutting one before the split would name a parent folder's
// descript.ion, or a shortened name, instead of the right ones.
std::string FullPathOf(const Str255& path) {
  if (path.empty()) {
    std::string folder = platform::CurrentFolder();
    if (!folder.ends_with('/')) folder += '/';
    return folder;
  }
  return platform::FullPath(path.view());
}

std::string DescriptionPath(const Str255& file) {
  std::string full = FullPathOf(file);
  full.resize(full.rfind('/') + 1);
  full += kFileName;
  return full;
}

// The separator of a plain line: its first character 255 if it holds one anywhere, else its
// first blank.
std::size_t PlainSeparator(const Str255& line) {
  std::size_t pos = line.Find(kChar255);
  return pos != Str255::npos ? pos : line.Find(' ');
}

// A line matches a file when their keys are equal. The line's name is taken as parsed, folder
// part and all, so a line whose name has one never matches. A line without a name never
// matches either, whatever it is asked for.
Str255 KeyOfLine(const Str255& line) { return UpperText(ParseName(line)); }
Str255 KeyOfName(const Str255& name) { return UpperText(name); }
Str255 KeyOfFile(const Str255& file) { return KeyOfName(FileNameOnly(file)); }

bool LineMatches(const Str255& line, const Str255& key) {
  return !key.empty() && KeyOfLine(line) == key;
}

// What a lookup gives for a matching line.
Str255 DescriptionOfLine(const Str255& line) { return TrimLeading(ParseDescription(line)); }

// The name of an existing line without its folder part. This is cut off as text: expanding the
// name against the current folder, as is done for the file being described, would turn a line
// named "." or ".." into one named like the current folder or its parent.
Str255 LineNameWithoutFolder(const Str255& name) {
  std::size_t slash = name.FindLast('/');
  return slash == Str255::npos ? name : name.Sub(slash + 1);
}

// The next line, cut at 255 characters; false at the end of the file. A failure while reading an
// opened description file is the run-time error stop.
bool ReadLine(platform::LineReader& reader, Str255* line) {
  char buffer[Str255::kCapacity];
  std::size_t length = 0;
  int error = 0;
  platform::LineReader::Result result =
      reader.ReadLine(buffer, sizeof buffer, &length, &error);
  if (result == platform::LineReader::Result::kError) RunError(error, kRunErrorDescriptRead);
  if (result == platform::LineReader::Result::kEnd) return false;
  line->Assign(std::string_view(buffer, length));
  return true;
}

void CloseAfterReading(platform::File& file) {
  int error = file.Close();
  if (error != 0) RunError(error, kRunErrorDescriptClose);
}

struct myFileRec;
using FileInfo = std::unique_ptr<myFileRec>;

struct myFileRec {
  Str255 Name;
  Str255 Description;
  FileInfo Next;
};

// The entries of one description file in file order. Released one record at a time, so that a
// long file does not unwind a chain of destructors as deep as the list.
class EntryList {
 public:
  EntryList() = default;
  EntryList(const EntryList&) = delete;
  EntryList& operator=(const EntryList&) = delete;
  ~EntryList() {
    while (head_) head_ = std::move(head_->Next);
  }

  void Append(const Str255& name, const Str255& description) {
    *tail_ = std::make_unique<myFileRec>(myFileRec{name, description, nullptr});
    tail_ = &(*tail_)->Next;
  }
  bool empty() const { return head_ == nullptr; }

  // Takes the first record off the list; null when the list is empty.
  FileInfo TakeFirst() {
    FileInfo first = std::move(head_);
    if (first) head_ = std::move(first->Next);
    if (!head_) tail_ = &head_;
    return first;
  }

 private:
  FileInfo head_;
  FileInfo* tail_ = &head_;
};

// Builds the entry list of `path` with `description` set for `name`. False when the file exists
// but cannot be read: creating it anew would throw away every description it holds, so it is
// left alone. Only a file that does not exist or is empty starts a list of its own.
bool ReadDescriptions(const std::string& path, const Str255& name, const Str255& description,
                      EntryList* list) {
  int error = 0;
  platform::File file = platform::File::OpenRead(path, &error);
  if (!file.IsOpen()) {
    if (error != ENOENT) return false;
    list->Append(name, description);
    return true;
  }
  Str255 key = KeyOfName(name);
  platform::LineReader reader(file, kDescriptionBufferSize);
  bool any_line = false;
  bool matched = false;
  Str255 line;
  while (ReadLine(reader, &line)) {
    any_line = true;
    Str255 line_name = LineNameWithoutFolder(ParseName(line));
    if (LineMatches(line, key)) {
      matched = true;
      if (!description.empty()) list->Append(line_name, description);
    } else {
      list->Append(line_name, ParseDescription(line));
    }
  }
  CloseAfterReading(file);
  if (!any_line || (!matched && !description.empty())) list->Append(name, description);
  return true;
}

// Writes the list in place of `path`. The new content goes to a temporary file beside it that
// replaces the old file only once it is complete: truncating the old file first would lose every
// description of the folder to a full disk, a quota or a crash half-way. So the old file's
// read-only state no longer has to be cleared beforehand, and every failure leaves it byte for
// byte as it was: false when the new file cannot be created, the run-time error stop when it
// cannot be written or put in place.
bool WriteDescriptions(const std::string& path, EntryList* list) {
  if (list->empty()) {
    int error = platform::RemoveFile(path);
    if (error != 0) RunError(error, kRunErrorDescriptDelete);
    return true;
  }
  platform::ReplacementFile out;
  if (out.Open(path) != 0) return false;
  std::string buffer;
  buffer.reserve(kDescriptionBufferSize);
  auto flush = [&out, &buffer] {
    if (buffer.empty()) return;
    int error = out.Write(buffer);
    if (error != 0) {
      out.Abandon();
      RunError(error, kRunErrorDescriptWrite);
    }
    buffer.clear();
  };
  while (FileInfo record = list->TakeFirst()) {
    if (record->Name.empty()) continue;
    Str255 description = TrimLeading(record->Description);
    std::size_t length = record->Name.size() + description.size() + 5;
    if (buffer.size() + length > kDescriptionBufferSize) flush();
    buffer += kQuote;
    buffer += record->Name.view();
    buffer += kQuoteBlank;
    buffer += description.view();
    buffer += "\r\n";
  }
  flush();
  int error = out.Commit();
  if (error != 0) RunError(error, kRunErrorDescriptCommit);
  // The content is in place; attributes that cannot be set do not undo that.
  platform::SetAttributes(out.TargetPath(), kAttrHidden);
  return true;
}

}  // namespace

Str255 DescriptionFileName(const Str255& path) { return Str255(DescriptionPath(path)); }

Str255 FileNameOnly(const Str255& path) {
  if (path.empty()) return Str255();
  std::string full = FullPathOf(path);
  return Str255(std::string_view(full).substr(full.rfind('/') + 1));
}

Str255 ParseName(const Str255& line) {
  if (!line.empty() && line[0] == kQuote) {
    Str255 rest = line.Sub(1);
    std::size_t end = rest.Find(kQuoteBlank);
    return end == Str255::npos ? Str255() : rest.Sub(0, end);
  }
  std::size_t separator = PlainSeparator(line);
  return separator == Str255::npos ? Str255() : line.Sub(0, separator);
}

Str255 ParseDescription(const Str255& line) {
  if (!line.empty() && line[0] == kQuote) {
    Str255 rest = line.Sub(1);
    std::size_t end = rest.Find(kQuoteBlank);
    return end == Str255::npos ? line.Sub(2) : rest.Sub(end + kQuoteBlank.size());
  }
  std::size_t separator = PlainSeparator(line);
  return separator == Str255::npos ? line : line.Sub(separator + 1);
}

bool NameStorable(const Str255& name) {
  return !name.empty() && name.size() <= kLongestStorableName && !name.Contains("\r") &&
         !name.Contains("\n") && !name.Contains(kQuoteBlank);
}

Str255 GetDescription(const Str255& file) {
  int error = 0;
  platform::File in = platform::File::OpenRead(DescriptionPath(file), &error);
  if (!in.IsOpen()) return Str255();
  Str255 key = KeyOfFile(file);
  platform::LineReader reader(in, kDescriptionBufferSize);
  Str255 result;
  Str255 line;
  while (ReadLine(reader, &line)) {
    if (LineMatches(line, key)) {
      result = DescriptionOfLine(line);
      break;
    }
  }
  CloseAfterReading(in);
  return result;
}

// A name or description holding a line end would split its line in two, and the second half
// would read as an entry of some other file: such a call is refused before anything is read.
bool SetDescription(const Str255& file, const Str255& description) {
  if (file.empty()) return false;
  Str255 name = FileNameOnly(file);
  if (!NameStorable(name) || description.Contains("\r") || description.Contains("\n")) {
    return false;
  }
  // Resolved once, so that the file read, the file replaced and the file given its attributes
  // are the same one, in the spelling the folder has it (DESCRIPT.ION stays DESCRIPT.ION).
  std::string path = platform::ResolveName(DescriptionPath(file));
  EntryList list;
  if (!ReadDescriptions(path, name, description, &list)) return false;
  return WriteDescriptions(path, &list);
}

DescriptionIndex DescriptionIndex::Load(const Str255& path) {
  DescriptionIndex index;
  int error = 0;
  platform::File in = platform::File::OpenRead(DescriptionPath(path), &error);
  if (!in.IsOpen()) return index;
  platform::LineReader reader(in, kDescriptionBufferSize);
  Str255 line;
  while (ReadLine(reader, &line)) {
    Str255 key = KeyOfLine(line);
    if (key.empty()) continue;
    index.entries_.push_back(Entry{key, DescriptionOfLine(line)});
  }
  CloseAfterReading(in);
  // Stable, so that of several lines of one name the first one's entry comes first and stays.
  auto by_key = [](const Entry& a, const Entry& b) { return a.key.view() < b.key.view(); };
  std::stable_sort(index.entries_.begin(), index.entries_.end(), by_key);
  auto same_key = [](const Entry& a, const Entry& b) { return a.key == b.key; };
  index.entries_.erase(std::unique(index.entries_.begin(), index.entries_.end(), same_key),
                       index.entries_.end());
  return index;
}

Str255 DescriptionIndex::Find(const Str255& file) const {
  Str255 key = KeyOfFile(file);
  if (key.empty()) return Str255();
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), key,
      [](const Entry& entry, const Str255& k) { return entry.key.view() < k.view(); });
  return it != entries_.end() && it->key == key ? it->description : Str255();
}
