/*
 * Turns the text of an ignore file into exclusion rules and appends them to those the caller
 * already has. The order of the lines is kept throughout, because the last matching rule decides.
 * Trouble with a line costs that line alone, while trouble with reading costs the whole file.
 */
#include "vitrine/run/ignore_file.h"

#include <algorithm>
#include <cerrno>

#include "lib/ini_file/ini_file.h"
#include "lib/platform/file.h"

std::vector<ExclusionRule> IgnoreRulesOf(std::string_view text, const std::string& shown,
                                         std::vector<std::string>* problems) {
  std::vector<ExclusionRule> rules;
  std::size_t number = 0;
  while (!text.empty()) {
    // Counted before blank lines and notes are skipped, so that a problem names the line an editor
    // shows.
    ++number;
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    // The carriage return goes first, or the blanks before it would not be at the end and would
    // stay in the mask.
    if (line.ends_with('\r')) line.remove_suffix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    ExclusionRule rule;
    // The marks come off from the outside in: "!/keep/" sets negated, then folders_only, then
    // here_only, and leaves "keep".
    if (line.front() == '!') {
      rule.negated = true;
      line.remove_prefix(1);
    } else if (line.starts_with("\\#") || line.starts_with("\\!")) {
      line.remove_prefix(1);
    }
    if (line.ends_with('/')) {
      rule.folders_only = true;
      line.remove_suffix(1);
    }
    if (line.starts_with('/')) {
      rule.here_only = true;
      line.remove_prefix(1);
    }
    while (line.starts_with("**/")) line.remove_prefix(3);
    // A lone "/" is empty by now, its slash taken as the folder mark, and is told like a mask with
    // a slash inside.
    if (line.empty() || line.find('/') != std::string_view::npos) {
      problems->push_back(shown + ":" + std::to_string(number) + ": " + std::string(line) +
                          ": a mask with a folder part is not read here, the line is ignored");
      continue;
    }
    rule.mask = std::string(line);
    rules.push_back(std::move(rule));
  }
  return rules;
}

void ReadIgnoreFile(const platform::Folder& folder, const std::string& shown, std::vector<ExclusionRule>* rules,
                    std::vector<std::string>* problems) {
  // By its exact name: a folder without one is not read again to look for other spellings.
  if (!folder.ExistsExactly(kIgnoreFileName) || !folder.IsRegularFile(kIgnoreFileName)) return;
  int error = 0;
  platform::File file = folder.OpenRead(kIgnoreFileName, nullptr, &error);
  std::string text;
  while (file.IsOpen() && error == 0) {
    char chunk[8192];
    const long n = file.Read(chunk, sizeof chunk, &error);
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    // The limit is checked after each chunk, so the text held exceeds it by less than one chunk.
    if (text.size() > kLargestConfigFile) error = EFBIG;
  }
  file.Close();
  // A file read in part gives no rules, even where its first lines were complete.
  if (error != 0) {
    problems->push_back(shown + ": cannot be read (" + LoadErrorText(error) + "), its rules are not used");
    return;
  }
  std::vector<ExclusionRule> read = IgnoreRulesOf(text, shown, problems);
  rules->insert(rules->end(), read.begin(), read.end());
}

std::vector<ExclusionRule> InheritedRules(const std::vector<ExclusionRule>& rules) {
  std::vector<ExclusionRule> inherited;
  std::copy_if(rules.begin(), rules.end(), std::back_inserter(inherited),
               [](const ExclusionRule& rule) { return !rule.here_only; });
  return inherited;
}
