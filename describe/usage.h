// What describe tells about itself: the banner notice, the version line, the full usage of
// --help, the usage text of -? and of a run without parameters, the usage line of -get without a
// name, and the option words its questions know.
#ifndef DESCRIBE_USAGE_H_
#define DESCRIBE_USAGE_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The first banner line, naming this project; the revision line below it keeps its form.
inline constexpr std::string_view kDescribeNotice =
    "Describe - one-line file descriptions in descript.ion - Copyright (c) the vitrine tools authors, free software";

// The option words describe asks about, for TellOptionWords; the questions themselves stay
// searches of the option text.
std::span<const std::string_view> KnownOptions();

// Writes "describe VERSION" (--version) or the full usage (--help) on standard output when the
// process's arguments ask for one, and returns true; returns false, writing nothing, otherwise.
// Looks at nothing but the arguments: no descript.ion, no file.
bool AnswerInfoRequest(const std::vector<std::string>& arguments);

// Writes the usage text of -? and of a run without parameters to the console.
void ShowUsage();

// Writes the usage line of -get to standard error, for a -get that names no file.
void TellGetUsage();

#endif  // DESCRIBE_USAGE_H_
