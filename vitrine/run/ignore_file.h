// A folder's ignore file, .vitrineignore: names that are not listed in that folder and, in a tree,
// in every folder below it. The syntax is the part of the gitignore form that names entries of
// one folder:
//   - blank lines, and lines that start with "#", say nothing; "\#" and "\!" start a mask with
//     that character;
//   - a mask holds "*" (any run) and "?" (one character), compared without regard to case; "**"
//     is "*", and a leading "**/" is left out;
//   - a trailing "/" matches folders only; a leading "/" only in the ignore file's own folder;
//   - a leading "!" lists a name again that a rule before it (or the configuration) excluded;
//     the last rule that matches decides;
//   - trailing blanks are dropped.
// A mask with a folder part ("docs/*.tmp") and a set ("[ab]") are not part of it: the first is
// told and ignored, in the second "[" is an ordinary character.
#ifndef VITRINE_IGNORE_FILE_H_
#define VITRINE_IGNORE_FILE_H_

#include <string>
#include <string_view>
#include <vector>

#include "lib/platform/folder.h"
#include "vitrine/run/settings.h"

inline constexpr std::string_view kIgnoreFileName = ".vitrineignore";

// The rules of the ignore file's text `text`, the file shown as `shown`; a line that cannot be
// taken gets a line in *problems ("docs/.vitrineignore:3: ...").
std::vector<ExclusionRule> IgnoreRulesOf(std::string_view text, const std::string& shown,
                                         std::vector<std::string>* problems);

// Adds the rules of the ignore file of `folder`, when it has one, to *rules. A file that cannot be
// read, or is larger than the largest configuration, gets a line in *problems and adds nothing.
void ReadIgnoreFile(const platform::Folder& folder, const std::string& shown, std::vector<ExclusionRule>* rules,
                    std::vector<std::string>* problems);

// The rules a subfolder inherits from its folder's: all but the ones for that folder alone.
std::vector<ExclusionRule> InheritedRules(const std::vector<ExclusionRule>& rules);

#endif  // VITRINE_IGNORE_FILE_H_
