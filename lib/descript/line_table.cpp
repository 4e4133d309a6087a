#include "lib/descript/line_table.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "lib/descript/format.h"
#include "lib/descript/format_parts.h"

namespace descript_detail {

namespace {

// FNV-1a over the folded bytes, so that names equal under UpperText land together.
std::uint64_t HashFolded(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : name) {
    hash ^= kFolded[static_cast<unsigned char>(c)];
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

LineTable::LineTable(std::string content) : content_(std::move(content)) {
  base_ = content_.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  Parse();
}

template <typename Out>
void LineTable::Emit(const ChangeList& changes, Out out, bool place) {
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

void LineTable::Change(const ChangeList& changes, std::string* out) {
  const std::size_t bound = Mark(changes);
  // Room for the most the lines can grow by (quotes, a CR LF, the changed descriptions), so the
  // new content is made in one piece and never moves while it grows.
  out->clear();
  out->reserve(bound);
  if (HasMark()) *out += kByteOrderMark;
  Emit(changes, [out](std::string_view text) { out->append(text); });
  EndContent(out);
}

bool LineTable::Stream(const ChangeList& changes, std::string* out, const std::function<void(std::string_view)>& sink) {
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

std::size_t LineTable::Mark(const ChangeList& changes) {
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
    const ChangeList::Change change = changes[i];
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

void LineTable::EndContent(std::string* out) {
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

void LineTable::Adopt(const ChangeList& changes, std::string content) {
  const std::size_t first_added = records_.size();
  Emit(
      changes, [](std::string_view) {}, true);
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

void LineTable::Drop() {
  for (std::uint32_t r : touched_) records_[r].change = kNone;
  for (std::uint32_t r : touched_) records_[r].exact = false;
  touched_.clear();
  added_.clear();
}

void LineTable::Parse() {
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

void LineTable::Insert(std::uint32_t r) {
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

void LineTable::Grow() {
  std::vector<std::uint32_t> old(table_.size() * 2, kNone);
  old.swap(table_);
  for (std::uint32_t r : old) {
    if (r != kNone) *Slot(NameOf(records_[r])) = r;
  }
}

std::uint32_t* LineTable::Slot(std::string_view name) {
  const std::size_t mask = table_.size() - 1;
  for (std::size_t i = HashFolded(name) & mask;; i = (i + 1) & mask) {
    if (table_[i] == kNone) return &table_[i];
    const std::string_view there = NameOf(records_[table_[i]]);
    if (there.size() == name.size() && CompareFolded(there, name) == 0) return &table_[i];
  }
}

}  // namespace descript_detail

// The content alone has no folder to ask: a line matches a change also by case alone.
std::string ChangeDescriptions(std::string_view content, const std::vector<DescriptionChange>& changes) {
  descript_detail::ChangeList given;
  for (const DescriptionChange& change : changes) given.Add(change.name, change.description);
  descript_detail::LineTable lines{std::string(content)};
  std::string out;
  lines.Change(given, &out);
  return out;
}
