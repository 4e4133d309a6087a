/*
 * Holds the program's fixed texts and the table of its option words, and writes the text that an
 * early --help or --version, a plain usage request or a bare -get calls for. The table and the
 * texts are separate data, so a change to an option has to be made in each of them.
 */
#include "describe/usage.h"

#include "generated/version.h"
#include "lib/command_line/known_options.h"
#include "lib/platform/console.h"
#include "lib/platform/process.h"
#include "lib/text/text.h"

namespace {

// Words stand without their leading "-", so "-help" is what is left of --help and "?" of -?. The
// usage test looks each one up in --help, the manual page and the README, ignoring case.
constexpr std::string_view kKnownOptions[] = {
    "?", "-help", "-version", "md5", "sha256", "sha512", "b2", "batch", "dir", "get", "Threads", "NoCache", "CodePage",
};

// One element is one output line. The comma after each literal matters: without it, two neighbours
// would join into a single line and still compile.
constexpr std::string_view kHelp[] = {
    "Usage: describe [option]... [--] file|filemask...",
    "       describe -get file",
    "Sets the one-line descriptions that descript.ion keeps for the files of a folder, on an",
    "input line for each matching file or unattended, or writes one stored description.",
    "Standard input that is not a terminal is typed into the input lines, one line for each",
    "matching file:  echo \"Release notes\" | describe notes.txt",
    "(the input line starts after a stored description, so such text is added to its end).",
    "",
    "Options (any letter case, \"/\" for \"-\" where no such entry of the root folder exists; also",
    "from the environment variable DESCRIBE):",
    "  -batch         unattended: only file_id.diz and proofer.txt get their fixed descriptions",
    "  -md5           the file's MD5 checksum (and a blank) in front of the description",
    "  -sha256        the same with its SHA-256 checksum",
    "  -sha512        the same with its SHA-512 checksum",
    "  -b2            the same with its BLAKE2b-512 checksum (as b2sum prints it); several of",
    "                 the four give each, in this order",
    "  -dir           every file gets the current folder's name as its description",
    "  -get           write the stored description of one file alone, without a line end",
    "  -Threads=N     with a checksum, read N files at once (default: one per usable processor)",
    "  -NoCache       with a checksum, read every file, without the digest cache",
    "  -CodePage=N    the code page of a descript.ion that is not UTF-8 (default 1252; also",
    "                 1250, 1251, 866, 437 and the others the C library converts)",
    "  -?             the usage text",
    "  --             every argument after it is a file or mask, never an option",
    "  --help         this text",
    "  --version      the program's name and version",
    "",
    "Exit codes: 0 after -get, or when at least one file matched and every description was",
    "stored; 1 for the usage text (no parameters, -?, -get without a file) or when nothing",
    "matched; 2 when some description could not be stored, or with a checksum a file could not be",
    "read whole; another number is the error number of a failure while reading or writing",
    "descript.ion.",
};

}  // namespace

// The span views a constant array of static storage, so it stays valid for the whole run and its
// length follows the table.
std::span<const std::string_view> KnownOptions() { return kKnownOptions; }

bool AnswerInfoRequest(const std::vector<std::string>& arguments) {
  // True means the request has been answered in full; kNone leaves the switch and gives false with
  // nothing written.
  switch (InfoRequestOf(arguments)) {
    case InfoRequest::kVersion:
      platform::ConsoleWriteLine(Join("describe ", kProjectVersion).view());
      return true;
    case InfoRequest::kHelp:
      for (std::string_view line : kHelp) platform::ConsoleWriteLine(line);
      return true;
    case InfoRequest::kNone:
      break;
  }
  return false;
}

void ShowUsage() {
  platform::ConsoleWriteLine("usage:");
  // The two literals are joined into one line of output.
  platform::ConsoleWriteLine(
      "   SET:    describe [-md5] [-sha256] [-sha512] [-b2] [-batch] [-dir] [-Threads=N] [-NoCache] [--] "
      "file|filemask");
  platform::ConsoleWriteLine("   GET:    describe -get file");
}

// With -get, standard output carries the bare description, so a script that captures it does not
// take this line for one.
void TellGetUsage() { platform::ErrorWriteLine("usage: describe -get file"); }
