// What vitrine tells about itself: the version line, the full usage of --help, the help screen of
// -? and -h, and the option words its questions know.
#ifndef VITRINE_USAGE_H_
#define VITRINE_USAGE_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The option words vitrine asks about, for TellOptionWords; the questions themselves stay
// searches of the option text.
std::span<const std::string_view> KnownOptions();

// Writes "vitrine VERSION" (--version) or the full usage (--help) on standard output when the
// process's arguments ask for one, and returns true; returns false, writing nothing, otherwise.
// Looks at nothing but the arguments: no configuration, no file.
bool AnswerInfoRequest(const std::vector<std::string>& arguments);

// Writes the help screen of -? and -h to the console.
void ShowHelp();

#endif  // VITRINE_USAGE_H_
