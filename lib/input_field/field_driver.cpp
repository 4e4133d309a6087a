// One input field on the terminal, for the end-to-end tests of the field:
//   field_driver [text [width [column [row]]]]
// prints the program's path, runs the field after "Field: " and prints what it returned and the
// key that ended it.
#include <cstdlib>
#include <string>

#include "lib/exit/exit.h"
#include "lib/input_field/input_field.h"
#include "lib/platform/console.h"
#include "lib/platform/keyboard.h"
#include "lib/startup/startup.h"
#include "lib/text/text.h"

int main(int argc, char** argv) {
  if (!StartUp()) Halt(1);
  auto number = [&](int i, int fallback) {
    return static_cast<std::uint8_t>(argc > i ? std::atoi(argv[i]) : fallback);
  };
  const std::string text = argc > 1 ? std::string(argv[1]) : std::string();
  platform::ConsoleWriteLine("Program: " + ProgramFile());
  platform::ConsoleWrite("Field: ");
  FieldResult result;
  {
    platform::KeyboardRawMode raw;
    result = InputText(text, number(2, 20), number(3, 0), number(4, 0), FieldTerminal());
  }
  platform::ConsoleWriteLine("");
  platform::ConsoleWriteLine("Result: [" + Cp1252ToUtf8(result.text) + "] ending=" + std::to_string(result.ending));
  Halt(0);
}
