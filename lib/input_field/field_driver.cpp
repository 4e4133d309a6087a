// One input field on the terminal, for the end-to-end tests of the field:
//   field_driver [text [width [column [row]]]]
// prints the program's path, runs the field after "Field: " and prints what it returned.
#include <cstdlib>

#include "lib/input_field/input_field.h"
#include "lib/exit/exit.h"
#include "lib/startup/startup.h"
#include "lib/platform/console.h"

int main(int argc, char** argv) {
  if (!StartUp()) Halt(1);
  auto number = [&](int i, int fallback) { return static_cast<std::uint8_t>(argc > i ? std::atoi(argv[i]) : fallback); };
  Str255 text = argc > 1 ? Str255(argv[1]) : Str255();
  platform::ConsoleWriteLine("Program: " + ProgramFile());
  platform::ConsoleWrite("Field: ");
  Str80 result = Input_Text(text, number(2, 20), number(3, 0), number(4, 0));
  platform::ConsoleWriteLine("");
  platform::ConsoleWriteLine(Join("Result: [", Cp1252ToUtf8(result), "] S_Taste=", DecimalText(S_Taste)).view());
  Halt(0);
}
