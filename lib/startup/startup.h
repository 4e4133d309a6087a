// Start-up: where the program lies, a fresh console line, and the oldest system it runs on.
#ifndef LIB_STARTUP_STARTUP_H_
#define LIB_STARTUP_STARTUP_H_

#include <string>

// The full path of the running program's own file, as StartUp stored it (a test may set its own);
// empty before.
const std::string& ProgramFile();
void SetProgramFile(std::string path);
// The program file's name without its folder ("vitrine"), for the lines it writes.
std::string ProgramName();

// Stores ProgramFile, starts the program's output on a fresh console line and checks the
// operating system's version. False when it is refused (older than 4.0, its two lines written):
// the program is to end with exit code 1.
[[nodiscard]] bool StartUp();
// True when the operating system is version 4.0 or later (major * 100 + minor >= 400), or its
// version cannot be read; otherwise the refusal lines are written and false is returned.
[[nodiscard]] bool SystemVersionAccepted();
// The version check on a given version number v = major * 100 + minor: true when it passes;
// otherwise the two refusal lines are written to the console and false is returned.
bool VersionAccepted(int v);

#endif  // LIB_STARTUP_STARTUP_H_
