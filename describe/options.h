// What describe's command line asks for, read once at the start of a run.
#ifndef DESCRIBE_OPTIONS_H_
#define DESCRIBE_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "lib/digests/algorithms.h"
#include "lib/command_line/command_line.h"

struct Options {
  bool get = false;    // -get: write one stored description and nothing else
  bool usage = false;  // no parameters at all, -? or --help
  // -md5, -sha256, -sha512, -b2: descriptions start with the file's checksums of these algorithms
  DigestSet checksums;
  bool batch = false;              // -batch: no input line, what the rules give is stored
  bool dir = false;                // -dir: every file gets the folder's name
  bool no_cache = false;           // -NoCache: every checksum is read from its file
  std::int32_t threads = 0;        // -Threads=N as given; 0 when not given
  std::int32_t code_page = 0;      // -CodePage=N as given; 0 when not given
  std::vector<std::string> files;  // the file arguments (masks), whole and in order

  // No input line is shown in these runs, so nobody waits for a description to be stored.
  bool Grouped() const { return batch || dir; }
};

// The options of `command_line`. `no_parameters` is true when the process was given no parameter:
// options from the environment variable alone still ask for the usage.
Options ReadOptions(const CommandLine& command_line, bool no_parameters);

#endif  // DESCRIBE_OPTIONS_H_
