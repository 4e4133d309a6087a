// The one-line input field.
#include "lib/fieldinput/fieldinput.h"

#include <string>

#include "lib/platform/console.h"
#include "lib/platform/keyboard.h"
#include "lib/support/support.h"

std::uint8_t S_Taste = 0;
bool Inverse_ = false;
Zeichenmenge_Typ Input_Erlaubte_Zeichen = [] {
  Zeichenmenge_Typ set;
  for (int c = 32; c < 256; ++c) set.set(static_cast<std::size_t>(c));
  return set;
}();

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kCtrlG = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kCtrlY = 25;

// Only colours 0 to 7 fit the background, so the higher ones lose their bright bit (15 gives 7).
void TextColor(FieldConsole& console, int colour) {
  // Keeps the background (bits 4-6) and takes both the foreground and the blink bit from `colour`,
  // so a colour below 128 also switches blinking off.
  console.SetAttribute(static_cast<std::uint8_t>((console.Attribute() & 0x70) | (colour & 0x8F)));
}

void TextBackground(FieldConsole& console, int colour) {
  // The mirror image: foreground and blink stay, and colour 15 gives 0xF0 & 0x70 = 0x70.
  console.SetAttribute(static_cast<std::uint8_t>((console.Attribute() & 0x8F) | ((colour * 16) & 0x70)));
}

// The console on the real terminal. An extended key takes two ReadKey calls, so the object keeps
// its scan code from the first call to the second: Home returns 0, then 71.
class Terminal : public FieldConsole {
 public:
  void CursorPosition(int* column, int* row) override {
    if (!platform::ConsoleCursorPosition(column, row)) {
      *column = 1;
      *row = 1;
    }
  }
  void MoveCursor(int column, int row) override { platform::ConsoleMoveCursor(column, row); }
  void Write(std::string_view bytes) override {
    // The field is a picture on the screen; redirected output keeps only the program's text.
    if (platform::ConsoleIsTerminal()) platform::ConsoleWrite(Cp1252ToUtf8(bytes));
  }
  std::uint8_t Attribute() override { return platform::ConsoleAttribute(); }
  void SetAttribute(std::uint8_t attribute) override { platform::ConsoleSetAttribute(attribute); }
  std::uint8_t ReadKey() override {
    if (scan_code_pending_) {
      scan_code_pending_ = false;
      return scan_code_;
    }
    // Loops only past characters that code page 1252 lacks; each sounds the alert and the next key
    // is awaited.
    for (;;) {
      KeyPress key = KeyboardReadKey();
      if (key.extended) {
        scan_code_ = static_cast<std::uint8_t>(key.code);
        scan_code_pending_ = true;
        return 0;
      }
      char byte = 0;
      if (UnicodeToCp1252(key.code, &byte)) return static_cast<std::uint8_t>(byte);
      platform::ConsoleAlert();
    }
  }
  void Sound(unsigned frequency, unsigned milliseconds) override { PlaySound(frequency, milliseconds); }

 private:
  bool scan_code_pending_ = false;
  std::uint8_t scan_code_ = 0;
};

// The count is negative when the text is longer than the field (width 10, 12 characters: -2);
// nothing is written then.
void WriteBlanks(FieldConsole& console, int count) {
  if (count > 0) console.Write(std::string(static_cast<std::size_t>(count), ' '));
}

}  // namespace

// One object for the whole program, so that a scan code still pending is not lost between calls.
FieldConsole& FieldTerminal() {
  static Terminal terminal;
  return terminal;
}

// SonderTaste tells apart keys that share a number: 0 followed by 75 is Left and gives true, while
// a typed "K", also 75, gives false.
void GetKey(bool& SonderTaste, std::uint8_t& Taste, FieldConsole& console) {
  S_Taste = 0;
  SonderTaste = false;
  Taste = console.ReadKey();
  if (Taste == 0) {
    Taste = console.ReadKey();
    SonderTaste = true;
  }
  if (Taste == kEscape) SonderTaste = true;
  if (SonderTaste) S_Taste = Taste;
}

void GetKey(bool& SonderTaste, std::uint8_t& Taste) {
  platform::KeyboardRawMode raw;
  GetKey(SonderTaste, Taste, FieldTerminal());
}

// The two colour calls together replace all eight bits, so the result does not depend on the
// attribute before: 14 on 1 gives 0x1E, 0 on 15 gives 0x70.
void Inverse(FieldConsole& console) {
  if (Inverse_) {
    TextColor(console, 14);
    TextBackground(console, 1);
  } else {
    TextColor(console, 0);
    TextBackground(console, 15);
  }
  Inverse_ = !Inverse_;
}

void Inverse() { Inverse(FieldTerminal()); }

// Each round of the loop reads one key, turns Ctrl+G and Backspace into Delete, then either types
// the character or acts on the special key. `key` doubles as the loop's signal: 13 ends it.
// Inverse runs once before the loop and once after, so the field is left in the other colour pair
// and Inverse_ ends as it was at entry.
Str255 EditField(const Str255& Eingabe, std::uint8_t width, std::uint8_t column, std::uint8_t row,
                 FieldConsole& console) {
  Str255 text = Eingabe;
  const std::uint8_t saved_attribute = console.Attribute();
  bool insert_mode = false;
  const int w = width;

  int c = column;
  int r = row;
  if (c == 0 || r == 0) {
    int cursor_column = 1, cursor_row = 1;
    console.CursorPosition(&cursor_column, &cursor_row);
    if (c == 0) c = cursor_column;
    if (r == 0) r = cursor_row;
  }

  auto length = [&] { return static_cast<int>(text.size()); };
  // p is the 1-based place of the cursor in the text. A field of width 0 has no place behind its
  // text, yet p stays 1 there so that it always names a cell and never a place before the text.
  int p = length() + (length() < w ? 1 : 0);
  if (p < 1) p = 1;

  Inverse(console);
  console.MoveCursor(c, r);
  console.Write(text.view());
  WriteBlanks(console, w - length());

  std::uint8_t key = 0;
  do {
    const int old_length = length();
    console.MoveCursor(c + p - 1, r);
    S_Taste = 0;
    bool special = false;
    GetKey(special, key, console);
    if (key == kEscape) {
      S_Taste = kEscape;
      special = true;
    }

    // Testing `special` first keeps an extended key whose scan code lies in 7 to 31 from being
    // taken for a control character.
    if (!special && key >= 7 && key <= 31) {
      if (key == kCtrlG) {
        key = kScanDelete;
        special = true;
      } else if (key == kBackspace) {
        if (p > 1) {
          // In a full field the cursor stands on the last character, so Backspace there takes
          // the character under the cursor instead of the one before it.
          if (old_length < w) {
            // With "abc" in ten cells p goes from 4 to 3 and the Delete below takes the "c". The
            // screen cursor must move along, because Delete redraws from where it stands.
            --p;
            console.MoveCursor(c + p - 1, r);
          }
          key = kScanDelete;
          special = true;
        }
      } else if (key == kCtrlY) {
        p = 1;
        console.MoveCursor(c, r);
        WriteBlanks(console, w);
        text = Str255();
      }
    }

    // Enter, and Backspace at the first place, also get here; the initial set starts at 32, so
    // they are not typed.
    if (!special && Input_Erlaubte_Zeichen.test(key)) {
      const char typed = static_cast<char>(key);
      // Behind the last character there is nothing to overwrite, so typing there goes to the
      // insert branch and appends in either mode. An insert redraws the rest of the text, since
      // all of it moves one cell.
      if (!insert_mode && p <= old_length) {
        text[static_cast<std::size_t>(p - 1)] = typed;
        console.Write(std::string_view(&typed, 1));
      } else if (old_length < w) {
        text.Insert(static_cast<std::size_t>(p - 1), std::string_view(&typed, 1));
        console.Write(text.Sub(static_cast<std::size_t>(p - 1), 80).view());
      }
      // In the last cell the cursor stays, so further typing there overwrites the same character.
      if (p < w) ++p;
    }

    if (special) {
      // Set even for keys that only edit or move; the reset at the top of each round leaves just
      // the code of the key that ended the input.
      S_Taste = key;
      switch (key) {
        case kScanLeft:
          if (p > 1) --p;
          break;
        case kScanRight:
          if (p < w && p < old_length + 1) ++p;
          break;
        case kScanInsert:
          // The sounds are the only sign of the mode, as nothing on the screen shows it.
          insert_mode = !insert_mode;
          if (insert_mode) {
            console.Sound(400, 50);
            console.Sound(600, 50);
          } else {
            console.Sound(100, 50);
          }
          break;
        case kScanDelete: {
          text.Erase(static_cast<std::size_t>(p - 1), 1);
          Str255 shown = text.Sub(static_cast<std::size_t>(p - 1), 80);
          console.Write(shown.view());
          // The tail moved one cell left, so its old last cell must be cleared: "abcd" with p at 2
          // writes "cd" and a blank over the old "d".
          console.Write(" ");
          break;
        }
        case kScanHome:
        case kScanPageUp:
        case kScanEnd:
        case kScanPageDown:
          // These four keys neither move the cursor nor end the input; 0 keeps the loop going.
          key = 0;
          break;
        default:
          // Escape, Up, Down and the function keys end here: S_Taste already holds the code, so
          // `key` can become Enter to leave the loop.
          key = kEnter;
          break;
      }
    }
  } while (key != kEnter);

  Inverse(console);
  console.MoveCursor(c, r);
  console.Write(text.view());
  WriteBlanks(console, w - length());
  console.MoveCursor(c, r);
  console.SetAttribute(saved_attribute);
  return text;
}

Str255 EditField(const Str255& Eingabe, std::uint8_t width, std::uint8_t column, std::uint8_t row) {
  platform::KeyboardRawMode raw;
  return EditField(Eingabe, width, column, row, FieldTerminal());
}

// The cut to 80 characters happens in the return, where the Str255 becomes a Str80.
Str80 Input_Text(const Str255& Eingabe, std::uint8_t width, std::uint8_t column, std::uint8_t row,
                 FieldConsole& console) {
  return EditField(Eingabe, width, column, row, console);
}

Str80 Input_Text(const Str255& Eingabe, std::uint8_t width, std::uint8_t column, std::uint8_t row) {
  return EditField(Eingabe, width, column, row);
}
