#include "lib/ini_file/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "lib/dates/dates.h"
#include "lib/platform/console.h"
#include "lib/platform/file.h"
#include "lib/platform/folder.h"
#include "lib/platform/paths.h"
#include "lib/platform/process.h"
#include "lib/platform/replace.h"

namespace {

constexpr char kEndOfFileMark = 26;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kStampGroup = "AboutQuillon";

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperChar(c);
  return upper;
}

// Upper-cased and in brackets, as headers are searched and written.
std::string HeaderText(std::string_view name) {
  std::string header = Upper(name);
  if (header.empty() || header.front() != '[') header.insert(0, "[");
  if (header.back() != ']') header += ']';
  return header;
}

// The key as it stands in the file: the name and "=".
std::string KeyText(std::string_view name) {
  std::string key(name);
  if (!key.ends_with('=')) key += '=';
  return key;
}

void AppendBytes(std::vector<char>& to, const char* from, std::size_t count) {
  to.insert(to.end(), from, from + count);
}

void AppendBytes(std::vector<char>& to, std::string_view text) { AppendBytes(to, text.data(), text.size()); }

// A line added behind a last line that has no line end would join it: end that line first.
void EndLastLine(std::vector<char>& content) {
  if (content.empty() || content.back() == '\n') return;
  AppendBytes(content, content.back() == '\r' ? std::string_view("\n") : kLineEnd);
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// The usual notation of a signed 32-bit number; nothing but the number may stand in the text.
std::int32_t NumberValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned base = 10;
  if (text.substr(i, 1) == "$") {
    base = 16;
    i += 1;
  } else if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
    base = 16;
    i += 2;
  } else if (text.substr(i, 1) == "&") {
    base = 8;
    i += 1;
  } else if (text.substr(i, 1) == "%") {
    base = 2;
    i += 1;
  }
  if (i == text.size()) return 0;
  // Decimal numbers must fit the signed range; the other bases may use all 32 bits.
  const std::uint64_t limit = base == 10 ? (negative ? 0x80000000u : 0x7FFFFFFFu) : 0xFFFFFFFFu;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    unsigned digit = static_cast<unsigned>(DigitValue(text[i]));
    if (digit >= base) return 0;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return 0;
  }
  std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
  if (negative) pattern = 0u - pattern;
  return static_cast<std::int32_t>(pattern);
}

// The new content goes to a temporary file beside the old one and takes its place only when it is
// complete: a full disk, a size limit or a missing right leaves the old file exactly as it was.
// The backup is made by moving the old file aside just before that, and moved back if the
// replacement then fails. An older backup of that name gives way to the newer one. 0 or the errno.
int WriteReplacing(const platform::Folder& folder, const std::string& name, std::string_view content, bool backup) {
  platform::ReplacementFile out;
  int error = out.Open(folder, name);
  if (error == 0) error = out.Write(content);
  if (error != 0) return error;
  const std::string& target = out.TargetPath();
  std::string backup_name;
  if (backup && folder.Exists(target) && target.size() >= 3) {
    backup_name = target.substr(0, target.size() - 3) + "Bak";
    error = folder.Rename(target, backup_name);
    if (error != 0) return error;
  }
  error = out.Commit();
  if (error != 0 && !backup_name.empty()) folder.Rename(backup_name, target);
  return error;
}

// The file's full path for the console, as far as its folder's path can be had.
std::string DisplayName(const platform::Folder& folder, const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  std::string path = folder.IsOpen() ? folder.DisplayPath() : std::string();
  if (path.empty()) return name;
  if (path.back() != '/') path += '/';
  return path + name;
}

}  // namespace

std::string LoadErrorText(int error) {
  if (error == EFBIG) return "larger than " + std::to_string(kLargestConfigFile >> 20) + " MiB";
  return platform::ErrorText(error);
}

std::uint32_t BruteSearch(const char* buffer, std::uint32_t length, std::string_view target) {
  if (target.empty() || target.size() > length) return 0;
  const std::string upper = Upper(target);
  const std::size_t m = upper.size();
  for (std::size_t i = 0; i + m <= length; ++i) {
    if (UpperChar(buffer[i]) != upper[0]) continue;
    std::size_t j = 1;
    while (j < m && UpperChar(buffer[i + j]) == upper[j]) ++j;
    if (j == m) return static_cast<std::uint32_t>(i + 1);
  }
  return 0;
}

IniFilePtr IniFile::Init(const platform::Folder& folder, const std::string& file_name,
                         std::string_view application_name, std::string_view group_name, int* read_error) {
  IniFilePtr store(new IniFile());
  std::string name;
  store->folder_ = folder.OpenParent(file_name, &name, nullptr);
  store->file_ = name;
  store->name_ = DisplayName(folder, file_name);
  bool created = true;
  bool existed = true;
  if (!store->folder_.IsOpen()) {
    created = false;
  } else if (!store->folder_.Exists(store->file_)) {
    existed = false;
    int create_error = 0;
    platform::File file = store->folder_.Create(store->file_, &create_error);
    created = file.IsOpen();
    if (created) {
      // The note is cut, not its line ends: the profile must end with its empty line.
      Str255 profile =
          Join(";; ", MakerNotice, ";; Autocreated ", DateText(), " as default profile by ", application_name, "!");
      profile.Truncate(Str255::kCapacity - 2 * kLineEnd.size());
      profile.Append(kLineEnd).Append(kLineEnd);
      file.Write(profile.data(), profile.size());
      file.Close();
    }
  }
  int error = 0;
  if (created) {
    error = store->Load();
  } else {
    store->buffer_ = std::make_unique<char[]>(0);
  }
  store->group_start_ = 0;
  store->group_size_ = 0;
  store->group_found_ = store->SetGroup(group_name);
  if (!store->group_found_) store->CreateGroup(group_name);
  store->created_ = created && !existed;
  store->changed_ = false;
  store->changes_.clear();
  store->app_ = std::string(application_name);
  if (read_error != nullptr) *read_error = error;
  return store;
}

IniFilePtr IniFile::Init(const std::string& file_name, std::string_view application_name, std::string_view group_name,
                         int* read_error) {
  IniFilePtr store = Init(platform::Folder::OpenCurrent(nullptr), file_name, application_name, group_name, read_error);
  store->name_ = platform::FullPath(file_name);
  return store;
}

// The whole file, up to kLargestConfigFile bytes. 0, or the errno when it cannot be read (EFBIG
// when it is larger). Only one byte past the limit is ever read, whatever the file's size.
int IniFile::Load() {
  std::vector<char> data;
  int error = 0;
  platform::File file = folder_.OpenRead(file_, nullptr, &error);
  bool readable = file.IsOpen();
  constexpr std::size_t kChunk = 65536;
  while (readable) {
    const std::size_t have = data.size();
    if (have > kLargestConfigFile) {
      readable = false;
      error = EFBIG;
      break;
    }
    const std::size_t want = std::min(kChunk, kLargestConfigFile + 1 - have);
    data.resize(have + want);
    const long n = file.Read(data.data() + have, want, &error);
    data.resize(have + static_cast<std::size_t>(std::max(n, 0L)));
    if (n < 0) readable = false;
    if (n <= 0) break;
  }
  file.Close();
  if (!readable) {
    // What cannot be read must not be replaced by the little this store would write.
    data.clear();
    read_only_ = true;
  }
  if (!data.empty() && data.back() == kEndOfFileMark) data.pop_back();
  buffer_ = std::make_unique<char[]>(data.size());
  if (!data.empty()) std::memcpy(buffer_.get(), data.data(), data.size());
  size_ = static_cast<std::uint32_t>(data.size());
  return readable ? 0 : error;
}

void IniFile::Notice(std::string_view what) { platform::ConsoleWriteLine("Note: " + name_ + std::string(what)); }

void IniFile::SelectWhole() {
  selection_ = Selection::kWhole;
  group_start_ = 0;
  group_size_ = size_;
}

// A group runs up to the next line that starts with "[": a "[" inside a value, such as a title
// "[Beta] downloads", must not hide the keys after it, nor split its line when one is added.
void IniFile::SelectFrom(std::uint32_t start) {
  selection_ = Selection::kGroup;
  group_start_ = start;
  const char* bytes = Bytes();
  std::uint32_t end = start + 1u;
  while (end < size_ && !(bytes[end] == '[' && LineStart(end))) ++end;
  group_size_ = std::min<std::uint32_t>(end, size_) - start;
}

// After a change the range is found anew, so that it is what reading the written file would give.
void IniFile::Reselect() {
  if (selection_ == Selection::kWhole) SelectWhole();
  if (selection_ == Selection::kGroup) SelectFrom(group_start_);
}

void IniFile::Adopt(const std::vector<char>& content) {
  buffer_ = std::make_unique<char[]>(content.size());
  if (!content.empty()) std::memcpy(buffer_.get(), content.data(), content.size());
  size_ = static_cast<std::uint32_t>(content.size());
  Reselect();
}

bool IniFile::SetGroup(std::string_view new_group) {
  if (new_group.empty()) {
    SelectWhole();
    return true;
  }
  const std::string header = HeaderText(new_group);
  // The header text inside a value ("Note=see [vitrine]") is no group.
  for (std::uint32_t from = 0; from < size_;) {
    std::uint32_t found = BruteSearch(Bytes() + from, size_ - from, header);
    if (found == 0) return false;
    std::uint32_t at = from + found - 1u;
    if (LineStart(at)) {
      group_ = header;
      SelectFrom(at);
      return true;
    }
    from = at + 1;
  }
  return false;
}

void IniFile::CreateGroup(std::string_view new_group) {
  const std::string header = HeaderText(new_group);
  changes_.push_back(Change{Change::Kind::kCreateGroup, header, {}, {}});
  AppendGroup(header);
  changed_ = true;
}

void IniFile::EraseGroup(std::string_view group_name) {
  if (!SetGroup(group_name)) return;
  changes_.push_back(Change{Change::Kind::kEraseGroup, group_, {}, {}});
  Erase(group_name);
}

void IniFile::Erase(std::string_view group_name) {
  if (!SetGroup(group_name)) return;
  const char* bytes = Bytes();
  std::uint32_t end = group_start_ + group_size_;
  std::vector<char> content;
  AppendBytes(content, bytes, group_start_);
  AppendBytes(content, bytes + end, size_ - end);
  Adopt(content);
  SelectWhole();
  changed_ = true;
}

// A value ends at the first CR or LF: files edited here may end their lines with LF alone, and
// their values must read the same as in a CR LF file. A last line without a line end holds no
// value: it may be a line cut short.
std::string IniFile::GetItem(std::string_view item_name) const {
  ItemLine item;
  if (!FindItem(item_name, &item) || !item.ended) return std::string();
  return std::string(Bytes() + item.value_start, item.value_end - item.value_start);
}

// Where the current group's items start: behind its header's line, or at the start of the whole
// buffer.
std::uint32_t IniFile::ItemsStart() const {
  if (selection_ != Selection::kGroup) return group_start_;
  const std::uint32_t end = group_start_ + group_size_;
  const void* lf = std::memchr(Bytes() + group_start_, '\n', end - group_start_);
  return lf == nullptr ? end : static_cast<std::uint32_t>(static_cast<const char*>(lf) - Bytes()) + 1;
}

// A line is read as people write it: blanks before the key, around "=" and before the value are
// no part of them, and a line whose first non-blank character is ";" or "#" is a note, whatever it
// holds. The key is what stands before the first "=".
IniFile::ItemLine IniFile::ReadLine(std::uint32_t start, std::uint32_t end) const {
  const char* bytes = Bytes();
  ItemLine line;
  line.start = start;
  const void* lf = std::memchr(bytes + start, '\n', end - start);
  line.end = lf == nullptr ? end : static_cast<std::uint32_t>(static_cast<const char*>(lf) - bytes) + 1;
  std::uint32_t text_end = start;
  while (text_end < line.end && bytes[text_end] != '\r' && bytes[text_end] != '\n') ++text_end;
  line.ended = text_end < size_;
  const auto blank = [&](std::uint32_t at) { return bytes[at] == ' ' || bytes[at] == '\t'; };
  std::uint32_t at = start;
  while (at < text_end && blank(at)) ++at;
  if (at == text_end) {
    line.kind = LineKind::kBlank;
    return line;
  }
  if (bytes[at] == ';' || bytes[at] == '#') {
    line.kind = LineKind::kNote;
    return line;
  }
  line.key_start = at;
  const void* equals = std::memchr(bytes + at, '=', text_end - at);
  if (equals == nullptr) {
    line.kind = LineKind::kMalformed;
    line.key_end = text_end;
    return line;
  }
  line.kind = LineKind::kItem;
  const std::uint32_t equals_at = static_cast<std::uint32_t>(static_cast<const char*>(equals) - bytes);
  line.key_end = equals_at;
  while (line.key_end > line.key_start && blank(line.key_end - 1)) --line.key_end;
  // Only spaces: a tab that opens a value is kept, as the text blocks keep it.
  line.value_start = equals_at + 1;
  while (line.value_start < text_end && bytes[line.value_start] == ' ') ++line.value_start;
  line.value_end = text_end;
  return line;
}

// The first line of the current group that is the item `name` (with or without its "="), its key
// compared case-blind.
bool IniFile::FindItem(std::string_view name, ItemLine* found) const {
  if (selection_ == Selection::kNone) return false;
  std::string_view key = name;
  if (key.ends_with('=')) key.remove_suffix(1);
  if (key.empty()) return false;
  const std::string upper = Upper(key);
  const std::uint32_t end = group_start_ + group_size_;
  for (std::uint32_t at = ItemsStart(); at < end;) {
    ItemLine line = ReadLine(at, end);
    if (line.kind == LineKind::kItem && line.key_end - line.key_start == upper.size() &&
        Upper(std::string_view(Bytes() + line.key_start, line.key_end - line.key_start)) == upper) {
      *found = line;
      return true;
    }
    at = line.end;
  }
  return false;
}

std::vector<ConfigItem> IniFile::Items() const {
  if (selection_ == Selection::kNone) return {};
  return ItemsIn(ItemsStart(), group_start_ + group_size_);
}

std::vector<ConfigItem> IniFile::ItemsBeforeGroups() const {
  std::uint32_t first = 0;
  while (first < size_ && !(Bytes()[first] == '[' && LineStart(first))) ++first;
  return ItemsIn(0, first);
}

std::vector<ConfigItem> IniFile::ItemsIn(std::uint32_t start, std::uint32_t end) const {
  std::vector<ConfigItem> items;
  const char* bytes = Bytes();
  std::uint32_t number = 1 + static_cast<std::uint32_t>(std::count(bytes, bytes + start, '\n'));
  for (std::uint32_t at = start; at < end; ++number) {
    const ItemLine line = ReadLine(at, end);
    if (line.kind == LineKind::kItem || line.kind == LineKind::kMalformed) {
      ConfigItem item;
      item.line = number;
      item.key.assign(bytes + line.key_start, line.key_end - line.key_start);
      item.has_equals = line.kind == LineKind::kItem;
      if (item.has_equals && line.ended) item.value.assign(bytes + line.value_start, line.value_end - line.value_start);
      items.push_back(std::move(item));
    }
    at = line.end;
  }
  return items;
}

std::int32_t IniFile::GetLong(std::string_view item_name) const { return NumberValue(GetItem(item_name)); }

std::int32_t ConfigNumber(std::string_view text) { return NumberValue(text); }

bool IniFile::GetBool(std::string_view item_name) {
  const std::string value = Upper(GetItem(item_name));
  if (value.empty()) {
    SetItem(item_name, "False");
    return false;
  }
  if (value == "FALSE") return false;
  if (!(value == "TRUE")) SetItem(item_name, "True");
  return true;
}

// Only a whole item line is taken out: the first line of the group that is the item, as GetItem
// reads it. Key text inside a longer key, a note or a value stays, and a later line of the key is
// the one replaced, so that the item is not written twice.
void IniFile::SetItem(std::string_view item_name, std::string_view value) {
  changed_ = true;
  if (selection_ == Selection::kNone) return;
  changes_.push_back(Change{Change::Kind::kSet, selection_ == Selection::kGroup ? group_ : std::string(),
                            std::string(item_name), std::string(value)});
  Set(item_name, value);
}

void IniFile::Set(std::string_view item_name, std::string_view value) {
  if (selection_ == Selection::kNone) return;
  const std::string key = KeyText(item_name);
  const char* bytes = Bytes();
  const std::uint32_t lines_end = group_start_ + group_size_;
  std::uint32_t line = lines_end;
  std::uint32_t line_end = lines_end;
  ItemLine found;
  if (FindItem(item_name, &found)) {
    line = found.start;
    line_end = found.end;
  }
  std::vector<char> content;
  AppendBytes(content, bytes, line);
  AppendBytes(content, bytes + line_end, lines_end - line_end);
  if (!value.empty()) {
    EndLastLine(content);
    AppendBytes(content, key);
    AppendBytes(content, value);
    AppendBytes(content, kLineEnd);
  }
  AppendBytes(content, bytes + lines_end, size_ - lines_end);
  Adopt(content);
}

void IniFile::SetLong(std::string_view item_name, std::int32_t value) { SetItem(item_name, DecimalText(value)); }

void IniFile::SetBool(std::string_view item_name, bool value) { SetItem(item_name, value ? "TRUE" : "FALSE"); }

void IniFile::About() {
  // One reading of the clock, so that date and time belong together.
  const platform::LocalTime now = platform::Now();
  const std::string stamp = "Last modification to this file was on " + LongDateText(now).str() + " at " +
                            ClockText(now).str() + "h by " + app_;
  Select(HeaderText(kStampGroup));
  if (!SetGroup(kStampGroup)) platform::ConsoleWriteLine("Warning: Internal Error");
  changed_ = true;
  Set(app_ + "_About", stamp);
  Set(app_ + "_Copyright", MakerNotice);
  Set(app_ + "_CVS", StoreRevision);
}

// A group asked for by a change: found again in the file as it is now, or made.
void IniFile::Select(const std::string& group) {
  if (SetGroup(group)) return;
  AppendGroup(HeaderText(group));
}

void IniFile::AppendGroup(const std::string& header) {
  std::vector<char> content;
  AppendBytes(content, Bytes(), size_);
  EndLastLine(content);
  AppendBytes(content, header);
  AppendBytes(content, kLineEnd);
  Adopt(content);
  SetGroup(header);
}

int IniFile::Flush(bool backup) {
  int error = 0;
  // A file that could not be read whole is never replaced by the part this store holds.
  if (!read_only_) {
    // The lock keeps two programs that stamp the file at once from losing one's change; an
    // editor takes no lock, but what it saved before the new read is kept.
    platform::FolderLock lock;
    lock.Lock(folder_);
    const std::string selected = selection_ == Selection::kGroup ? group_ : std::string();
    error = Load();
    if (error == ENOENT) {
      // Removed during the run: making it again would bring back what its owner took away.
      changes_.clear();
      changed_ = false;
      return 0;
    }
    if (error != 0) {
      Notice(" could not be read again and is left unchanged: " + LoadErrorText(error));
      changed_ = false;
      changes_.clear();
      return error;
    }
    for (const Change& change : changes_) {
      switch (change.kind) {
        case Change::Kind::kSet:
          if (change.group.empty()) {
            SelectWhole();
          } else {
            Select(change.group);
          }
          Set(change.key, change.value);
          break;
        case Change::Kind::kCreateGroup:
          Select(change.group);
          break;
        case Change::Kind::kEraseGroup:
          Erase(change.group);
          break;
      }
    }
    changes_.clear();
    if (!selected.empty()) SetGroup(selected);
    About();
    error = WriteReplacing(folder_, file_, std::string_view(Bytes(), size_), backup);
    const bool refused = error == EACCES || error == EPERM || error == EROFS;
    if (only_where_allowed_ && refused) {
      error = 0;
    } else if (error != 0) {
      Notice(" could not be written and is left unchanged: " + platform::ErrorText(error));
    }
  }
  changed_ = false;
  return error;
}

int IniFile::Done(bool backup) {
  const int error = changed_ ? Flush(backup) : 0;
  buffer_.reset();
  size_ = 0;
  group_start_ = 0;
  group_size_ = 0;
  selection_ = Selection::kNone;
  return error;
}

int IniFile::Identify(platform::FileIdentity* identity) const { return folder_.Identify(file_, identity); }
