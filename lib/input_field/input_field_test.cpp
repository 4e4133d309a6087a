/*
 * Drives the input field with scripted keys against a model of the screen and checks the resulting
 * text, the ending, the cursor's path, the cells and the sounds. The field takes its keys from
 * Screen, which serves them byte by byte, and draws into the cells of the same Screen, which the
 * test then inspects. A script has to finish with a key that ends the input; a read past its end
 * is reported as a failure. The place in the script outlives an edit, so two edits on one Screen
 * share one string of keys. Most editing behaviour stands in tables that RunEditCases plays.
 */
#include "lib/input_field/input_field.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "lib/text/text.h"

// clang-format off: the cases below are tables laid out by hand, a case a line.

namespace {

// Keys in the keyboard model: an extended key is 0 and its scan code.
const std::string kHome("\0G", 2), kUp("\0H", 2), kPgUp("\0I", 2), kLeft("\0K", 2), kRight("\0M", 2), kEnd("\0O", 2),
    kDown("\0P", 2), kPgDn("\0Q", 2), kIns("\0R", 2), kDel("\0S", 2), kF1("\0;", 2);
// These keys are single bytes other than 0, so a plain literal holds them whole. The extended keys
// above begin with a 0 byte and need their length of 2 given, or the string would end up empty.
const std::string kEsc = "\x1b", kEnter = "\r", kBackspace = "\b", kCtrlG = "\x07", kCtrlY = "\x19";

std::string Repeat(const std::string& key, int n) {
  std::string keys;
  for (int i = 0; i < n; ++i) keys += key;
  return keys;
}

// A screen of cells with attributes, a cursor, scripted keys and a log of sounds. It records
// where the cursor stood each time a key was read, and the field as it looked at the first read.
class Screen : public FieldConsole {
 public:
  static constexpr int kColumns = 80, kRows = 25;

  explicit Screen(std::string keys, std::uint8_t attribute = 0x4F, bool utf8 = false)
      : keys_(std::move(keys)), attribute_(attribute), utf8_(utf8) {
    // Dots in 0x07 mark cells the field has not touched, so a blank written by the field can be
    // told from a cell left alone, and a write outside the field shows.
    for (auto& line : cells_) {
      for (auto& cell : line) cell = {".", 0x07};
    }
  }
  bool Utf8() const override { return utf8_; }

  void CursorPosition(int* column, int* row) override {
    *column = column_;
    *row = row_;
  }
  // The position is taken as given, without clamping; Write checks the bounds.
  void MoveCursor(int column, int row) override {
    column_ = column;
    row_ = row;
  }
  // A character of UTF-8 fills its cells: a wide one the first of two, the second left empty.
  void Write(std::string_view bytes) override {
    for (std::size_t pos = 0; pos < bytes.size();) {
      // NextUtf8 moves pos past one character, so start keeps where that character began.
      const std::size_t start = pos;
      char32_t ignored = 0;
      if (utf8_) {
        NextUtf8(bytes, &pos, &ignored);
      } else {
        ++pos;
      }
      const std::string_view character = bytes.substr(start, pos - start);
      const std::size_t cells = utf8_ ? TerminalCells(character) : 1;
      for (std::size_t i = 0; i < cells; ++i) {
        // Cells outside the screen are dropped while the cursor still counts on, and nothing wraps
        // to the next row: 100 characters written from column 1 fill columns 1 to 80 and leave the
        // cursor at 101.
        if (column_ >= 1 && column_ <= kColumns && row_ >= 1 && row_ <= kRows) {
          cells_[row_ - 1][column_ - 1] = {i == 0 ? std::string(character) : std::string(), attribute_};
        }
        ++column_;
      }
    }
  }
  std::uint8_t Attribute() override { return attribute_; }
  void SetAttribute(std::uint8_t attribute) override { attribute_ = attribute; }
  std::uint8_t ReadKey() override {
    // A UTF-8 continuation byte has the form 10xxxxxx, so masking with 0xC0 gives 0x80. The size
    // check comes first so that an exhausted script is not indexed.
    const bool rest_of_character = utf8_ && next_ < keys_.size() && (keys_[next_] & 0xC0) == 0x80;
    // The log gets one entry a key, not one a byte: a scan code after its 0 and the further bytes
    // of a UTF-8 character are skipped. Left and then Enter are three bytes and two entries.
    if ((next_ == 0 || keys_[next_ - 1] != '\0') && !rest_of_character) {
      reads_at_.push_back(column_);
      // At the first read the field has been drawn in its editing colours. The edit draws it again
      // in the other pair before it returns, so this copy is what lets a test see the first look.
      if (reads_at_.size() == 1) first_read_ = cells_;
    }
    if (next_ >= keys_.size()) {
      // Returning Enter lets the edit loop finish, so a script that is too short fails the test
      // instead of hanging it.
      ADD_FAILURE() << "the field read more keys than the script holds";
      return 13;
    }
    return static_cast<std::uint8_t>(keys_[next_++]);
  }
  void Sound(unsigned frequency, unsigned milliseconds) override { sounds_.emplace_back(frequency, milliseconds); }

  // The characters of `count` cells from (column, row); and whether all have that attribute.
  std::string Text(int column, int row, int count, bool at_first_read = false) const {
    // The second cell of a wide character adds an empty string, so the result can hold fewer
    // characters than cells. The range is not checked: the cells asked for must lie within the 80
    // columns and 25 rows.
    std::string text;
    for (int i = 0; i < count; ++i) text += Cells(at_first_read)[row - 1][column - 1 + i].c;
    return text;
  }
  bool AllAttributes(int column, int row, int count, std::uint8_t attribute, bool at_first_read = false) const {
    for (int i = 0; i < count; ++i) {
      if (Cells(at_first_read)[row - 1][column - 1 + i].attribute != attribute) return false;
    }
    return true;
  }

  int column() const { return column_; }
  int row() const { return row_; }
  // False when the edit ended before the script did; the opposite case, reading too much, is
  // reported by ReadKey.
  bool AllKeysRead() const { return next_ == keys_.size(); }
  const std::vector<int>& reads_at() const { return reads_at_; }
  const std::vector<std::pair<unsigned, unsigned>>& sounds() const { return sounds_; }

 private:
  struct Cell {
    // A string rather than a char, because a UTF-8 character can have several bytes and the second
    // half of a wide one has none.
    std::string c;
    std::uint8_t attribute;
  };
  using Cells_ = std::array<std::array<Cell, kColumns>, kRows>;
  const Cells_& Cells(bool at_first_read) const { return at_first_read ? first_read_ : cells_; }

  std::string keys_;
  // Index into keys_ of the next byte to serve; it is not reset between edits.
  std::size_t next_ = 0;
  std::uint8_t attribute_;
  bool utf8_;
  int column_ = 1, row_ = 1;
  Cells_ cells_{};
  Cells_ first_read_{};
  std::vector<int> reads_at_;
  std::vector<std::pair<unsigned, unsigned>> sounds_;
};

TEST(Invert, GivesExactlyTheTwoPairsWhateverTheAttributeWas) {
  // The start values include ones with the blink bit and bright colours set, which must not
  // survive. From 0xFF, colour 0 leaves 0x70 and background 15 gives 0x70; then colour 14 gives
  // 0x7E and background 1 turns that into 0x1E.
  for (std::uint8_t start : {0x00, 0x07, 0x4F, 0x8F, 0xFF}) {
    Screen screen("", start);
    InputField field(screen);
    field.Invert();
    EXPECT_EQ(screen.Attribute(), 0x70) << int{start};
    EXPECT_TRUE(field.NextInverted());
    field.Invert();
    EXPECT_EQ(screen.Attribute(), 0x1E) << int{start};
    EXPECT_FALSE(field.NextInverted());
  }
}

// Escape is one byte like a character, yet is marked special; an extended key takes two reads, and
// the check that all keys were read shows its scan code was consumed too.
TEST(ReadKey, TellsExtendedKeysAndEscapeFromCharacters) {
  struct Case {
    std::string keys;
    bool special;
    int key;
  } cases[] = {
      {"a", false, 'a'}, {"\r", false, 13}, {"\x81", false, 0x81}, {kUp, true, 72}, {kEsc, true, 27}, {kF1, true, 59},
  };
  for (const Case& c : cases) {
    Screen screen(c.keys);
    InputField field(screen);
    const FieldKey key = field.ReadKey();
    EXPECT_EQ(key.special, c.special) << c.key;
    EXPECT_EQ(key.code, c.key);
    EXPECT_TRUE(screen.AllKeysRead());
  }
}

TEST(InputText, ShowsEditsInBlackOnGreyAndLeavesYellowOnBlue) {
  Screen screen(kEnter, 0x4F);
  InputField field(screen);
  FieldResult result = field.Edit("abc", 10, 5, 3);
  EXPECT_EQ(result.text, "abc");
  EXPECT_EQ(result.ending, 0);
  // The text has three characters and the field has room, so the cursor starts on place 4, which
  // is column 5 + 3 = 8.
  EXPECT_EQ(screen.reads_at(), std::vector<int>{8});
  // Twelve cells from column 4 take in one cell on either side of the ten-cell field; their dots
  // show that drawing stayed inside it.
  EXPECT_EQ(screen.Text(4, 3, 12, true), ".abc       .");
  EXPECT_TRUE(screen.AllAttributes(5, 3, 10, 0x70, true));
  EXPECT_EQ(screen.Text(4, 3, 12), ".abc       .");
  EXPECT_TRUE(screen.AllAttributes(5, 3, 10, 0x1E));
  EXPECT_EQ(screen.column(), 5);
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.Attribute(), 0x4F);
  // An edit inverts twice, so the flag is back at its start and the next edit on this field again
  // begins in black on grey.
  EXPECT_FALSE(field.NextInverted());
}

struct EditCase {
  const char* what;
  std::string initial;
  int width;
  std::string keys;
  std::string result;
  int ending;
  std::vector<int> reads_at;  // the cursor's column at each key read (the field starts in column 5)
  std::string shown;          // the field's cells at the end (width cells, or the text when longer)
};

// Each case gets its own Screen and field at column 5, row 3, so a logged column of 5 means the
// first place. The texts are code page bytes, one cell a byte, which is why the size of shown
// serves as the cell count.
void RunEditCases(const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) {
    Screen screen(c.keys);
    FieldResult result = InputField(screen).Edit(c.initial, static_cast<std::uint8_t>(c.width), 5, 3);
    EXPECT_EQ(result.text, c.result) << c.what;
    EXPECT_EQ(result.ending, c.ending) << c.what;
    EXPECT_EQ(screen.reads_at(), c.reads_at) << c.what;
    EXPECT_EQ(screen.Text(5, 3, static_cast<int>(c.shown.size())), c.shown) << c.what;
    EXPECT_TRUE(screen.AllKeysRead()) << c.what;
    EXPECT_EQ(screen.Attribute(), 0x4F) << c.what;
  }
}

// In the field of width 3, a, b and c are inserted at places 1, 2 and 3. The cursor cannot pass
// place 3, so d meets an existing character there and replaces it, giving abd and the columns 5,
// 6, 7, 7, 7.
TEST(InputText, CursorMovesAndTyping) {
  RunEditCases({
      {"typing appends", "ab", 10, "cd" + kEnter, "abcd", 0, {7, 8, 9}, "abcd      "},
      {"overwrite is the mode at start",
       "abc",
       10,
       kLeft + kLeft + "XY" + kEnter,
       "aXY",
       0,
       {8, 7, 6, 7, 8},
       "aXY       "},
      {"a full field starts on its last character; typing replaces it and the cursor stays",
       "abcdefghij",
       10,
       "X" + kEnter,
       "abcdefghiX",
       0,
       {14, 14},
       "abcdefghiX"},
      {"typing fills the field, then overwrites its last character",
       "",
       3,
       "abcd" + kEnter,
       "abd",
       0,
       {5, 6, 7, 7, 7},
       "abd"},
      {"Right stops one place behind the text",
       "abc",
       10,
       Repeat(kLeft, 3) + Repeat(kRight, 5) + kEnter,
       "abc",
       0,
       {8, 7, 6, 5, 6, 7, 8, 8, 8},
       "abc       "},
      {"Right stops at the field's last column",
       "abcdefghij",
       10,
       kLeft + kRight + kRight + kEnter,
       "abcdefghij",
       0,
       {14, 13, 14, 14},
       "abcdefghij"},
      {"Left stops at the first column", "ab", 10, Repeat(kLeft, 4) + kEnter, "ab", 0, {7, 6, 5, 5, 5}, "ab        "},
      {"Home, End, PgUp and PgDn do not move",
       "abc",
       10,
       kLeft + kHome + kEnd + kPgUp + kPgDn + kEnter,
       "abc",
       0,
       {8, 7, 7, 7, 7, 7},
       "abc       "},
      {"characters 128 to 255 are taken as typed",
       "",
       10,
       "\x81\xE1\xFF\x80" + kEnter,
       "\x81\xE1\xFF\x80",
       0,
       {5, 6, 7, 8, 9},
       "\x81\xE1\xFF\x80      "},
      {"other control characters are ignored",
       "ab",
       10,
       "\x01\x09\x0A\x1A\x1F" + kEsc,
       "ab",
       27,
       {7, 7, 7, 7, 7, 7},
       "ab        "},
  });
}

// Backspace depends on whether the field is full. In abcd of width 10, Left puts the cursor on
// place 4, and Backspace steps to 3 and takes c. In the full ten-character field, three Lefts lead
// to place 7, and Backspace takes g there without stepping.
TEST(InputText, Deleting) {
  RunEditCases({
      {"Backspace behind the text removes the last character and blanks its cell",
       "abc",
       10,
       kBackspace + kEnter,
       "ab",
       0,
       {8, 7},
       "ab        "},
      {"Backspace in a field that is not full removes the character before the cursor",
       "abcd",
       10,
       kLeft + kBackspace + kEnter,
       "abd",
       0,
       {9, 8, 7},
       "abd       "},
      {"Backspace in a full field removes the character under the cursor",
       "abcdefghij",
       10,
       Repeat(kLeft, 3) + kBackspace + kEnter,
       "abcdefhij",
       0,
       {14, 13, 12, 11, 11},
       "abcdefhij "},
      {"Backspace on the first column does nothing",
       "abc",
       10,
       Repeat(kLeft, 3) + kBackspace + kEnter,
       "abc",
       0,
       {8, 7, 6, 5, 5},
       "abc       "},
      {"Delete removes the character under the cursor",
       "abc",
       10,
       kLeft + kLeft + kDel + kEnter,
       "ac",
       0,
       {8, 7, 6, 6},
       "ac        "},
      {"Ctrl+G is Delete", "abc", 10, kLeft + kLeft + kCtrlG + kEnter, "ac", 0, {8, 7, 6, 6}, "ac        "},
      {"Delete behind the text changes nothing", "abc", 10, kDel + kEnter, "abc", 0, {8, 8}, "abc       "},
      {"Ctrl+Y empties the field and goes to its first column",
       "abc",
       10,
       kCtrlY + kEnter,
       "",
       0,
       {8, 5},
       "          "},
      {"Ctrl+Y, then typing starts a new text",
       "abcdefghij",
       10,
       kCtrlY + "xy" + kEnter,
       "xy",
       0,
       {14, 5, 6, 7},
       "xy        "},
  });
}

// In a full field a typed character is dropped but still advances the cursor. After nine Lefts it
// stands on place 1, so nine of the twelve Zs carry it to place 10 and the last three leave it at
// column 14.
TEST(InputText, InsertMode) {
  RunEditCases({
      {"Insert puts characters in front of the cursor",
       "abc",
       10,
       kLeft + kLeft + kIns + "XY" + kEnter,
       "aXYbc",
       0,
       {8, 7, 6, 6, 7, 8},
       "aXYbc     "},
      {"Insert on a full field drops characters, but the cursor still moves",
       "abcdefghij",
       10,
       Repeat(kLeft, 9) + kIns + Repeat("Z", 12) + kEnter,
       "abcdefghij",
       0,
       {14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14, 14, 14},
       "abcdefghij"},
      {"Insert twice is overwrite again",
       "abc",
       10,
       kLeft + kLeft + kIns + kIns + "X" + kEnter,
       "aXc",
       0,
       {8, 7, 6, 6, 6, 7},
       "aXc       "},
  });
  Screen screen(kIns + kIns + kIns + kEnter);
  InputField(screen).Edit("abc", 10, 5, 3);
  // Switching insert mode on plays two sounds and switching it off plays one, so three presses
  // give on, off, on.
  std::vector<std::pair<unsigned, unsigned>> on_off_on = {{400, 50}, {600, 50}, {100, 50}, {400, 50}, {600, 50}};
  EXPECT_EQ(screen.sounds(), on_off_on);
}

// The first edit stops at the first Enter with insert mode on, and the second goes on from there
// in the same script. X replaces c and gives abX; had the mode carried over, the text would be
// abXc.
TEST(InputText, EveryCallStartsInOverwriteMode) {
  Screen screen(kIns + kEnter + kLeft + "X" + kEnter);
  InputField field(screen);
  field.Edit("abc", 10, 5, 3);
  EXPECT_EQ(field.Edit("abc", 10, 5, 3).text, "abX");
}

// An extended key that has no step of its own ends the input and is reported by its scan code, as
// 0x85 shows. The ending is set anew for every key, so Home followed by Enter gives 0 and not 71.
TEST(InputText, EndingsKeepTheEditedText) {
  RunEditCases({
      {"Escape", "abc", 10, "d" + kEsc, "abcd", 27, {8, 9}, "abcd      "},
      {"Up", "abc", 10, kBackspace + kUp, "ab", 72, {8, 7}, "ab        "},
      {"Down", "abc", 10, kDown, "abc", 80, {8}, "abc       "},
      {"F1", "abc", 10, kF1, "abc", 59, {8}, "abc       "},
      {"an unknown extended key", "abc", 10, std::string("\0\x85", 2), "abc", 0x85, {8}, "abc       "},
      {"Enter after Home", "abc", 10, kHome + kEnter, "abc", 0, {8, 8}, "abc       "},
  });
}

// With 15 characters in a width of 10 the cursor starts on place 15, column 5 + 14 = 19, beyond
// the field's last cell. Right needs a place below the width, so it does nothing, and typing
// replaces the last character without moving on.
TEST(InputText, TextLongerThanTheField) {
  std::string fifteen = "abcdefghijklmno";
  RunEditCases({
      {"shown whole, cursor on its last character, Right does not move",
       fifteen,
       10,
       kRight + kEnter,
       fifteen,
       0,
       {19, 19},
       fifteen + "."},
      {"typing replaces its last character",
       fifteen,
       10,
       "Z" + kEnter,
       "abcdefghijklmnZ",
       0,
       {19, 19},
       "abcdefghijklmnZ."},
  });
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
  Screen screen(kEnter);
  FieldResult classic = InputText(hundred, 52, 1, 1, screen);
  EXPECT_EQ(classic.text, hundred.substr(0, 80));
  EXPECT_EQ(screen.Text(1, 1, 80), hundred.substr(0, 80));

  // The edit keeps the whole text, and with it an edit behind the 80th character.
  Screen edited(kBackspace + kEnter);
  // A text of 100 in a width of 52 counts as full, so Backspace takes the character under the
  // cursor, the 100th, and leaves 99.
  EXPECT_EQ(InputField(edited).Edit(hundred, 52, 1, 1).text, hundred.substr(0, 99));
  // And a text beyond the 255 bytes of a bounded text loses none of them to an edit by one key:
  // 399 bytes of no repeating pattern, so that a cut or a shift anywhere shows.
  std::string long_text;
  // 37 and 95 share no factor, so the values pass through all 95 characters from space to tilde
  // before one comes again: i of 0, 1, 2, 3 gives offsets 0, 37, 74, 16.
  for (int i = 0; long_text.size() < 399; ++i) long_text += static_cast<char>(' ' + (i * 37) % 95);
  Screen typed("N" + kEnter);
  EXPECT_EQ(InputField(typed).Edit(long_text, 52, 1, 1).text, long_text.substr(0, 398) + "N");
  Screen deleted(kDel + kEnter);
  EXPECT_EQ(InputField(deleted).Edit(long_text, 52, 1, 1).text, long_text.substr(0, 398));
}

TEST(InputText, ColumnAndRowZeroTakeTheCursor) {
  Screen screen(kEnter);
  screen.MoveCursor(30, 7);
  InputField(screen).Edit("ab", 4, 0, 0);
  EXPECT_EQ(screen.Text(29, 7, 6), ".ab  .");
  EXPECT_EQ(screen.column(), 30);
  Screen row_only(kEnter);
  row_only.MoveCursor(30, 7);
  // Column and row are filled in separately: the given column 12 stands while row 0 becomes the
  // cursor's row 7.
  InputField(row_only).Edit("ab", 4, 12, 0);
  EXPECT_EQ(row_only.Text(12, 7, 4), "ab  ");
}

TEST(InputText, AllowedCharactersCanBeChanged) {
  CharacterSet digits;
  for (char c = '0'; c <= '9'; ++c) digits.set(static_cast<unsigned char>(c));
  // The literal is in two pieces because a hex escape takes in every hex digit after it, so a 3
  // directly behind \x81 would become part of the escape.
  Screen screen(
      "1a2\x81"
      "3" +
      kEnter);
  InputField field(screen);
  field.SetAllowed(digits);
  // The refused a and 0x81 leave text and cursor as they were. Enter is not in the set either, yet
  // ends the edit, because the loop tests the key itself.
  EXPECT_EQ(field.Edit("", 10, 5, 3).text, "123");
}

TEST(InputText, FieldOfWidthZeroKeepsItsText) {
  Screen screen("ab" + kBackspace + kDel + kEnter);
  // No length is below a width of 0, so a and b are dropped. The cursor stays on place 1, where
  // Backspace has nothing before it and Delete nothing under it.
  EXPECT_EQ(InputField(screen).Edit("", 0, 5, 3).text, "");
  Screen full("x" + kEnter);
  // The cursor starts on the last character, place 2, and overwriting needs no room, so x replaces
  // b.
  EXPECT_EQ(InputField(full).Edit("ab", 0, 5, 3).text, "ax");
}

// In UTF-8 a character is one place and one step, whatever its bytes; a wide one takes two cells
// on the screen, and the cursor goes by cells.
TEST(InputText, Utf8CharactersAreNeverSplit) {
  struct Row {
    std::string start;
    std::string keys;
    std::string result;
    std::vector<int> reads_at;  // the cursor's column at each key
  };
  // The field starts in column 11. Two wide characters put the cursor on place 3, column 11 + 4 =
  // 15; Backspace steps back one place, which is two cells, to column 13.
  const Row rows[] = {
      {"\u00D8re", kEnter, "\u00D8re", {14}},
      {"\u00D8re", kLeft + kLeft + kLeft + "\u20AC" + kEnter, "\u20ACre", {14, 13, 12, 11, 12}},
      {"\u65E5\u672C", kBackspace + kEnter, "\u65E5", {15, 13}},
      {"\u65E5\u672C", kLeft + kLeft + kDel + kEnter, "\u672C", {15, 13, 11, 11}},
      {"ab", kLeft + "\u041C\u0438\u0440" + kEnter, "a\u041C\u0438\u0440", {13, 12, 13, 14, 15}},
      {"a", kLeft + "\u65E5" + kEnter, "\u65E5", {12, 11, 13}},
      // Past the 255 bytes of a bounded text the character is still taken whole.
      {std::string(253, 'x'), kLeft + kIns + "\u20AC" + kEnter, std::string(252, 'x') + "\u20AC" + "x", {}},
  };
  for (const Row& row : rows) {
    Screen screen(row.keys, 0x4F, true);
    // The text of 253 characters needs a width that leaves room for one more, or the insertion
    // would be dropped; 255 is the most the width's type holds.
    const std::string result = InputField(screen).Edit(row.start, row.start.size() > 80 ? 255 : 10, 11, 2).text;
    EXPECT_EQ(result, row.result) << row.start;
    // An empty list means the columns are not checked for that row.
    if (!row.reads_at.empty()) {
      EXPECT_EQ(screen.reads_at(), row.reads_at) << row.start;
    }
    EXPECT_TRUE(screen.AllKeysRead());
  }
  // A wide character in place of a narrow one moves the rest of the text on by a cell.
  Screen screen(kLeft + kLeft + "\u65E5" + kEnter, 0x4F, true);
  InputField(screen).Edit("a\u00F8", 6, 1, 1);
  EXPECT_EQ(screen.Text(1, 1, 7), "\u65E5\u00F8   .");
}

}  // namespace
// clang-format on
