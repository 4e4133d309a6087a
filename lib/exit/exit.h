// How a program ends: Halt, and the run-time error stop for a failure it did not expect.
#ifndef LIB_EXIT_EXIT_H_
#define LIB_EXIT_EXIT_H_

#include <cstdint>

// Writes out the console and ends the process with that exit code. Only a program's main calls
// it: nothing below main ends the process.
[[noreturn]] void Halt(int code);

// The run-time error stop for an input/output failure the code does not test: the console shows
// "Runtime error <errno> at $<location as 8 hex digits>" and the process ends with the errno as
// its exit code. `location` names the failing operation (see the kRunError* codes of each module).
[[noreturn]] void RunError(int error, std::uint32_t location);

#endif  // LIB_EXIT_EXIT_H_
