/*
 * Turns the parsed command line into one Options value by asking it a question per option, so the
 * answers can be used without searching the option text again.
 */
#include "describe/options.h"

Options ReadOptions(const TKommandoZeile& kommando, bool no_parameters) {
  Options options;
  options.get = kommando.IsOption("Get");
  // --help asks for the usage as well, as on every tool of this platform.
  options.usage = no_parameters || kommando.IsOption("?") || kommando.IsOption("-help");
  // The result of With is assigned back, so the choices add up: -sha512 -md5 selects both.
  if (kommando.IsOption("md5")) options.checksums = options.checksums.With(DigestAlgorithm::kMD5);
  if (kommando.IsOption("sha256")) options.checksums = options.checksums.With(DigestAlgorithm::kSHA256);
  if (kommando.IsOption("sha512")) options.checksums = options.checksums.With(DigestAlgorithm::kSHA512);
  options.batch = kommando.IsOption("Batch");
  options.dir = kommando.IsOption("Dir");
  options.no_cache = kommando.IsOption("NoCache");
  options.threads = kommando.GetValue("Threads");
  options.code_page = kommando.GetValue("CodePage");
  options.files = kommando.FileArguments;
  return options;
}
