// Builds the command line the way both programs do and shows what it holds, or ends as they do
// after the hidden reaction. The reaction's sounds, waits and exit code are watched from outside:
// command_line_probe_check.cmake runs this program and compares its whole output and exit code.
#include <string>

#include "lib/command_line/command_line.h"
#include "lib/exit/exit.h"
#include "lib/platform/console.h"
#include "lib/platform/file.h"
#include "lib/platform/process.h"
#include "lib/startup/startup.h"
#include "lib/text/text.h"

int main() {
  // The program's own path, as the start-up stores it; the rest of the start-up plays no part
  // in the command line.
  SetProgramFile(platform::ProgramPath());
  CommandLinePtr command_line = CommandLine::Init();
  if (!command_line) Halt(1);
  platform::ConsoleWriteLine(Join("Params: ", *command_line->OptionText()).view());
  platform::ConsoleWriteLine(Join("ParamCounter: ", DecimalText(command_line->WordCount())).view());
  platform::ConsoleWriteLine(Join("ParamStrCounter: ", DecimalText(command_line->StringCount())).view());
  for (const std::string& file : command_line->FileArguments()) platform::ConsoleWriteLine("File: [" + file + "]");
  command_line->Done();
  Halt(0);
}
