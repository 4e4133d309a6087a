// The lines of one descript.ion parsed once, with a table of their names, for the rewrites of a
// batch; for the store's own files.
#ifndef LIB_DESCRIPT_LINE_TABLE_H_
#define LIB_DESCRIPT_LINE_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/descript/change_list.h"

namespace descript_detail {

// The content of one descript.ion with its lines parsed once, for a batch that changes a few
// entries at a time: Change gives what ChangeDescriptions would make of the content, but finds each
// changed name in a table of the names instead of parsing and comparing every line again. The
// lines are held once, marked with the change they take, and take their places in the new content
// only when Adopt says it is in place (Drop forgets the marks of a rewrite that did not get in). A
// line removed stays in the list as gone, so that the table's places hold. Lines without a name
// are gone after the first rewrite, as ChangeDescriptions drops them; that they were there counts
// for its rule on an empty description until then. A record keeps its places within its line in
// 32 bits: a line of 4 GiB is no line of a description file.
class LineTable {
 public:
  explicit LineTable(std::string content);

  bool HasMark() const { return base_ != 0 || mark_added_; }
  void AddMark() { mark_added_ = true; }
  // Whether the folder holds an entry of a name: a line that names a file only by case takes its
  // change only when no file has the line's own name. Without it, none has.
  void SetExists(std::function<bool(std::string_view)> exists) { exists_ = std::move(exists); }

  // What ChangeDescriptions(content, changes) gives, into *out; the lines take their places in it
  // when Adopt says it is in place, or keep the old ones after Drop.
  void Change(const ChangeList& changes, std::string* out);

  // Change for the last rewrite, whose content need not stay: once it is past a piece's size the
  // content goes to `sink` piece by piece, and true is returned with *out empty, so that the old
  // content and the new are not both held whole. A smaller content is left in *out as Change
  // leaves it, and false is returned. The lines are not to be adopted after.
  bool Stream(const ChangeList& changes, std::string* out, const std::function<void(std::string_view)>& sink);

  // `content`, which the last Change with `changes` gave, is now the file's.
  void Adopt(const ChangeList& changes, std::string content);

  // The last Change did not get in place: the lines keep their places.
  void Drop();

 private:
  static constexpr std::size_t kStreamPiece = 256 * 1024;
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

  struct Record {
    std::size_t line_at;  // in gone_ for a line gone: its name's place there
    std::uint32_t line_size;
    std::uint32_t name_from;  // the name's place from the line's start
    std::uint32_t name_size;
    std::uint32_t description_from;   // trimmed, to the line's end
    std::uint32_t next_same = kNone;  // the next line of the same name
    std::uint32_t last_same = kNone;  // of the first line of a name: the last one of its chain
    std::uint32_t change = kNone;     // in a Change, the change the line takes
    std::uint32_t further_from = 0;   // the further lines' place from the line's start
    std::uint32_t further_size = 0;   // 0 when there are none
    bool exact = false;               // the change is of the line's exact name, not by case
    bool storable = false;            // the quoted form holds the name; else the line is copied
    bool gone = false;
  };

  // Marks the lines that `changes` change and notes the names they add; gives the most the new
  // content can take.
  std::size_t Mark(const ChangeList& changes);
  // A content of no line is none; a first line that starts with the mark's bytes gets a mark.
  void EndContent(std::string* out);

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

  void Parse();
  // Enters line r under its name as UpperText folds it: the first of its name in the table, a
  // later one at the end of the first one's chain. Lines gone stay in the chain, which may hold
  // lines of other letter case still there.
  void Insert(std::uint32_t r);
  void Grow();
  // The table's slot for `name`: the one holding its first line, or the empty one it would take.
  std::uint32_t* Slot(std::string_view name);

  // Gives out the new content's pieces in order, the mark aside. When `place`, the lines take
  // their places in it instead, in records_ itself (names of lines that go move to gone_), and
  // the added names are appended.
  template <typename Out>
  void Emit(const ChangeList& changes, Out out, bool place = false);

  std::string content_;
  std::size_t base_ = 0;     // where the lines start: after a byte-order mark
  bool mark_added_ = false;  // a mark goes in front at the next rewrite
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

}  // namespace descript_detail

#endif  // LIB_DESCRIPT_LINE_TABLE_H_
