// The exit codes of describe, all in one place. The README, the manual page and --help give the
// same list.
#ifndef DESCRIBE_EXIT_CODES_H_
#define DESCRIBE_EXIT_CODES_H_

// Every file the masks matched was done, -get wrote the description (empty for none), or --help.
constexpr int kExitDone = 0;
// Nothing was done: no file matched, -get was given no name, or the run could not start. (The run-time error stop on an opened descript.ion ends with the errno.)
constexpr int kExitFailed = 1;
// A description could not be stored: descript.ion could not be put in place, or a file's
// checksum could not be taken; the line before says which and why.
constexpr int kExitNotStored = 2;

#endif  // DESCRIBE_EXIT_CODES_H_
