#include "lib/descript/descript.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "lib/text/text.h"

namespace {

constexpr char kQuote = '"';
constexpr char kChar255 = '\xFF';
constexpr std::string_view kQuoteBlank = "\" ";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kByteOrderMark = kUtf8ByteOrderMark;
constexpr std::string_view kFileName = "descript.ion";

// A group of changes is written once this long after the one before: a long unattended run then
// costs a few rewrites, and a run that is killed has lost at most this much of its work.
constexpr std::chrono::seconds kBatchInterval{1};

// Where the description of a file lives, split lexically and nowhere else: the folder part
// (with its "/", empty for a bare name), relative to the folder the caller holds, and the name
// the file has in it (empty when the path ends with "/").
struct Address {
  std::string_view folder;
  std::string_view name;
};

Address AddressOf(std::string_view file) {
  const std::size_t cut = file.rfind('/') + 1;
  return {file.substr(0, cut), file.substr(cut)};
}

// "." and ".." name folders: no line of a folder's descript.ion describes them.
bool NamesAFile(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

// A folder that refuses to let a file of it be replaced or deleted (another user's file in a
// sticky folder, an immutable one) stores nothing, as one that cannot be written at all: a refusal,
// not a failure of the file.
bool Refused(int error) { return error == EPERM || error == EACCES; }

// ---- Lines ------------------------------------------------------------------------------------

// Takes the next line off `rest`: a line ends with CR LF, LF or a CR alone; the last one needs
// no line end. False when nothing is left.
bool NextLine(std::string_view* rest, std::string_view* line) {
  if (rest->empty()) return false;
  std::size_t end = rest->find_first_of("\r\n");
  if (end == std::string_view::npos) {
    *line = *rest;
    *rest = std::string_view();
    return true;
  }
  *line = rest->substr(0, end);
  std::size_t next = end + 1;
  if ((*rest)[end] == '\r' && next < rest->size() && (*rest)[next] == '\n') ++next;
  rest->remove_prefix(next);
  return true;
}

// The content without a byte-order mark: the mark says how another manager wrote the file and
// belongs to no line.
std::string_view WithoutMark(std::string_view content) {
  return content.starts_with(kByteOrderMark) ? content.substr(kByteOrderMark.size()) : content;
}

struct LineParts {
  std::string_view name;
  std::string_view description;
};

// The quoted form's name runs up to the first double quote followed by a blank; the plain form's
// up to the separator, its first character 255 if it holds one anywhere, else its first blank.
LineParts SplitLine(std::string_view line) {
  if (!line.empty() && line[0] == kQuote) {
    std::string_view rest = line.substr(1);
    std::size_t end = rest.find(kQuoteBlank);
    if (end == std::string_view::npos) return {std::string_view(), line.substr(std::min<std::size_t>(2, line.size()))};
    return {rest.substr(0, end), rest.substr(end + kQuoteBlank.size())};
  }
  std::size_t separator = line.find(kChar255);
  if (separator == std::string_view::npos) separator = line.find(' ');
  if (separator == std::string_view::npos) return {std::string_view(), line};
  return {line.substr(0, separator), line.substr(separator + 1)};
}

// Without leading blanks and characters 255, as TrimLeading, for text of any length. What is left
// stays a part of `text`, also when it is empty, so that its place in a content can be kept.
std::string_view TrimmedLeading(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \xFF");
  return text.substr(start == std::string_view::npos ? text.size() : start);
}

// A line that begins with a blank continues the entry before it: another file manager writes
// the further lines of a description so. Only a line without a name of its own: a plain line
// whose name runs up to a character 255 may begin with a blank, and stays the entry it was.
bool IsFurtherLine(std::string_view line) { return !line.empty() && line[0] == ' ' && SplitLine(line).name.empty(); }

// One entry as it stands in the content: its first line and the further lines that follow it
// (from the first one's start to the last one's end, line ends between them as they are; empty
// when there are none).
struct EntryLines {
  std::string_view line;
  std::string_view further;
};

// Takes the next entry off `rest`. A further line with no entry before it (at the start, or
// after a line without a name) is a line of its own, without a name.
bool NextEntry(std::string_view* rest, EntryLines* entry) {
  if (!NextLine(rest, &entry->line)) return false;
  entry->further = std::string_view();
  if (SplitLine(entry->line).name.empty()) return true;
  const char* const start = rest->data();
  const char* end = start;
  std::string_view ahead = *rest;
  std::string_view line;
  while (NextLine(&ahead, &line) && IsFurtherLine(line)) {
    end = line.data() + line.size();
    *rest = ahead;
  }
  entry->further = std::string_view(start, static_cast<std::size_t>(end - start));
  return true;
}

// Calls each(further line) for the lines of a block of further lines, in order.
template <typename Each>
void ForEachFurtherLine(std::string_view further, Each each) {
  std::string_view line;
  while (NextLine(&further, &line)) each(line);
}

// Another program's data follows a Ctrl-D and its ID byte at the end of an entry's text: it is
// kept, never shown. Only the ID 0xC2 where the text ends (or another program's data begins) is
// a mark whose text is shown: the end of one manager's multi-line entry, which stays with its
// text. So data of another program never begins with that mark, and reads as data again behind
// any new text.
struct TextAndData {
  std::string_view text;
  std::string_view data;  // from its Ctrl-D on; empty when there is none
};

TextAndData SplitData(std::string_view description) {
  constexpr std::string_view kMultiLineEnd = "\x04\xC2";
  for (std::size_t at = description.find('\x04'); at != std::string_view::npos; at = description.find('\x04', at + 1)) {
    const std::string_view rest = description.substr(at);
    const bool mark = rest.starts_with(kMultiLineEnd) &&
                      (rest.size() == kMultiLineEnd.size() || rest[kMultiLineEnd.size()] == '\x04');
    if (!mark) return {description.substr(0, at), rest};
  }
  return {description, std::string_view()};
}

// The description as it is shown: the text of its first line (trimmed), then each further line's
// text without its leading blanks, after a line feed; the other programs' data of every line left
// out.
std::string ShownDescription(std::string_view trimmed, std::string_view further) {
  std::string shown(SplitData(trimmed).text);
  ForEachFurtherLine(further, [&shown](std::string_view line) {
    shown += '\n';
    shown += SplitData(TrimmedLeading(line)).text;
  });
  return shown;
}

// The other programs' data of an entry, of its first line and then of its further lines: what a
// new description keeps after its text.
std::string DataOf(std::string_view description, std::string_view further) {
  std::string data(SplitData(description).data);
  ForEachFurtherLine(further, [&data](std::string_view line) { data += SplitData(line).data; });
  return data;
}

// Calls each(name, trimmed description, further lines) for every entry that has a name, in file
// order, as long as each gives true.
template <typename Each>
void ForEachEntry(std::string_view content, Each each) {
  std::string_view rest = WithoutMark(content);
  EntryLines entry;
  while (NextEntry(&rest, &entry)) {
    LineParts parts = SplitLine(entry.line);
    if (!parts.name.empty() && !each(parts.name, TrimmedLeading(parts.description), entry.further)) return;
  }
}

// UpperChar of every byte, looked up: the index compares names in the millions while it sorts.
const std::array<unsigned char, 256> kFolded = [] {
  std::array<unsigned char, 256> folded{};
  for (std::size_t c = 0; c < folded.size(); ++c) {
    folded[c] = static_cast<unsigned char>(UpperChar(static_cast<char>(c)));
  }
  return folded;
}();

// Negative, 0 or positive as name a comes before, with or after b in the order of their keys.
int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    const unsigned char x = kFolded[static_cast<unsigned char>(a[i])];
    const unsigned char y = kFolded[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// ---- Files ------------------------------------------------------------------------------------

StoreFailure Failure(std::string_view doing, std::string_view name, int error, std::uint32_t location) {
  return StoreFailure{error, location, std::string(doing), std::string(name)};
}

std::string Reason(std::string_view name, std::string_view what, int error) {
  std::string reason(name);
  reason += ' ';
  reason += what;
  reason += ": ";
  reason += platform::ErrorText(error);
  return reason;
}

// The whole content of the file `name` of `folder`, a symbolic link followed only when `follow`
// says so: 0, or the errno when it cannot be opened (ELOOP for a link not followed). A failure
// while reading the opened file leaves *content empty and is told in *failure. A name `resolved`
// already is opened as it is spelled.
int ReadContent(const platform::Folder& folder, const std::string& name, bool follow, std::string* content,
                StoreFailure* failure, bool resolved = false) {
  int error = 0;
  platform::File in = follow     ? folder.OpenRead(name, nullptr, &error)
                      : resolved ? folder.OpenReadNoFollowExactly(name, nullptr, &error)
                                 : folder.OpenReadNoFollow(name, nullptr, &error);
  content->clear();
  *failure = StoreFailure();
  if (!in.IsOpen()) return error;
  if (in.Size() > kDescriptionFileLimit) return EFBIG;
  // Room for the whole file at once: grown block by block, a big file would be copied on the way
  // and for a moment held twice. A file that grows meanwhile is still read whole, up to the limit.
  content->reserve(static_cast<std::size_t>(std::max(in.Size(), 0LL)) + kDescriptionBufferSize);
  for (;;) {
    std::size_t have = content->size();
    if (have > static_cast<std::size_t>(kDescriptionFileLimit)) {
      *content = std::string();
      return EFBIG;
    }
    content->resize(have + kDescriptionBufferSize);
    long got = in.Read(content->data() + have, kDescriptionBufferSize, &error);
    if (got < 0) {
      content->clear();
      *failure = Failure("read", name, error, kRunErrorDescriptRead);
      return 0;
    }
    content->resize(have + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  error = in.Close();
  if (error != 0) {
    content->clear();
    *failure = Failure("read", name, error, kRunErrorDescriptClose);
  }
  return 0;
}

// The content of the descript.ion that holds the description of `file` of `base`, for reading
// only (a link is followed): 0, or the errno when its folder or the file cannot be opened.
int ReadDescriptionsOf(const platform::Folder& base, std::string_view file, std::string* content,
                       StoreFailure* failure, platform::Folder* opened = nullptr) {
  content->clear();
  *failure = StoreFailure();
  int error = 0;
  platform::Folder folder = base.OpenFolder(AddressOf(file).folder, &error);
  if (!folder.IsOpen()) return error;
  error = ReadContent(folder, std::string(kFileName), true, content, failure);
  if (opened != nullptr) *opened = std::move(folder);
  return error;
}

}  // namespace

// ---- The content ----------------------------------------------------------------------------------

std::string ParseName(std::string_view line) { return std::string(SplitLine(line).name); }

std::string ParseDescription(std::string_view line) { return std::string(SplitLine(line).description); }

bool NameStorable(std::string_view name) {
  return !name.empty() && name.find_first_of("\r\n") == std::string_view::npos &&
         name.find(kQuoteBlank) == std::string_view::npos;
}

std::vector<DescriptionEntry> ReadDescriptionEntries(std::string_view content) {
  std::vector<DescriptionEntry> entries;
  ForEachEntry(content, [&entries](std::string_view name, std::string_view description, std::string_view further) {
    DescriptionEntry& entry = entries.emplace_back();
    entry.name = name;
    entry.description = SplitData(description).text;
    ForEachFurtherLine(further, [&entry](std::string_view line) {
      entry.further_lines.emplace_back(SplitData(TrimmedLeading(line)).text);
    });
    return true;
  });
  return entries;
}

// ---- The file ---------------------------------------------------------------------------------

namespace {

// The words for a file over the limit, which the errno's text would not tell.
std::string TooBig(std::string_view name) {
  return std::string(name) + " is larger than " + std::string(kDescriptionFileLimitText) + " and is not read";
}

}  // namespace

std::string StoreFailure::Text() const {
  if (error == EFBIG && doing == "read") return TooBig(file);
  std::string text = "cannot ";
  text += doing;
  text += ' ';
  text += file;
  text += ": ";
  text += platform::ErrorText(error);
  return text;
}

// A line names a file by its exact name first: on a file system that tells case apart a.txt and
// A.TXT are two files with two entries. A line whose name differs from the file's only by case
// still names it when the folder holds no file of the line's own name: an entry an old system
// wrote in other letters keeps its file.
std::string GetDescription(const platform::Folder& folder, const std::string& file, StoreFailure* failure,
                           TextEncoding* encoding) {
  StoreFailure read_failure;
  std::string content;
  platform::Folder opened;
  const int error = ReadDescriptionsOf(folder, file, &content, &read_failure, &opened);
  if (error == EFBIG) read_failure = Failure("read", kFileName, error, kRunErrorDescriptRead);
  if (failure != nullptr) *failure = read_failure;
  if (encoding != nullptr) *encoding = EncodingOf(content);
  std::string found;
  if (error != 0 || !NamesAFile(AddressOf(file).name)) return found;
  // A name given in other letters than the folder's file has means that file, as everywhere a
  // name is opened.
  const std::string name = opened.Resolve(AddressOf(file).name);
  bool by_case = false;
  // Many lines of one other spelling ask the folder once.
  std::string_view asked;
  bool asked_exists = false;
  ForEachEntry(content, [&](std::string_view line_name, std::string_view description, std::string_view further) {
    if (line_name == name) {
      found = ShownDescription(description, further);
      return false;
    }
    if (by_case || CompareFolded(line_name, name) != 0) return true;
    if (asked.data() == nullptr || asked != line_name) {
      asked = line_name;
      asked_exists = opened.ExistsExactly(line_name);
    }
    if (!asked_exists) {
      found = ShownDescription(description, further);
      by_case = true;
    }
    return true;
  });
  return found;
}

bool SetDescription(const platform::Folder& folder, const std::string& file, std::string_view description,
                    std::string* reason, StoreFailure* failure, const WrittenIn& written_in) {
  DescriptionBatch batch(folder);
  StoreFailure met = batch.Set(file, description, written_in);
  if (!met.Failed()) met = batch.Finish();
  if (failure != nullptr) *failure = met;
  if (met.Failed()) {
    if (reason != nullptr) *reason = met.Text();
    return false;
  }
  DescriptionBatch::Outcome outcome = batch.TakeOutcomes().front();
  if (reason != nullptr) *reason = outcome.reason;
  return outcome.stored;
}

// The content of one descript.ion with its lines parsed once, for a batch that changes a few
// entries at a time: Change gives what ChangeDescriptions would make of the content, but finds each
// changed name in a table of the names instead of parsing and comparing every line again. The
// lines are held once, marked with the change they take, and take their places in the new content
// only when Adopt says it is in place (Drop forgets the marks of a rewrite that did not get in). A
// line removed stays in the list as gone, so that the table's places hold. Lines without a name
// are gone after the first rewrite, as ChangeDescriptions drops them; that they were there counts
// for its rule on an empty description until then. A record keeps its places within its line in
// 32 bits: a line of 4 GiB is no line of a description file.
class DescriptionBatch::Lines {
 public:
  explicit Lines(std::string content) : content_(std::move(content)) {
    base_ = content_.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    Parse();
  }

  bool HasMark() const { return base_ != 0 || mark_added_; }
  void AddMark() { mark_added_ = true; }
  // Whether the folder holds an entry of a name: a line that names a file only by case takes its
  // change only when no file has the line's own name. Without it, none has.
  void SetExists(std::function<bool(std::string_view)> exists) { exists_ = std::move(exists); }

  // What ChangeDescriptions(content, changes) gives, into *out; the lines take their places in it
  // when Adopt says it is in place, or keep the old ones after Drop.
  void Change(const Changes& changes, std::string* out) {
    const std::size_t bound = Mark(changes);
    // Room for the most the lines can grow by (quotes, a CR LF, the changed descriptions), so the
    // new content is made in one piece and never moves while it grows.
    out->clear();
    out->reserve(bound);
    if (HasMark()) *out += kByteOrderMark;
    Emit(changes, [out](std::string_view text) { out->append(text); });
    EndContent(out);
  }

  // Change for the last rewrite, whose content need not stay: once it is past a piece's size the
  // content goes to `sink` piece by piece, and true is returned with *out empty, so that the old
  // content and the new are not both held whole. A smaller content is left in *out as Change
  // leaves it, and false is returned. The lines are not to be adopted after.
  template <typename Sink>
  bool Stream(const Changes& changes, std::string* out, Sink sink) {
    Mark(changes);
    out->clear();
    out->reserve(2 * kStreamPiece);
    if (HasMark()) *out += kByteOrderMark;
    bool streaming = false;
    Emit(changes, [&](std::string_view text) {
      out->append(text);
      if (out->size() < kStreamPiece) return;
      // A content this big is not empty: only the mark in front is left to decide (EndContent).
      if (!streaming && !HasMark() && out->starts_with(kByteOrderMark)) out->insert(0, kByteOrderMark);
      streaming = true;
      sink(std::string_view(*out));
      out->clear();
    });
    if (!streaming) {
      EndContent(out);
      return false;
    }
    if (!out->empty()) sink(std::string_view(*out));
    out->clear();
    return true;
  }

 private:
  static constexpr std::size_t kStreamPiece = 256 * 1024;

  // Marks the lines that `changes` change and notes the names they add; gives the most the new
  // content can take.
  std::size_t Mark(const Changes& changes) {
    // A name already there takes the last change of its name; a new one is added where its name
    // came first, with the last change of that name. A line takes a change of its exact name
    // before one that matches it only by case.
    added_.clear();
    // The places in added_ by the hashes of their names, open addressing, at most half full: a
    // run that adds a hundred thousand names holds 4 bytes a slot, where a map's nodes would take
    // fifty a name.
    std::size_t slots = 16;
    while (slots < 2 * changes.size()) slots *= 2;
    std::vector<std::uint32_t> added_at(slots, kNone);
    std::size_t bound = content_.size() - base_ + 3 * records_.size() + further_lines_ + 2 + kByteOrderMark.size();
    std::string_view asked;  // the last name asked of the folder, and its answer
    bool asked_exists = false;
    auto exists = [&](std::string_view name) {
      if (!exists_) return false;
      if (asked.data() == nullptr || asked != name) {
        asked = name;
        asked_exists = exists_(name);
      }
      return asked_exists;
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const Changes::Change change = changes[i];
      bool matched = false;
      for (std::uint32_t r = *Slot(change.name); r != kNone; r = records_[r].next_same) {
        Record& record = records_[r];
        if (record.gone) continue;
        const std::string_view name = NameOf(record);
        const bool exact = name == change.name;
        if (!exact && ((record.change != kNone && record.exact) || exists(name))) continue;
        if (record.change == kNone) touched_.push_back(r);
        record.change = static_cast<std::uint32_t>(i);
        record.exact = exact;
        matched = true;
        // A changed line grows by at most its new description, beyond the quotes counted above.
        bound += change.description.size();
      }
      if (matched) continue;
      bound += change.name.size() + change.description.size() + 5;
      std::size_t slot = std::hash<std::string_view>()(change.name) & (slots - 1);
      while (added_at[slot] != kNone && changes[added_[added_at[slot]]].name != change.name) {
        slot = (slot + 1) & (slots - 1);
      }
      if (added_at[slot] == kNone) {
        added_at[slot] = static_cast<std::uint32_t>(added_.size());
        added_.push_back(i);
      } else {
        added_[added_at[slot]] = i;
      }
    }
    std::erase_if(added_, [&](std::size_t winner) { return changes[winner].description.empty() && any_line_; });
    return bound;
  }

  // A content of no line is none; a first line that starts with the mark's bytes gets a mark.
  void EndContent(std::string* out) {
    const bool mark = HasMark() || out->starts_with(kByteOrderMark);
    if (out->size() == (HasMark() ? kByteOrderMark.size() : 0)) {
      out->clear();
    } else if (mark && !HasMark()) {
      // A line copied unchanged that starts with the mark's bytes reads as text only after the
      // first line; when it comes first, a mark in front keeps it so.
      out->insert(0, kByteOrderMark);
    }
    next_base_ = out->empty() ? 0 : mark ? kByteOrderMark.size() : 0;
  }

 public:
  // `content`, which the last Change with `changes` gave, is now the file's.
  void Adopt(const Changes& changes, std::string content) {
    const std::size_t first_added = records_.size();
    Emit(changes, [](std::string_view) {}, true);
    touched_.clear();
    added_.clear();
    content_ = std::move(content);
    base_ = next_base_;
    mark_added_ = false;
    any_line_ = !content_.empty();
    if (!any_line_) {
      records_.clear();
      gone_.clear();
      used_ = 0;
      table_.assign(16, kNone);
      base_ = 0;
      return;
    }
    for (std::size_t r = first_added; r < records_.size(); ++r) Insert(static_cast<std::uint32_t>(r));
  }

  // The last Change did not get in place: the lines keep their places.
  void Drop() {
    for (std::uint32_t r : touched_) records_[r].change = kNone;
    for (std::uint32_t r : touched_) records_[r].exact = false;
    touched_.clear();
    added_.clear();
  }

 private:
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

  struct Record {
    std::size_t line_at;           // in gone_ for a line gone: its name's place there
    std::uint32_t line_size;
    std::uint32_t name_from;       // the name's place from the line's start
    std::uint32_t name_size;
    std::uint32_t description_from;  // trimmed, to the line's end
    std::uint32_t next_same = kNone;  // the next line of the same name
    std::uint32_t last_same = kNone;  // of the first line of a name: the last one of its chain
    std::uint32_t change = kNone;     // in a Change, the change the line takes
    std::uint32_t further_from = 0;   // the further lines' place from the line's start
    std::uint32_t further_size = 0;   // 0 when there are none
    bool exact = false;               // the change is of the line's exact name, not by case
    bool storable = false;            // the quoted form holds the name; else the line is copied
    bool gone = false;
  };

  std::string_view Part(std::size_t at, std::size_t size) const {
    return std::string_view(content_).substr(base_ + at, size);
  }
  std::string_view NameOf(const Record& r) const {
    return r.gone ? std::string_view(gone_).substr(r.line_at, r.name_size) : Part(r.line_at + r.name_from, r.name_size);
  }
  std::string_view DescriptionOf(const Record& r) const {
    return Part(r.line_at + r.description_from, r.line_size - r.description_from);
  }
  std::string_view FurtherOf(const Record& r) const {
    return r.gone ? std::string_view() : Part(r.line_at + r.further_from, r.further_size);
  }

  // FNV-1a over the folded bytes, so that names equal under UpperText land together.
  static std::uint64_t HashFolded(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : name) {
      hash ^= kFolded[static_cast<unsigned char>(c)];
      hash *= 1099511628211ull;
    }
    return hash;
  }

  void Parse() {
    const std::string_view body = std::string_view(content_).substr(base_);
    // One record a line as a rule: room for them at once, so that the list is never copied.
    records_.reserve(static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) + 1);
    std::string_view rest = body;
    EntryLines lines;
    while (NextEntry(&rest, &lines)) {
      any_line_ = true;
      const std::string_view line = lines.line;
      const LineParts parts = SplitLine(line);
      if (parts.name.empty()) continue;
      const std::string_view description = TrimmedLeading(parts.description);
      Record record;
      record.line_at = static_cast<std::size_t>(line.data() - body.data());
      record.line_size = static_cast<std::uint32_t>(line.size());
      record.name_from = static_cast<std::uint32_t>(parts.name.data() - line.data());
      record.name_size = static_cast<std::uint32_t>(parts.name.size());
      record.description_from = static_cast<std::uint32_t>(description.data() - line.data());
      record.storable = NameStorable(parts.name);
      if (!lines.further.empty()) {
        record.further_from = static_cast<std::uint32_t>(lines.further.data() - line.data());
        record.further_size = static_cast<std::uint32_t>(lines.further.size());
        further_lines_ += static_cast<std::size_t>(std::count(lines.further.begin(), lines.further.end(), '\n')) + 1;
      }
      records_.push_back(record);
    }
    std::size_t size = 16;
    while (size < 2 * records_.size()) size *= 2;
    table_.assign(size, kNone);
    for (std::size_t r = 0; r < records_.size(); ++r) Insert(static_cast<std::uint32_t>(r));
  }

  // Enters line r under its name as UpperText folds it: the first of its name in the table, a
  // later one at the end of the first one's chain. Lines gone stay in the chain, which may hold
  // lines of other letter case still there.
  void Insert(std::uint32_t r) {
    if (2 * (used_ + 1) > table_.size()) Grow();
    std::uint32_t* slot = Slot(NameOf(records_[r]));
    if (*slot == kNone) {
      ++used_;
      *slot = r;
      return;
    }
    // The first line keeps where its chain ends: walking it per line would make many lines of
    // one name cost the square of their number.
    Record& first = records_[*slot];
    records_[first.last_same == kNone ? *slot : first.last_same].next_same = r;
    first.last_same = r;
  }

  void Grow() {
    std::vector<std::uint32_t> old(table_.size() * 2, kNone);
    old.swap(table_);
    for (std::uint32_t r : old) {
      if (r != kNone) *Slot(NameOf(records_[r])) = r;
    }
  }

  // The table's slot for `name`: the one holding its first line, or the empty one it would take.
  std::uint32_t* Slot(std::string_view name) {
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = HashFolded(name) & mask;; i = (i + 1) & mask) {
      if (table_[i] == kNone) return &table_[i];
      const std::string_view there = NameOf(records_[table_[i]]);
      if (there.size() == name.size() && CompareFolded(there, name) == 0) return &table_[i];
    }
  }

  // Gives out the new content's pieces in order, the mark aside. When `place`, the lines take
  // their places in it instead, in records_ itself (names of lines that go move to gone_), and
  // the added names are appended.
  template <typename Out>
  void Emit(const Changes& changes, Out out, bool place = false) {
    std::size_t at = 0;
    // The further lines of an entry, each with a CR LF, after its first line: byte for byte.
    auto further = [&](std::string_view lines, Record* record) {
      if (place) {
        record->further_from = record->line_size + static_cast<std::uint32_t>(kLineEnd.size());
        record->further_size = 0;
      }
      bool first = true;
      ForEachFurtherLine(lines, [&](std::string_view line) {
        if (place) {
          record->further_size += static_cast<std::uint32_t>((first ? 0 : kLineEnd.size()) + line.size());
          at += line.size() + kLineEnd.size();
        } else {
          out(line);
          out(kLineEnd);
        }
        first = false;
      });
    };
    auto entry = [&](std::string_view name, std::string_view description, std::string_view data,
                     std::string_view further_lines, Record* record) {
      const std::string_view trimmed = TrimmedLeading(description);
      if (place) {
        record->line_at = at;
        record->name_from = 1;
        record->name_size = static_cast<std::uint32_t>(name.size());
        record->description_from = static_cast<std::uint32_t>(1 + name.size() + kQuoteBlank.size());
        record->line_size = static_cast<std::uint32_t>(record->description_from + trimmed.size() + data.size());
        record->storable = true;
        at += record->line_size + kLineEnd.size();
        further(further_lines, record);
        return;
      }
      out(std::string_view(&kQuote, 1));
      out(name);
      out(kQuoteBlank);
      out(trimmed);
      out(data);
      out(kLineEnd);
      further(further_lines, record);
    };
    const std::size_t count = records_.size();
    for (std::size_t r = 0; r < count; ++r) {
      Record& record = records_[r];
      if (record.gone) continue;
      const std::uint32_t change = record.change;
      if (place) {
        record.change = kNone;
        record.exact = false;
      }
      const std::string_view old_description = DescriptionOf(record);
      const std::string_view old_further = FurtherOf(record);
      if (change != kNone) {
        const std::string_view description = changes[change].description;
        if (description.empty()) {
          if (place) {
            const std::size_t name_at = gone_.size();
            gone_ += NameOf(record);
            record.gone = true;
            record.line_at = name_at;
          }
        } else if (TrimmedLeading(description) == SplitData(old_description).text) {
          // The description the entry shows already: it stays as it is, its further lines and
          // other programs' data with it.
          entry(NameOf(record), old_description, std::string_view(), old_further, &record);
        } else {
          // A new text in place of the old one and its further lines; the other programs' data
          // stays with it.
          const std::string data = DataOf(old_description, old_further);
          entry(NameOf(record), description, data, std::string_view(), &record);
        }
      } else if (record.storable) {
        entry(NameOf(record), old_description, std::string_view(), old_further, &record);
      } else if (place) {
        record.line_at = at;
        at += record.line_size + kLineEnd.size();
        further(old_further, &record);
      } else {
        out(Part(record.line_at, record.line_size));
        out(kLineEnd);
        further(old_further, &record);
      }
    }
    // Room for the added lines at once: a list grown by doubling would take half as much again
    // as it holds, and as much again while it moves.
    if (place) records_.reserve(records_.size() + added_.size());
    for (std::size_t winner : added_) {
      Record* record = nullptr;
      if (place) record = &records_.emplace_back();
      entry(changes[winner].name, changes[winner].description, std::string_view(), std::string_view(), record);
    }
  }

  std::string content_;
  std::size_t base_ = 0;        // where the lines start: after a byte-order mark
  bool mark_added_ = false;     // a mark goes in front at the next rewrite
  bool any_line_ = false;
  std::size_t further_lines_ = 0;  // of the content as read, for the bound on a new one
  std::function<bool(std::string_view)> exists_;
  std::vector<Record> records_;
  std::vector<std::uint32_t> table_;  // open addressing by folded name: the first line of each name
  std::size_t used_ = 0;              // table_'s slots taken
  std::string gone_;                  // the names of the lines gone, which the table still holds
  // What the last Change made: the lines it marked, the changes it added at the end, and where
  // the lines start in its content.
  std::vector<std::uint32_t> touched_;
  std::vector<std::size_t> added_;
  std::size_t next_base_ = 0;
};

// The content alone has no folder to ask: a line matches a change also by case alone.
std::string ChangeDescriptions(std::string_view content, const std::vector<DescriptionChange>& changes) {
  DescriptionBatch::Changes given;
  for (const DescriptionChange& change : changes) given.Add(change.name, change.description);
  DescriptionBatch::Lines lines{std::string(content)};
  std::string out;
  lines.Change(given, &out);
  return out;
}

DescriptionBatch::DescriptionBatch(const platform::Folder& folder) : base_(folder) {}

DescriptionBatch::~DescriptionBatch() {
  JoinPrepared();
  Release();
}

void DescriptionBatch::Prepare(const std::string& file) {
  if (preparing_.Running() || folder_.IsOpen()) return;
  int error = 0;
  platform::Folder folder = base_.OpenFolder(AddressOf(file).folder, &error);
  platform::FileIdentity identity;
  if (!folder.IsOpen() || folder.Identify(&identity) != 0) return;
  prepared_ = identity;
  // Without a thread for it, the first Set reads the file as it would without Prepare.
  auto prepared = std::make_shared<platform::Folder>(std::move(folder));
  preparing_.Start([this, prepared, identity] { prepared_failure_ = Begin(std::move(*prepared), identity); });
}

void DescriptionBatch::JoinPrepared() {
  preparing_.Join();
}

// A name or description holding a line end would split its line in two, and the second half
// would read as an entry of some other file: such a Set is refused before anything is read.
StoreFailure DescriptionBatch::Set(const std::string& file, std::string_view description,
                                   const WrittenIn& written_in) {
  JoinPrepared();
  if (file.empty()) {
    Refuse("no file name");
    return StoreFailure();
  }
  const Address address = AddressOf(file);
  if (!NamesAFile(address.name) || !NameStorable(address.name)) {
    Refuse(std::string(kFileName) + " cannot hold the name");
    return StoreFailure();
  }
  if (description.find_first_of("\r\n") != std::string_view::npos) {
    Refuse("the description holds a line end");
    return StoreFailure();
  }
  // The base folder is held open, so a file of it needs no look at its folder again.
  if (!address.folder.empty() || !at_base_) {
    int error = 0;
    platform::Folder folder = base_.OpenFolder(address.folder, &error);
    platform::FileIdentity identity;
    if (folder.IsOpen()) error = folder.Identify(&identity);
    if (error != 0) {
      Refuse(Reason(kFileName, "cannot be replaced", error));
      return StoreFailure();
    }
    // What reading ahead met is told where reading would have met it, by a file of that folder.
    if (prepared_failure_.Failed()) {
      StoreFailure failure = std::exchange(prepared_failure_, StoreFailure());
      if (identity.device == prepared_.device && identity.inode == prepared_.inode) return failure;
    }
    if (!folder_.IsOpen() || identity.device != identity_.device || identity.inode != identity_.inode) {
      StoreFailure failure = Write(true);
      if (failure.Failed()) return failure;
      failure = Begin(std::move(folder), identity);
      if (failure.Failed()) return failure;
    }
    at_base_ = address.folder.empty();
  }
  if (!refusal_.empty()) {
    Refuse(refusal_);
    return StoreFailure();
  }
  std::string stored;
  std::string refusal;
  if (!InFileEncoding(description, written_in, &stored, &refusal)) {
    Refuse(refusal);
    return StoreFailure();
  }
  changes_.Add(address.name, stored);
  pending_.push_back(Pending{});
  if (std::chrono::steady_clock::now() - last_write_ >= interval_) return Write();
  return StoreFailure();
}

// The file is resolved once, so that the file read, the file replaced and the file given its
// attributes are the same ones, in the spelling the folder has them (DESCRIPT.ION stays
// DESCRIPT.ION). The lock comes before the reading, so that what is read is what the next writer
// finds replaced. A file system that refuses locks still gets its descriptions, as before locks
// were taken. The file is read without following a link: a link is never replaced, and what it
// leads to is no part of this folder, so none of its entries may come into the folder's file.
StoreFailure DescriptionBatch::Begin(platform::Folder folder, const platform::FileIdentity& identity) {
  Release();
  folder_ = std::move(folder);
  identity_ = identity;
  name_ = folder_.Resolve(kFileName);
  lock_.Lock(folder_);
  StoreFailure failure;
  // Resolved just now: a file that is not there is not searched for a second time.
  int error = ReadContent(folder_, name_, false, &content_, &failure, true);
  if (failure.Failed()) {
    Release();
    return failure;
  }
  existed_ = error == 0;
  encoding_ = EncodingOf(content_);
  lines_ = std::make_unique<Lines>(std::move(content_));
  lines_->SetExists([this](std::string_view name) { return folder_.ExistsExactly(name); });
  content_.clear();
  // A file that exists but cannot be read is left alone: replacing it would throw away every
  // description it holds. Only a missing one starts anew.
  if (error == ELOOP) {
    refusal_ = Reason(name_, "cannot be replaced", error);
  } else if (error == EFBIG) {
    refusal_ = TooBig(name_);
  } else if (error != 0 && error != ENOENT) {
    refusal_ = Reason(name_, "cannot be read", error);
  }
  last_write_ = std::chrono::steady_clock::now();
  interval_ = kBatchInterval;
  return StoreFailure();
}

// The new content replaces the old file only once it is complete: truncating the old file first
// would lose every description of the folder to a full disk, a quota or a crash half-way. So the
// old file's read-only state need not be cleared beforehand, and every failure leaves it byte for
// byte as it was.
StoreFailure DescriptionBatch::Write(bool last) {
  last_write_ = std::chrono::steady_clock::now();
  if (changes_.empty()) return StoreFailure();
  const auto started = std::chrono::steady_clock::now();
  std::string next;
  platform::ReplacementFile out;
  // Hidden from its first moment: a listing during the rename must not take it for a file to show.
  out.GiveStoredAttributes(kAttrHidden);
  // Resolved once by Begin: a search of a big folder for another spelling of a file that is not
  // there costs as much as the listing itself.
  out.ExactName();
  int open_error = 0;
  int write_error = 0;
  if (last) {
    // The old content stays until the new one is written: the new goes out as it is made.
    lines_->Stream(changes_, &next, [&](std::string_view piece) {
      if (open_error != 0 || write_error != 0) return;
      if (!out.IsOpen()) open_error = out.Open(folder_, name_);
      if (open_error == 0) write_error = out.Write(piece);
    });
  } else {
    lines_->Change(changes_, &next);
  }
  if (!out.IsOpen() && open_error == 0 && next.empty()) {
    int error = existed_ ? folder_.Remove(name_) : 0;
    if (Refused(error)) {
      Dropped(Reason(name_, "cannot be deleted", error));
      return StoreFailure();
    }
    if (error != 0 && error != ENOENT) {
      StoreFailure failure = Failure("delete", name_, error, kRunErrorDescriptDelete);
      Release();
      return failure;
    }
    existed_ = false;
    lines_->Adopt(changes_, std::string());
    changes_.clear();
    Decide(true, std::string());
    return StoreFailure();
  }
  int error = open_error;
  if (error == 0 && !out.IsOpen()) error = out.Open(folder_, name_);
  if (error != 0) {
    Dropped(Reason(name_, "cannot be replaced", error));
    return StoreFailure();
  }
  error = write_error != 0 ? write_error : out.Write(next);
  if (error != 0) {
    out.Abandon();
    StoreFailure failure = Failure("write", name_, error, kRunErrorDescriptWrite);
    Release();
    return failure;
  }
  error = out.Commit();
  if (Refused(error)) {
    Dropped(Reason(name_, "cannot be replaced", error));
    return StoreFailure();
  }
  if (error != 0) {
    StoreFailure failure = Failure("replace", name_, error, kRunErrorDescriptCommit);
    Release();
    return failure;
  }
  // The content is in place; attributes that cannot be set do not undo that.
  folder_.SetAttributes(name_, kAttrHidden);
  existed_ = true;
  // After the last rewrite of a folder its lines are let go: they need no new places.
  if (!last) lines_->Adopt(changes_, std::move(next));
  changes_.clear();
  // The next group waits ten times as long as this one took, so that a big file's rewrites stay
  // a tenth of the run.
  interval_ = std::max<std::chrono::steady_clock::duration>(kBatchInterval, 10 * (std::chrono::steady_clock::now() - started));
  Decide(true, std::string());
  return StoreFailure();
}

// A rewrite that did not get in place: its changes are refused and dropped.
void DescriptionBatch::Dropped(const std::string& reason) {
  lines_->Drop();
  changes_.clear();
  Decide(false, reason);
}

void DescriptionBatch::Release() {
  lock_.Unlock();
  at_base_ = false;
  folder_ = platform::Folder();
  identity_ = platform::FileIdentity();
  name_.clear();
  existed_ = false;
  refusal_.clear();
  lines_.reset();
  interval_ = kBatchInterval;
  encoding_ = TextEncoding::kAscii;
  changes_.clear();
}

namespace {

std::string CharacterText(char32_t character) {
  std::string text = "U+" + HexText(character, character > 0xFFFF ? 6 : 4).str();
  if (character >= 0xA0) text = Utf8Of(character) + " (" + text + ")";
  return text;
}

}  // namespace

bool DescriptionBatch::InFileEncoding(std::string_view description, const WrittenIn& written_in,
                                      std::string* stored, std::string* refusal) {
  const TextEncoding found = EncodingOf(description);
  const TextEncoding text = written_in.encoding == TextEncoding::kLegacy ? TextEncoding::kLegacy : found;
  const CodePage& code_page = *written_in.code_page;
  auto page_name = [&code_page] { return "code page " + std::to_string(code_page.Number()); };
  *stored = std::string(description);
  if (text == TextEncoding::kAscii) return true;
  switch (encoding_) {
    case TextEncoding::kAscii:
      // The mark goes in front with the first text of UTF-8, for the managers that read a file
      // without one as their code page.
      if (text == TextEncoding::kUtf8) lines_->AddMark();
      encoding_ = text;
      return true;
    case TextEncoding::kUtf8:
      if (text == TextEncoding::kUtf8 || written_in.encoding == TextEncoding::kUtf8) return true;
      for (char c : description) {
        if (static_cast<unsigned char>(c) >= 0x80 && code_page.Character(static_cast<unsigned char>(c)) == 0) {
          *refusal = name_ + " is in UTF-8, and " + page_name() + " gives the byte " +
                     HexText(static_cast<unsigned char>(c), 2).str() + " no character";
          return false;
        }
      }
      *stored = code_page.ToUtf8(description, false);
      return true;
    case TextEncoding::kLegacy: {
      if (text == TextEncoding::kLegacy) return true;
      char32_t missing = 0;
      if (code_page.FromUtf8(description, stored, &missing)) return true;
      *refusal = name_ + " is in " + page_name() + ", which has no " + CharacterText(missing);
      return false;
    }
  }
  return true;
}

std::uint32_t DescriptionBatch::KeepReason(const std::string& reason) {
  if (reason.empty()) return kNoReason;
  reasons_.push_back(reason);
  return static_cast<std::uint32_t>(reasons_.size() - 1);
}

void DescriptionBatch::Decide(bool stored, const std::string& reason) {
  const std::uint32_t kept = KeepReason(reason);
  for (Pending& pending : pending_) {
    if (pending.decided) continue;
    pending = Pending{true, stored, kept};
  }
}

// Decided at once, but behind the Sets before it, so that outcomes stay in order.
void DescriptionBatch::Refuse(const std::string& reason) { pending_.push_back(Pending{true, false, KeepReason(reason)}); }

StoreFailure DescriptionBatch::Finish() {
  JoinPrepared();
  StoreFailure failure = Write(true);
  Release();
  return failure;
}

std::vector<DescriptionBatch::Outcome> DescriptionBatch::TakeOutcomes(std::size_t most) {
  std::vector<Outcome> outcomes;
  std::size_t decided = 0;
  while (decided < pending_.size() && decided < most && pending_[decided].decided) ++decided;
  outcomes.reserve(decided);
  decided = 0;
  while (decided < pending_.size() && decided < most && pending_[decided].decided) {
    const Pending& pending = pending_[decided];
    outcomes.push_back(Outcome{pending.stored, pending.reason == kNoReason ? std::string() : reasons_[pending.reason]});
    ++decided;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(decided));
  if (pending_.empty()) reasons_.clear();
  return outcomes;
}

// The file is held once, as read, and the entries only point into it: a big descript.ion then
// costs little more than its own size, where a copy of every name and description would double
// it and add an allocation's overhead per line. Places fit 32 bits: the file is at most
// kDescriptionFileLimit.
DescriptionIndex DescriptionIndex::Load(const platform::Folder& folder, const std::string& path, int* error,
                                        StoreFailure* failure) {
  DescriptionIndex index;
  StoreFailure read_failure;
  int open_error = ReadDescriptionsOf(folder, path, &index.content_, &read_failure);
  if (error != nullptr) *error = open_error == ENOENT ? 0 : open_error;
  if (failure != nullptr) *failure = read_failure;
  index.encoding_ = EncodingOf(index.content_);
  const std::string_view content = index.content_;
  std::size_t count = 0;
  ForEachEntry(content, [&count](std::string_view, std::string_view, std::string_view) {
    ++count;
    return true;
  });
  index.entries_.reserve(count);
  auto place = [&content](std::string_view part) { return static_cast<std::uint32_t>(part.data() - content.data()); };
  ForEachEntry(content, [&](std::string_view name, std::string_view description, std::string_view further) {
    index.entries_.push_back(Entry{place(name), static_cast<std::uint32_t>(name.size()), place(description),
                                   static_cast<std::uint32_t>(description.size()),
                                   further.empty() ? 0 : place(further), static_cast<std::uint32_t>(further.size())});
    return true;
  });
  // The lines of one name as names fold stay together, in file order.
  auto before = [&index](const Entry& a, const Entry& b) {
    int names = CompareFolded(index.NameOf(a), index.NameOf(b));
    return names != 0 ? names < 0 : a.name_at < b.name_at;
  };
  std::sort(index.entries_.begin(), index.entries_.end(), before);
  return index;
}

std::string_view DescriptionIndex::NameOf(const Entry& entry) const {
  return std::string_view(content_).substr(entry.name_at, entry.name_length);
}

// As GetDescription: the first line of the file's exact name, else the first that matches it by
// case alone and names no file the folder holds.
std::string DescriptionIndex::Find(std::string_view file, const std::function<bool(std::string_view)>& exists) const {
  const std::string_view name = AddressOf(file).name;
  if (!NamesAFile(name)) return std::string();
  auto first = std::lower_bound(entries_.begin(), entries_.end(), std::string_view(name),
                                [this](const Entry& entry, std::string_view n) { return CompareFolded(NameOf(entry), n) < 0; });
  auto end = first;
  while (end != entries_.end() && CompareFolded(NameOf(*end), name) == 0) ++end;
  auto found = std::find_if(first, end, [&](const Entry& entry) { return NameOf(entry) == name; });
  if (found == end) {
    found = std::find_if(first, end, [&](const Entry& entry) { return !exists || !exists(NameOf(entry)); });
  }
  if (found == end) return std::string();
  const std::string_view all = content_;
  return ShownDescription(all.substr(found->description_at, found->description_size),
                          all.substr(found->further_at, found->further_size));
}
