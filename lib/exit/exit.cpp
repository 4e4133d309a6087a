/*
 * Ends the process through platform::Exit; RunError first writes its message line, then halts with
 * the error.
 */
#include "lib/exit/exit.h"

#include "lib/platform/console.h"
#include "lib/platform/process.h"
#include "lib/text/text.h"

void Halt(int code) { platform::Exit(code); }

void RunError(int error, std::uint32_t location) {
  platform::ConsoleWriteLine(Join("Runtime error ", DecimalText(error), " at $", HexText(location, 8)).view());
  Halt(error);
}
