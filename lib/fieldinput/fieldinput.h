// The one-line input field of the console, its key reading and its two colour pairs.
//
// The field works in code page 1252, the code page of descript.ion: the text holds 1252 bytes, a
// typed character arrives as its 1252 byte, and an extended key is read as the character 0
// followed by its IBM PC keyboard scan code (Home 71, Up 72, PgUp 73, Left 75, Right 77, End 79,
// Down 80, PgDn 81, Insert 82, Delete 83, F1-F10 59-68). Every byte of the text takes one cell of
// the terminal, so positions in the text are cells on the screen. Columns and rows count from 1.
#ifndef LIB_FIELDINPUT_FIELDINPUT_H_
#define LIB_FIELDINPUT_FIELDINPUT_H_

#include <bitset>
#include <cstdint>
#include <string_view>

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
  // The cursor's column and row; (1, 1) when the console cannot tell.
  virtual void CursorPosition(int* column, int* row) = 0;
  virtual void MoveCursor(int column, int row) = 0;
  // Code page 1252 bytes at the cursor in the current attribute; each moves the cursor one column.
  virtual void Write(std::string_view bytes) = 0;
  // The text attribute: bits 0-3 foreground, 4-6 background, 7 blink.
  virtual std::uint8_t Attribute() = 0;
  virtual void SetAttribute(std::uint8_t attribute) = 0;
  // Waits for one key character: a code page 1252 byte, or 0 and then, on the next call, a scan code.
  virtual std::uint8_t ReadKey() = 0;
  // A sound of that frequency and duration.
  virtual void Sound(unsigned frequency, unsigned milliseconds) = 0;
};

// The terminal on standard input and output. The field's bytes are shown as their code page 1252
// characters, a control character or an unassigned byte as "?"; when standard output is not a
// terminal nothing of the field is drawn (the keys are still read). A typed character that code
// page 1252 lacks is refused with the alert sound, never dropped unnoticed; end of input reads as
// Enter, so nothing waits when standard input is not a terminal.
FieldConsole& FieldTerminal();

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
// longer than that stays whole, and an edit beyond the 80th character is not lost.
Str255 EditField(const Str255& Eingabe, std::uint8_t width, std::uint8_t column, std::uint8_t row);
Str255 EditField(const Str255& Eingabe, std::uint8_t width, std::uint8_t column, std::uint8_t row,
                 FieldConsole& console);

#endif  // LIB_FIELDINPUT_FIELDINPUT_H_
