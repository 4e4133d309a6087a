// The console: standard output, or standard error after ConsoleToStandardError. Terminal control
// is written only when it is a terminal; redirected output holds text only. Output is buffered
// until ConsoleFlush, Exit, or a read from the keyboard. Implemented in console_posix.cpp.
#ifndef LIB_PLATFORM_CONSOLE_H_
#define LIB_PLATFORM_CONSOLE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The console's line end on this platform.
constexpr std::string_view kConsoleLineEnd = "\n";

bool ConsoleIsTerminal();
// Whether standard error is a terminal, wherever the console goes.
bool StandardErrorIsTerminal();

// From now on the console is standard error, which leaves standard output to a program's data
// (vitrine's page). What is still buffered goes there too, at once.
void ConsoleToStandardError();
void ConsoleWrite(std::string_view text);
void ConsoleWriteLine(std::string_view text);  // text and kConsoleLineEnd
void ConsoleFlush();
// Quiet (-q): from now on the lines that only tell how a run goes (banners, what is being done,
// each folder's line of a tree) are dropped; errors, warnings and the summary line stay.
void ConsoleSetQuiet(bool quiet);
bool ConsoleIsQuiet();
// ConsoleWrite and ConsoleWriteLine for such text: nothing while quiet.
void ConsoleNote(std::string_view text);
void ConsoleNoteLine(std::string_view text);
// A line on standard error, at once, after what the console holds so far.
void ErrorWriteLine(std::string_view text);

// Notes that a write to standard output failed with `error` (the first one counts), for the check
// at exit; the console's own writes note theirs.
void NoteStandardOutputError(int error);
// The first error a write to standard output met; 0 while none did.
int StandardOutputError();

// From construction to destruction, what this thread writes to the console (and ErrorWriteLine's
// lines) goes into *out (and *errors) instead, and ConsoleFlush does nothing here: for work done
// on several threads whose lines are to come out in a fixed order. Other threads are not affected.
class ConsoleCapture {
 public:
  ConsoleCapture(std::string* out, std::string* errors);
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

 private:
  std::string* previous_out_;
  std::string* previous_errors_;
};

// Terminal control; each does nothing when the output is not a terminal.
void ConsoleClearToEndOfLine();
void ConsoleMoveCursor(int column, int row);  // counted from 1
void ConsoleAlert();                          // the alert sound (BEL)
// The alert sound (the frequency has no effect here), then a pause of `milliseconds`; without a
// terminal only the pause.
void PlaySound(unsigned frequency, unsigned milliseconds);

// The cursor position (columns and rows counted from 1) from the terminal's position report,
// with a short timeout; false when the output is not a terminal or no answer came.
bool ConsoleCursorPosition(int* column, int* row);

// The current text attribute of the 16-colour palette (bits 0-3 foreground, 4-6 background, 7
// blink); 7 (light grey on black) is the terminal's default colours.
std::uint8_t ConsoleAttribute();
void ConsoleSetAttribute(std::uint8_t attribute);

}  // namespace platform

#endif  // LIB_PLATFORM_CONSOLE_H_
