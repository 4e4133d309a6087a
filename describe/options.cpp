#include "describe/options.h"

Options ReadOptions(const TKommandoZeile& kommando, bool no_parameters) {
  Options options;
  options.get = kommando.IsOption("Get");
  // --help asks for the usage as well, as on every tool of this platform.
  options.usage = no_parameters || kommando.IsOption("?") || kommando.IsOption("-help");
  options.md5 = kommando.IsOption("md5");
  options.batch = kommando.IsOption("Batch");
  options.dir = kommando.IsOption("Dir");
  options.no_cache = kommando.IsOption("NoCache");
  options.threads = kommando.GetValue("Threads");
  options.code_page = kommando.GetValue("CodePage");
  options.files = kommando.FileArguments;
  return options;
}
