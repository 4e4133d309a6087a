// The content of a descript.ion, without the file: how its lines read, and what a change makes
// of it. The whole format is told in descript.h.
#ifndef LIB_DESCRIPT_FORMAT_H_
#define LIB_DESCRIPT_FORMAT_H_

#include <string>
#include <string_view>
#include <vector>

// One entry: a line that has a name, and the further lines of its description that follow it,
// each beginning with a blank (as another file manager writes them). What follows a Ctrl-D and an
// ID byte is another program's data: kept by every rewrite, never shown, so never part of these
// texts; only the ID 0xC2, the end of that manager's multi-line form ("\n" between its lines),
// stays with its text.
struct DescriptionEntry {
  std::string name;                        // as the line has it, a folder part included
  std::string description;                 // without its leading blanks and characters 255
  std::vector<std::string> further_lines;  // each without its leading blanks
};

// The entries of a whole descript.ion content, in file order. Lines without a name are skipped.
std::vector<DescriptionEntry> ReadDescriptionEntries(std::string_view content);

// A description to set: `name` has no folder part and is NameStorable; `description` holds no
// CR or LF, and an empty one removes the entry.
struct DescriptionChange {
  std::string name;
  std::string description;
};

// The content that setting `changes` (the last one of a name wins) makes of `content`: every line
// whose name matches a change's (a change of its exact name before one of another letter case;
// with no folder to ask, a line of other case matches; folder part not removed) gets that
// change's description and keeps its name's spelling, or goes for an empty description, further
// lines with it; a description the entry already shows leaves it whole. A name no line matches is
// added at the end in the spelling given, in the order of the changes. Every
// other line keeps its name and its whole description: it is written in the quoted form, or
// copied unchanged when the quoted form cannot hold its name with the same meaning. Lines without
// a name go. A byte-order mark at the start stays. When `content` has no line at all, an empty
// description is added as an entry too. The empty text when no entry is left.
std::string ChangeDescriptions(std::string_view content, const std::vector<DescriptionChange>& changes);

// Kept for the behaviour, which names it; neither program calls it.
// The name part of one line of descript.ion; empty when the line has none.
std::string ParseName(std::string_view line);

// Kept for the behaviour, which names it; neither program calls it.
// The description part of one line, not yet trimmed.
std::string ParseDescription(std::string_view line);

// True when `name` (without folder part) can be written as an entry that reads back as itself:
// it is not empty and holds no CR, no LF and no double quote followed by a blank.
bool NameStorable(std::string_view name);

#endif  // LIB_DESCRIPT_FORMAT_H_
