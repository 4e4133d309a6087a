// The one-line input field.
#include "lib/input_field/input_field.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lib/platform/console.h"
#include "lib/platform/keyboard.h"
#include "lib/text/keys.h"
#include "lib/text/text.h"

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kCtrlG = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kCtrlY = 25;

// Only colours 0 to 7 fit the background, so the higher ones lose their bright bit (15 gives 7).
void TextColor(FieldConsole& console, int colour) {
  console.SetAttribute(static_cast<std::uint8_t>((console.Attribute() & 0x70) | (colour & 0x8F)));
}

void TextBackground(FieldConsole& console, int colour) {
  console.SetAttribute(static_cast<std::uint8_t>((console.Attribute() & 0x8F) | ((colour * 16) & 0x70)));
}

class Terminal : public FieldConsole {
 public:
  // `code_page` null: the field speaks UTF-8.
  explicit Terminal(const CodePage* code_page) : code_page_(code_page) {}
  bool Utf8() const override { return code_page_ == nullptr; }
  void CursorPosition(int* column, int* row) override {
    if (!platform::ConsoleCursorPosition(column, row)) {
      *column = 1;
      *row = 1;
    }
  }
  void MoveCursor(int column, int row) override { platform::ConsoleMoveCursor(column, row); }
  void Write(std::string_view bytes) override {
    // The field is a picture on the screen; redirected output keeps only the program's text.
    if (!platform::ConsoleIsTerminal()) return;
    platform::ConsoleWrite(ConsoleText(bytes, Utf8() ? TextEncoding::kUtf8 : TextEncoding::kLegacy,
                                       Utf8() ? CodePage::Default() : *code_page_, true, true));
  }
  std::uint8_t Attribute() override { return platform::ConsoleAttribute(); }
  void SetAttribute(std::uint8_t attribute) override { platform::ConsoleSetAttribute(attribute); }
  std::uint8_t ReadKey() override {
    if (!queued_.empty()) {
      const auto next = static_cast<std::uint8_t>(queued_.front());
      queued_.erase(0, 1);
      return next;
    }
    for (;;) {
      KeyPress key = KeyboardReadKey();
      if (key.extended) {
        queued_.assign(1, static_cast<char>(key.code));
        return 0;
      }
      if (Utf8()) {
        // A C1 control is no character to type, nor is the replacement for what could not be read.
        if (key.code >= 0x80 && key.code < 0xA0) {
          platform::ConsoleAlert();
          continue;
        }
        queued_ = Utf8Of(key.code);
      } else {
        char byte = 0;
        if (!code_page_->Byte(key.code, &byte)) {
          platform::ConsoleAlert();
          continue;
        }
        queued_.assign(1, byte);
      }
      const auto first = static_cast<std::uint8_t>(queued_.front());
      queued_.erase(0, 1);
      return first;
    }
  }
  void Sound(unsigned frequency, unsigned milliseconds) override { platform::PlaySound(frequency, milliseconds); }

 private:
  const CodePage* code_page_;
  std::string queued_;  // the rest of a character or the scan code after the 0, still to be read
};

void WriteBlanks(FieldConsole& console, int count) {
  if (count > 0) console.Write(std::string(static_cast<std::size_t>(count), ' '));
}

}  // namespace

FieldConsole& FieldTerminal(const CodePage* code_page) {
  static Terminal utf8(nullptr);
  static std::map<const CodePage*, Terminal> code_pages;
  if (code_page == nullptr) return utf8;
  return code_pages.try_emplace(code_page, code_page).first->second;
}

FieldConsole& FieldTerminal() { return FieldTerminal(&CodePage::Default()); }

CharacterSet InputField::DefaultAllowed() {
  CharacterSet set;
  for (int c = 32; c < 256; ++c) set.set(static_cast<std::size_t>(c));
  return set;
}

FieldKey InputField::ReadKey() {
  FieldKey key;
  key.code = console_.ReadKey();
  if (key.code == 0) {
    key.code = console_.ReadKey();
    key.special = true;
  }
  if (key.code == kEscape) key.special = true;
  return key;
}

void InputField::Invert() {
  if (inverted_) {
    TextColor(console_, 14);
    TextBackground(console_, 1);
  } else {
    TextColor(console_, 0);
    TextBackground(console_, 15);
  }
  inverted_ = !inverted_;
}

namespace {

// The text of one edit, character by character: in UTF-8 a character is the bytes NextUtf8 takes
// (a malformed byte alone), and is never split. Places count from 1, as the cursor's do.
class FieldText {
 public:
  FieldText(std::string_view text, bool utf8) : text_(text), utf8_(utf8) { Split(); }

  const std::string& Bytes() const { return text_; }
  int Length() const { return static_cast<int>(starts_.size()) - 1; }
  // The bytes of the characters from the i-th (counted from 0) on, at most `count` of them.
  std::string_view From(int i, int count) const {
    const int last = std::min(Length(), i + count);
    return std::string_view(text_).substr(Start(i), Start(last) - Start(i));
  }
  // The terminal cells of a part of the text: a wide character takes two.
  int Cells(std::string_view part) const {
    return utf8_ ? static_cast<int>(TerminalCells(part)) : static_cast<int>(part.size());
  }

  // The character at place p replaced, put in front of it, or taken out.
  void Replace(int p, std::string_view typed) {
    text_.replace(Start(p - 1), From(p - 1, 1).size(), typed);
    Split();
  }
  void Insert(int p, std::string_view typed) {
    text_.insert(Start(p - 1), typed);
    Split();
  }
  void Erase(int p) {
    text_.erase(Start(p - 1), Start(p) - Start(p - 1));
    Split();
  }
  void Clear() {
    text_.clear();
    Split();
  }
  std::string Take() { return std::move(text_); }

 private:
  std::size_t Start(int i) const { return starts_[static_cast<std::size_t>(i)]; }
  // starts_[i] is where the (i+1)-th character begins; the last entry is the text's end.
  void Split() {
    starts_.clear();
    for (std::size_t pos = 0; pos < text_.size();) {
      starts_.push_back(pos);
      char32_t ignored = 0;
      if (utf8_) {
        NextUtf8(text_, &pos, &ignored);
      } else {
        ++pos;
      }
    }
    starts_.push_back(text_.size());
  }

  std::string text_;
  bool utf8_;
  std::vector<std::size_t> starts_;
};

// The bytes of one typed character: in UTF-8 the further bytes its first one announces.
std::string TypedCharacter(std::uint8_t first, FieldConsole& console) {
  std::string typed(1, static_cast<char>(first));
  if (console.Utf8()) {
    const std::size_t bytes = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    while (typed.size() < bytes) typed += static_cast<char>(console.ReadKey());
  }
  return typed;
}

}  // namespace

namespace {

// One edit in progress: the text, the field's place and width, the cursor and the insert mode.
// Each key goes to one of its steps; a step gives the key as the loop goes on with it.
class Editing {
 public:
  Editing(FieldConsole& console, std::string_view initial, int width, int column, int row)
      : console_(console), text_(initial, console.Utf8()), w_(width), c_(column), r_(row) {
    if (c_ == 0 || r_ == 0) {
      int cursor_column = 1, cursor_row = 1;
      console_.CursorPosition(&cursor_column, &cursor_row);
      if (c_ == 0) c_ = cursor_column;
      if (r_ == 0) r_ = cursor_row;
    }
    // p is the 1-based place of the cursor in the text. A field of width 0 has no place behind
    // its text, yet p stays 1 there so that it always names a cell and never a place before it.
    p_ = text_.Length() + (text_.Length() < w_ ? 1 : 0);
    if (p_ < 1) p_ = 1;
  }

  // The text from the field's first cell, and blanks to its width.
  void Draw() {
    console_.MoveCursor(c_, r_);
    console_.Write(text_.Bytes());
    WriteBlanks(console_, w_ - text_.Cells(text_.Bytes()));
  }
  void CursorToPlace() { console_.MoveCursor(ColumnOf(p_), r_); }
  void CursorToStart() { console_.MoveCursor(c_, r_); }
  int Length() const { return text_.Length(); }
  std::string Take() { return text_.Take(); }

  // A control character (7 to 31): Ctrl+G and Backspace become Delete (the key is then special),
  // Ctrl+Y empties the field, the others do nothing.
  void Control(std::uint8_t* key, bool* special, int old_length) {
    if (*key == kCtrlG) {
      *key = kScanDelete;
      *special = true;
    } else if (*key == kBackspace) {
      if (p_ > 1) {
        // In a full field the cursor stands on the last character, so Backspace there takes
        // the character under the cursor instead of the one before it.
        if (old_length < w_) {
          --p_;
          CursorToPlace();
        }
        *key = kScanDelete;
        *special = true;
      }
    } else if (*key == kCtrlY) {
      p_ = 1;
      CursorToStart();
      WriteBlanks(console_, w_);
      text_.Clear();
    }
  }

  // A character typed: it replaces the one under the cursor in overwrite mode, goes in front of
  // it otherwise while the field has room, and is dropped in a full field.
  void Type(std::uint8_t first, int old_length) {
    const std::string typed = TypedCharacter(first, console_);
    if (!insert_mode_ && p_ <= old_length) {
      const int lost_cells = text_.Cells(text_.From(p_ - 1, 1)) - text_.Cells(typed);
      text_.Replace(p_, typed);
      // A character of another width moves the rest of the text.
      const bool same_cells = lost_cells == 0 && text_.Cells(typed) == text_.Cells(text_.From(p_ - 1, 1));
      console_.Write(same_cells ? std::string_view(typed) : text_.From(p_ - 1, 80));
      WriteBlanks(console_, lost_cells);
    } else if (old_length < w_) {
      text_.Insert(p_, typed);
      console_.Write(text_.From(p_ - 1, 80));
    }
    if (p_ < w_) ++p_;
  }

  // An extended key, Escape, or a control key turned into Delete: the key the loop goes on with,
  // 13 for the keys that end the input.
  std::uint8_t Special(std::uint8_t key, int old_length) {
    switch (key) {
      case kScanLeft:
        if (p_ > 1) --p_;
        return key;
      case kScanRight:
        if (p_ < w_ && p_ < old_length + 1) ++p_;
        return key;
      case kScanInsert:
        insert_mode_ = !insert_mode_;
        if (insert_mode_) {
          console_.Sound(400, 50);
          console_.Sound(600, 50);
        } else {
          console_.Sound(100, 50);
        }
        return key;
      case kScanDelete:
        Delete();
        return key;
      case kScanHome:
      case kScanPageUp:
      case kScanEnd:
      case kScanPageDown:
        return 0;
      default:
        return kEnter;
    }
  }

 private:
  // The cursor's column for the p-th character: a wide character takes two cells.
  int ColumnOf(int place) const { return c_ + text_.Cells(text_.From(0, place - 1)); }

  void Delete() {
    if (p_ <= text_.Length()) {
      const int gone_cells = text_.Cells(text_.From(p_ - 1, 1));
      text_.Erase(p_);
      console_.Write(text_.From(p_ - 1, 80));
      WriteBlanks(console_, gone_cells);
    } else {
      console_.Write(" ");
    }
  }

  FieldConsole& console_;
  FieldText text_;
  const int w_;
  int c_;
  int r_;
  int p_ = 1;
  bool insert_mode_ = false;  // every edit starts in overwrite mode
};

}  // namespace

FieldResult InputField::Edit(std::string_view initial, std::uint8_t width, std::uint8_t column, std::uint8_t row) {
  const std::uint8_t saved_attribute = console_.Attribute();
  Editing editing(console_, initial, width, column, row);
  Invert();
  editing.Draw();

  std::uint8_t key = 0;
  std::uint8_t ending = 0;
  do {
    const int old_length = editing.Length();
    editing.CursorToPlace();
    const FieldKey read = ReadKey();
    key = read.code;
    bool special = read.special;
    if (!special && key >= 7 && key <= 31) editing.Control(&key, &special, old_length);
    if (!special && allowed_.test(key)) editing.Type(key, old_length);
    ending = special ? key : 0;
    if (special) key = editing.Special(key, old_length);
  } while (key != kEnter);

  Invert();
  editing.Draw();
  editing.CursorToStart();
  console_.SetAttribute(saved_attribute);
  return FieldResult{editing.Take(), ending};
}

FieldResult EditField(std::string_view text, std::uint8_t width, std::uint8_t column, std::uint8_t row) {
  return EditField(text, width, column, row, &CodePage::Default());
}

FieldResult EditField(std::string_view text, std::uint8_t width, std::uint8_t column, std::uint8_t row,
                      const CodePage* code_page) {
  platform::KeyboardRawMode raw;
  InputField field(FieldTerminal(code_page));
  return field.Edit(text, width, column, row);
}

FieldResult InputText(std::string_view text, std::uint8_t width, std::uint8_t column, std::uint8_t row,
                      FieldConsole& console) {
  InputField field(console);
  FieldResult result = field.Edit(text, width, column, row);
  std::size_t end = 0;
  for (int count = 0; count < 80 && end < result.text.size(); ++count) {
    char32_t ignored = 0;
    if (console.Utf8()) {
      NextUtf8(result.text, &end, &ignored);
    } else {
      ++end;
    }
  }
  result.text.resize(end);
  return result;
}
