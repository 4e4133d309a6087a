// Builds the command line the way both programs do and shows what it holds, or ends as they do
// after the hidden reaction. The reaction's sounds, waits and exit code are watched from outside:
// kommando_probe_check.cmake runs this program and compares its whole output and exit code.
#include <string>

#include "lib/kommando/kommando.h"
#include "lib/platform/console.h"
#include "lib/platform/file.h"
#include "lib/platform/process.h"
#include "lib/support/support.h"
#include "lib/text/text.h"

int main() {
  // The program's own path, as the start-up stores it; the rest of the start-up plays no part
  // in the command line.
  szParam0 = Str255(platform::ProgramPath());
  PKommandoZeile kommando = TKommandoZeile::Init();
  if (!kommando) Halt(1);
  platform::ConsoleWriteLine(Join("Params: ", *kommando->Params).view());
  platform::ConsoleWriteLine(Join("ParamCounter: ", DecimalText(kommando->ParamCounter)).view());
  platform::ConsoleWriteLine(Join("ParamStrCounter: ", DecimalText(kommando->ParamStrCounter)).view());
  for (const std::string& file : kommando->FileArguments) platform::ConsoleWriteLine("File: [" + file + "]");
  kommando->Done();
  Halt(0);
}
