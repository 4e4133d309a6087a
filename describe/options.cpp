/*
 * Fills one Options value by putting a separate question to the parsed command line for each
 * option word. Nothing is judged here: numbers and combinations of options go on to the caller as
 * they were given.
 */
#include "describe/options.h"

Options ReadOptions(const CommandLine& command_line, bool no_parameters) {
  Options options;
  options.get = command_line.IsOption("Get");
  // --help asks for the usage as well, as on every tool of this platform.
  options.usage = no_parameters || command_line.IsOption("?") || command_line.IsOption("-help");
  // With hands back a set, so each result is assigned and builds on the one before: -md5 with -b2
  // ends with both.
  if (command_line.IsOption("md5")) options.checksums = options.checksums.With(DigestAlgorithm::kMD5);
  if (command_line.IsOption("sha256")) options.checksums = options.checksums.With(DigestAlgorithm::kSHA256);
  if (command_line.IsOption("sha512")) options.checksums = options.checksums.With(DigestAlgorithm::kSHA512);
  if (command_line.IsOption("b2")) options.checksums = options.checksums.With(DigestAlgorithm::kBLAKE2b);
  options.batch = command_line.IsOption("Batch");
  options.dir = command_line.IsOption("Dir");
  options.no_cache = command_line.IsOption("NoCache");
  options.threads = command_line.GetValue("Threads");
  options.code_page = command_line.GetValue("CodePage");
  options.files = command_line.FileArguments();
  return options;
}
