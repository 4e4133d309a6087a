/*
 * Gives the programs their common small services: ending the process, date and time texts, path
 * splitting and fitting, and the search for a configuration file. The search runs from ExistOnPath
 * through SearchLists, which builds the two folder lists, to SearchList, which tries the name in
 * each folder of one list. It depends on szParam0, which has to be set first because the program's
 * folder is taken from it. The splitting functions share NameStart, so they agree on where the
 * folder part ends.
 */
#include "lib/support/support.h"
#include "lib/platform/console.h"
#include "lib/platform/paths.h"

#include <cerrno>

Str255 szParam0;

namespace {

Str255 TwoDigits(int n) { return ZeroPadded(n, 2); }

bool HasWildcard(std::string_view name) { return name.find_first_of("?*") != std::string_view::npos; }

// Position after the folder part: the folder part runs up to and including the last "/".
std::size_t NameStart(const Str255& path) {
  std::size_t slash = path.FindLast('/');
  return slash == Str255::npos ? 0 : slash + 1;
}

// Only files count as hits, with any attributes; a folder of that name never does.
bool FileThere(std::string_view name) { return !HasWildcard(name) && platform::IsRegularFile(name); }

std::string EnvText(std::string_view name) { return platform::GetEnv(name).value_or(std::string()); }

}  // namespace

void Halt(int code) { platform::Exit(code); }

void RunError(int error, std::uint32_t location) {
  platform::ConsoleWriteLine(Join("Runtime error ", DecimalText(error), " at $", HexText(location, 8)).view());
  Halt(error);
}

bool Exists(const Str255& name) { return !HasWildcard(name.view()) && platform::EntryExists(name.view()); }

bool Exists(const platform::Folder& folder, std::string_view name) { return !HasWildcard(name) && folder.Exists(name); }

Str255 Datum(const platform::LocalTime& t) {
  return Join(TwoDigits(t.day), ".", TwoDigits(t.month), ".", DecimalText(t.year));
}

Str255 Time(const platform::LocalTime& t) {
  // Whole-number division drops an odd second, 7 / 2 * 2 = 6, which matches the two-second steps
  // of the packed times.
  return Join(TwoDigits(t.hour), ":", TwoDigits(t.minute), ":", TwoDigits(t.second / 2 * 2));
}

// Datum() and Time() each read the clock themselves; for a date and time of the same moment, take
// Now() once and pass it to both overloads.
Str255 Datum() { return Datum(platform::Now()); }
Str255 Time() { return Time(platform::Now()); }

Str255 Wandle_Datum(PackedDateTime t) {
  // The day is in bits 16 to 20, the month in bits 21 to 24 and the year, counted from 1980, above
  // them: 26 there gives 2006.
  return Join(TwoDigits((t >> 16) & 0x1F), ".", TwoDigits((t >> 21) & 0x0F), ".", DecimalText(1980 + (t >> 25)));
}

Str255 Wandle_Time(PackedDateTime t) {
  // The hour starts at bit 11 and the minute at bit 5; the low five bits hold half the seconds, so
  // 3 reads as 06.
  return Join(TwoDigits((t >> 11) & 0x1F), ":", TwoDigits((t >> 5) & 0x3F), ":", TwoDigits((t & 0x1F) * 2));
}

std::int32_t Minimum(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
std::int32_t Maximum(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

Str255 GuruHeadline(const Str255& text) {
  Str255 line = Join("----=[ ", text, " ]=-");
  while (line.size() < 78) line += '-';
  return line;
}

Str255 FileNameSplit(const Str255& path) { return path.Sub(NameStart(path)); }

Str255 FileSplit(const Str255& path) {
  Str255 name = FileNameSplit(path);
  // The dot is looked for in the name only, so "dir.d/noext" keeps its whole name. A name whose
  // only dot comes first, such as ".profile", is all extension and gives an empty text here.
  std::size_t dot = name.FindLast('.');
  return dot == Str255::npos ? name : name.Sub(0, dot);
}

Str255 ExtSplit(const Str255& path) {
  Str255 name = FileNameSplit(path);
  std::size_t dot = name.FindLast('.');
  return dot == Str255::npos ? Str255() : name.Sub(dot);
}

Str255 DirSplit(const Str255& path) {
  Str255 full(platform::FullPath(path.view()));
  return full.Sub(0, NameStart(full));
}

void PlaySound(unsigned /*frequency*/, unsigned milliseconds) {
  platform::ConsoleAlert();
  platform::Sleep(milliseconds);
}

void Unlink(const platform::Folder& folder, std::string_view name) {
  folder.SetAttributes(name, 0);
  folder.Remove(name);
}

std::string SearchList(std::string_view name, std::string_view list) {
  if (FileThere(name)) return std::string(name);
  if (HasWildcard(name)) return std::string();
  std::string_view rest = list;
  for (;;) {
    std::size_t colon = rest.find(':');
    std::string piece(rest.substr(0, colon));
    // An empty piece gets no "/", so the candidate is the bare name in the current folder and not
    // a file in the root.
    if (!piece.empty() && !piece.ends_with('/')) piece += '/';
    std::string candidate = piece + std::string(name);
    if (FileThere(candidate)) return candidate;
    // The end is tested only after the piece is tried, so the last folder, or a list without any
    // ":", still gets its turn.
    if (colon == std::string_view::npos) return std::string();
    rest = rest.substr(colon + 1);
  }
}

std::array<std::string, 2> SearchLists() {
  // The program's own folder and PATH first; then the folders where configuration lives on this
  // platform, and the two variables that named such folders on the desktop systems.
  std::string config = EnvText("XDG_CONFIG_HOME");
  if (config.empty()) config = EnvText("HOME") + "/.config";
  // An unset variable leaves an empty piece in the list, which SearchList takes as the current
  // folder.
  return {DirSplit(szParam0).str() + ":" + EnvText("PATH"),
          config + ":/etc:" + EnvText("windir") + ":" + EnvText("NWDOSCFG")};
}

bool ExistOnPath(std::string_view name, std::string* path) {
  const std::array<std::string, 2> lists = SearchLists();
  std::string found = SearchList(name, lists[0]);
  if (found.empty()) found = SearchList(name, lists[1]);
  // The failed tries may have left an error in errno; clearing it keeps a plain miss from looking
  // like an input/output failure.
  errno = 0;
  if (found.empty()) {
    *path = std::string(name);
    return false;
  }
  *path = platform::FullPath(found);
  return true;
}

Str255 PathFit(const Str255& text, std::uint8_t width) {
  std::size_t length = text.size();
  if (length <= width || width <= 7) return text;
  Str255 tail = text.Sub(length - (width - 4u));
  // Cut the tail at a folder boundary near its start, when it is long enough to be worth it.
  std::size_t slash = tail.Find('/');
  // The cut drops at most 15 characters, and a "/" at position 0 does not count, as the tail
  // starts there already.
  if (slash != Str255::npos && slash >= 1 && slash <= 15 && tail.size() >= 32) tail = tail.Sub(slash);
  // The head and ".." take 5 characters, so an uncut tail is one too long: at width 58 it has 54,
  // and 54 + 5 = 59, so the last 53 are taken instead. A tail cut at a "/" has already lost at
  // least one character and fits.
  if (tail.size() + 5 > width) tail = text.Sub(length - (width - 5u));
  return Join(text.Sub(0, 3), "..", tail);
}
