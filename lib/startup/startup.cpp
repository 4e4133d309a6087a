// Start-up: where the program lies, a fresh console line, and the oldest system it runs on.
#include "lib/startup/startup.h"

#include <utility>

#include "lib/platform/console.h"
#include "lib/platform/paths.h"
#include "lib/platform/process.h"

namespace {

// Written once at start-up, before any thread, and only read after.
std::string& StoredProgramFile() {
  static std::string path;
  return path;
}

}  // namespace

const std::string& ProgramFile() { return StoredProgramFile(); }

void SetProgramFile(std::string path) { StoredProgramFile() = std::move(path); }

std::string ProgramName() {
  const std::string& path = ProgramFile();
  return path.substr(path.rfind('/') + 1);
}

bool StartUp() {
  SetProgramFile(platform::FullPath(platform::ProgramPath()));
  // Only a terminal can report a cursor left in mid-line by an earlier program; redirected
  // output counts as column 1 and gets no line end of ours at its start.
  int column = 1, row = 1;
  if (platform::ConsoleCursorPosition(&column, &row) && column > 1) {
    platform::ConsoleWrite(platform::kConsoleLineEnd);
  }
  return SystemVersionAccepted();
}

bool SystemVersionAccepted() {
  int major = 0, minor = 0;
  // A system whose version cannot be read as major.minor is not refused.
  if (!platform::OsVersion(&major, &minor)) return true;
  return VersionAccepted(major * 100 + minor);
}

bool VersionAccepted(int v) {
  if (v >= 400) return true;
  // The bell is the alert sound: a terminal gets it, redirected output holds the text only.
  platform::ConsoleWrite("This program requires MS-DOS 5.00/NDOS 7.00/FreeDOS/WinNT 4.0/Win95 or above!");
  platform::ConsoleAlert();
  platform::ConsoleWriteLine("");
  platform::ConsoleWriteLine("Found DOS/Win Emulation version = " + std::to_string(v));
  return false;
}
