// The one-line input field of the console, its key reading and its two colour pairs.
//
// The field works in the encoding of the text it edits: a code page (1252 unless told otherwise),
// whose bytes are its characters, or UTF-8, whose characters are one to four bytes and are never
// split. A typed character arrives as its bytes in that encoding, and an extended key is read as
// the character 0 followed by its IBM PC keyboard scan code (Home 71, Up 72, PgUp 73, Left 75,
// Right 77, End 79, Down 80, PgDn 81, Insert 82, Delete 83, F1-F10 59-68). A character is one
// place of the field's width and one editing step; on the screen it takes its terminal cells (two
// for a wide one in UTF-8). Columns and rows count from 1.
#ifndef LIB_INPUT_FIELD_INPUT_FIELD_H_
#define LIB_INPUT_FIELD_INPUT_FIELD_H_

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/text/encoding.h"

// A set of 8-bit characters.
using CharacterSet = std::bitset<256>;

// One key as the field reads it: `special` for an extended key and for Escape; `code` is the scan
// code of an extended key, otherwise the character.
struct FieldKey {
  bool special = false;
  std::uint8_t code = 0;
};

// What an edit gives back: the edited text, and how the input ended: 0 for Enter, 27 for Escape,
// otherwise the scan code of the extended key that ended it.
struct FieldResult {
  std::string text;
  std::uint8_t ending = 0;
};

// What the field draws on and reads from. The default one is the terminal (FieldTerminal); tests
// put a screen model of cells and attributes with scripted keys in its place.
class FieldConsole {
 public:
  virtual ~FieldConsole() = default;
  // True when the field's text, what it writes and the keys it reads are UTF-8; false for the
  // bytes of a code page.
  virtual bool Utf8() const { return false; }
  // The cursor's column and row; (1, 1) when the console cannot tell.
  virtual void CursorPosition(int* column, int* row) = 0;
  virtual void MoveCursor(int column, int row) = 0;
  // Text at the cursor in the current attribute; each character moves the cursor by its cells.
  virtual void Write(std::string_view bytes) = 0;
  // The text attribute: bits 0-3 foreground, 4-6 background, 7 blink.
  virtual std::uint8_t Attribute() = 0;
  virtual void SetAttribute(std::uint8_t attribute) = 0;
  // Waits for one key character: a byte of the field's encoding (the further bytes of a UTF-8
  // character on the next calls), or 0 and then, on the next call, a scan code.
  virtual std::uint8_t ReadKey() = 0;
  // A sound of that frequency and duration.
  virtual void Sound(unsigned frequency, unsigned milliseconds) = 0;
};

// The terminal on standard input and output, for a field of `code_page` (FieldTerminal(): 1252) or,
// for nullptr, of UTF-8. The field's text is shown as its characters, a control character, an
// unassigned byte or a byte that is no part of a UTF-8 character as "?"; when standard output is
// not a terminal nothing of the field is drawn (the keys are still read). A typed character that
// the code page lacks (or, in UTF-8, a C1 control) is refused with the alert sound, never dropped
// unnoticed; end of input reads as Enter, so nothing waits when standard input is not a terminal.
FieldConsole& FieldTerminal();
FieldConsole& FieldTerminal(const CodePage* code_page);

// The input field on a console: its key reading, its two colour pairs and the edit. Each field
// keeps its own state, so nothing of one edit is left for the next but what the caller keeps.
class InputField {
 public:
  explicit InputField(FieldConsole& console) : console_(console) {}

  // The characters the edit takes into its text; initially 32 to 255.
  const CharacterSet& Allowed() const { return allowed_; }
  void SetAllowed(const CharacterSet& allowed) { allowed_ = allowed; }

  // Reads one key: an extended key comes as 0 and its scan code.
  FieldKey ReadKey();

  // Sets the attribute to 0x1E when the next pair is the inverted one, else to 0x70, and flips it.
  void Invert();
  // Whether the next Invert sets yellow on blue (0x1E) rather than black on light grey (0x70).
  bool NextInverted() const { return inverted_; }

  // Edits `text` in a field of `width` cells whose first cell is at (column, row); a column or row
  // of 0 means the cursor's current one. Enter, Escape, Up, Down, function keys and the other
  // extended keys end the input; the edited text is given whole for every ending, with the key
  // that ended it. The text has no bound of its own: a description of many hundred bytes keeps
  // every byte through an edit. The field is edited in black on light grey and left in yellow on
  // blue, the cursor on its first cell and the attribute as it was at entry.
  FieldResult Edit(std::string_view text, std::uint8_t width, std::uint8_t column, std::uint8_t row);

 private:
  static CharacterSet DefaultAllowed();

  FieldConsole& console_;
  CharacterSet allowed_ = DefaultAllowed();
  bool inverted_ = false;
};

// An edit on the terminal, of code page 1252 (the first form), or of `code_page` (UTF-8 for
// nullptr), with the keyboard in raw mode for the time of the call.
FieldResult EditField(std::string_view text, std::uint8_t width, std::uint8_t column, std::uint8_t row);
FieldResult EditField(std::string_view text, std::uint8_t width, std::uint8_t column, std::uint8_t row,
                      const CodePage* code_page);

// Kept for the behaviour, which names it: the edit with its text cut to the first 80 characters,
// as the classic field gives it. describe takes the whole text (EditField) instead.
FieldResult InputText(std::string_view text, std::uint8_t width, std::uint8_t column, std::uint8_t row,
                      FieldConsole& console);

#endif  // LIB_INPUT_FIELD_INPUT_FIELD_H_
