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
#include "lib/text/text.h"

// A set of 8-bit characters.
using Zeichenmenge_Typ = std::bitset<256>;

// How the last key input ended: 0 after an ordinary key or Enter, 27 after Escape, otherwise the
// scan code of the extended key that ended it. Callers read it after Input_Text.
extern std::uint8_t S_Taste;
// Which colour pair the next Inverse sets: true yellow on blue (0x1E), false black on light grey
// (0x70).
extern bool Inverse_;
// The characters Input_Text takes into its text; initially 32 to 255. A caller may change it.
extern Zeichenmenge_Typ Input_Erlaubte_Zeichen;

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

// Reads one key. SonderTaste is true for an extended key and for Escape; Taste is the scan code of
// an extended key, otherwise the character. Sets S_Taste to Taste when SonderTaste, else to 0.
void GetKey(bool& SonderTaste, std::uint8_t& Taste);
void GetKey(bool& SonderTaste, std::uint8_t& Taste, FieldConsole& console);

// Sets the attribute to 0x1E when Inverse_ is true, else to 0x70, and flips Inverse_.
void Inverse();
void Inverse(FieldConsole& console);

// Edits Eingabe in a field of `width` cells whose first cell is at (column, row); a column or row
// of 0 means the cursor's current one. Enter, Escape, Up, Down, function keys and the other
// extended keys end the input; the edited text is returned for every ending, cut to 80 characters,
// and S_Taste tells the ending. The field is edited in black on light grey and left in yellow on
// blue, the cursor on its first cell and the attribute as it was at entry. The terminal form keeps
// the keyboard in raw mode for the time of the call.
Str80 Input_Text(const Str255& Eingabe, std::uint8_t width, std::uint8_t column, std::uint8_t row);
Str80 Input_Text(const Str255& Eingabe, std::uint8_t width, std::uint8_t column, std::uint8_t row,
                 FieldConsole& console);

// Input_Text, giving the whole edited text rather than its first 80 characters: a pre-filled text
// longer than that stays whole, and an edit beyond the 80th character is not lost. The text has
// no bound of its own: a description of many hundred bytes keeps every byte through an edit. The
// terminal forms edit code page 1252, or the text of `code_page` (UTF-8 for nullptr).
std::string EditField(std::string_view Eingabe, std::uint8_t width, std::uint8_t column, std::uint8_t row);
std::string EditField(std::string_view Eingabe, std::uint8_t width, std::uint8_t column, std::uint8_t row,
                      const CodePage* code_page);
std::string EditField(std::string_view Eingabe, std::uint8_t width, std::uint8_t column, std::uint8_t row,
                      FieldConsole& console);

#endif  // LIB_INPUT_FIELD_INPUT_FIELD_H_
