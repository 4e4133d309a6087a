// What both programs tell about the command line beyond the questions they ask: the option words
// that no question covers, the longer words a question takes for a shorter option, file
// arguments beyond those taken, and the requests --version and --help, which are answered before
// anything else is looked at.
#ifndef LIB_COMMAND_LINE_KNOWN_OPTIONS_H_
#define LIB_COMMAND_LINE_KNOWN_OPTIONS_H_

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/command_line/command_line.h"

// The request for information that the process's arguments make: the first of "--version" and
// "--help" (in any letter case) before a lone "--". The environment variable never makes one.
enum class InfoRequest { kNone, kVersion, kHelp };
InfoRequest InfoRequestOf(const std::vector<std::string>& arguments);

// For file arguments without a limit of number.
constexpr std::size_t kAnyFiles = std::numeric_limits<std::size_t>::max();

// What the option words of the command line (environment words included, in their order, as
// typed) were taken for, and which file arguments are left over, as lines for standard error:
// - "PROGRAM: unknown option WORD (ignored)" for a word that no question of `known` covers;
// - "PROGRAM: WORD taken as -OPTION" for a word that is covered but says more than the option:
//   -Treehouse is taken as -Tree, since the question finds -Tree in it. The forms the questions
//   are meant to answer are not told: the option itself in any letter case, with "-" or "+"
//   after it, with "=" or ":" and a value, and with a second "-" in front (--tree);
// - then "PROGRAM: unexpected argument NAME (ignored)" for each file argument after the first
//   `files_taken`.
// `known` holds what the program asks IsOption about, without the marker and spelled as the
// usage text shows it ("Dir", "?", "-help"); a word is covered when one of them, marker put in
// front, is a piece of it ignoring case, which is exactly when that question answers true for
// it. An entry that starts with "=" is an option asked about as a whole word (SaysWholeWord): only
// that word, in any letter case, is covered by it. Empty after Done.
std::vector<std::string> OptionWordLines(const CommandLine& command_line, std::string_view program,
                                         std::span<const std::string_view> known, std::size_t files_taken);
// True when the command line holds the option word "-" + `what` itself, in any letter case: for a
// short option that is a piece of others (-n in -NoMD5), which IsOption would find in them.
bool SaysWholeWord(const CommandLine& command_line, std::string_view what);

// Writes OptionWordLines to standard error, one line each; the run goes on.
void TellOptionWords(const CommandLine& command_line, std::string_view program, std::span<const std::string_view> known,
                     std::size_t files_taken);

#endif  // LIB_COMMAND_LINE_KNOWN_OPTIONS_H_
