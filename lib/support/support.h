// Support routines shared by both programs: start-up, the way out, file and path helpers, date
// and time texts, the console headline and the alert sound.
#ifndef LIB_SUPPORT_SUPPORT_H_
#define LIB_SUPPORT_SUPPORT_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "lib/platform/folder.h"
#include "lib/platform/process.h"
#include "lib/text/text.h"

// The full path of the running program's own file; stored by SupportStartup, only read after.
extern Str255 szParam0;

// Stores szParam0, starts the program's output on a fresh console line and checks the operating
// system's version. False when it is refused (older than 4.0, its two lines written): the
// program is to end with exit code 1.
[[nodiscard]] bool SupportStartup();
// True when the operating system is version 4.0 or later (major * 100 + minor >= 400), or its
// version cannot be read; otherwise the refusal lines are written and false is returned.
[[nodiscard]] bool CheckValidDosVersion();
// The version check on a given version number v = major * 100 + minor: true when it passes;
// otherwise the two refusal lines are written to the console and false is returned.
bool VersionAccepted(int v);

// Writes out the console and ends the process with that exit code.
[[noreturn]] void Halt(int code);

// The run-time error stop for an input/output failure the code does not test: the console shows
// "Runtime error <errno> at $<location as 8 hex digits>" and the process ends with the errno as
// its exit code. `location` names the failing operation (see the kRunError* codes of each module).
[[noreturn]] void RunError(int error, std::uint32_t location);

// True when a directory entry of exactly that name is present (file or folder, any attributes),
// only looked up; always false when the name holds "?" or "*".
bool Exists(const Str255& name);
// The same for `name` of an open folder (a name that may have a folder part, relative to it).
bool Exists(const platform::Folder& folder, std::string_view name);

// Today's date "09.01.2006" and the current time "09:05:06" (seconds in steps of two).
Str255 Datum();
Str255 Time();
Str255 Datum(const platform::LocalTime& t);
Str255 Time(const platform::LocalTime& t);

// A packed date and time as day.month.year (09.01.2006) and hour:minute:second (09:05:06).
Str255 Wandle_Datum(PackedDateTime t);
Str255 Wandle_Time(PackedDateTime t);

std::int32_t Minimum(std::int32_t a, std::int32_t b);
std::int32_t Maximum(std::int32_t a, std::int32_t b);

// "----=[ " text " ]=-" and "-" up to 78 characters; a longer result is not cut.
Str255 GuruHeadline(const Str255& text);

// Path splitting. "/" is the only separator ("\" and ":" are ordinary characters of a name); the
// folder part runs up to and including the last "/"; the extension is the part from the last "."
// after the folder part.
Str255 FileSplit(const Str255& path);      // name without folder and extension
Str255 ExtSplit(const Str255& path);       // extension, dot included, or empty
Str255 FileNameSplit(const Str255& path);  // name and extension
Str255 DirSplit(const Str255& path);       // folder part of the full path, with its trailing "/"

// The alert sound (the frequency has no effect here), then a pause of `milliseconds`.
void PlaySound(unsigned frequency, unsigned milliseconds);

// Clears the attributes of the file `name` of `folder` and deletes it; every failure is ignored.
void Unlink(const platform::Folder& folder, std::string_view name);

// Looks for a file on the program's folder and PATH, then on $XDG_CONFIG_HOME (or
// $HOME/.config), /etc, and the values of windir and NWDOSCFG. Found: true and *path the full
// path of the hit. Not found: false and *path the name unchanged.
// Paths of any length.
bool ExistOnPath(std::string_view name, std::string* path);
// The two ":"-separated folder lists ExistOnPath searches, in its order.
std::array<std::string, 2> SearchLists();
// One search of `name` on a ":"-separated folder list: the name itself when a file of that name
// exists, else the first folder of the list holding it, as the joined text; empty when none.
std::string SearchList(std::string_view name, std::string_view list);

// A text fitted to a width for the progress line: unchanged when it fits or the width is at most
// 7; otherwise its first three characters, ".." and a tail (see the rule in support.cpp).
Str255 PathFit(const Str255& text, std::uint8_t width);

#endif  // LIB_SUPPORT_SUPPORT_H_
