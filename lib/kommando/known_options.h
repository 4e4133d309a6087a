// What both programs tell about the command line beyond the questions they ask: the option words
// that no question covers, file arguments where none are taken, and the requests --version and
// --help, which are answered before anything else is looked at.
#ifndef LIB_KOMMANDO_KNOWN_OPTIONS_H_
#define LIB_KOMMANDO_KNOWN_OPTIONS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/kommando/kommando.h"

// The request for information that the process's arguments make: the first of "--version" and
// "--help" (in any letter case) before a lone "--". The environment variable never makes one.
enum class InfoRequest { kNone, kVersion, kHelp };
InfoRequest InfoRequestOf(const std::vector<std::string>& arguments);

// One line "PROGRAM: unknown option WORD (ignored)" for each option word of the command line
// (environment words included, in their order, as typed) that no question of `known` covers,
// then, unless `takes_files`, one line "PROGRAM: unexpected argument NAME (ignored)" for each
// file argument. `known` holds what the program asks IsOption about, without the marker ("Dir",
// "?", "-help"); a word is covered when one of them, marker put in front, is a piece of it
// ignoring case, which is exactly when that question answers true for it (so -md5- and
// -Threads=4 are covered by "md5" and "Threads"). Empty after Done.
std::vector<std::string> UnknownOptionLines(const TKommandoZeile& kommando, std::string_view program,
                                            std::span<const std::string_view> known, bool takes_files);
// Writes UnknownOptionLines to standard error, one line each; the run goes on.
void TellUnknownOptions(const TKommandoZeile& kommando, std::string_view program,
                        std::span<const std::string_view> known, bool takes_files);

#endif  // LIB_KOMMANDO_KNOWN_OPTIONS_H_
