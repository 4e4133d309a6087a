// For the tests that hold a program's documents to its table of options: the usage texts, the
// manual page and the README are read for the option words they name, so that an option the
// program asks about is documented everywhere and a documented one exists. Test code only.
#ifndef LIB_COMMAND_LINE_OPTION_DOCS_TESTING_H_
#define LIB_COMMAND_LINE_OPTION_DOCS_TESTING_H_

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace option_docs {

// A file of the source tree, whole; empty when it cannot be read.
inline std::string SourceFile(std::string_view relative) {
  std::ifstream in(std::string(VT_SOURCE_DIR) + "/" + std::string(relative), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// The option as documents spell it: the marker in front of what the question asks about.
inline std::string Word(std::string_view what) {
  return "-" + std::string(what.starts_with('=') ? what.substr(1) : what);
}

// An option word as a table names it, without a value part ("-Threads=N" is -Threads).
inline std::string Bare(std::string word) {
  if (const std::size_t value = word.find('='); value != std::string::npos) word.resize(value);
  return word;
}

// True when `text` names `word` as a word of its own: not as the start of a longer option
// (-md5 in -md5sum), nor inside another word.
inline bool Names(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '-');
    const std::size_t end = at + word.size();
    const bool ends = end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end]));
    if (starts && ends) return true;
  }
  return false;
}

// The part of `text` from the line `heading` up to the next heading of the same mark ("## " or
// ".SH "); empty when there is no such line.
inline std::string Section(const std::string& text, const std::string& heading, const std::string& mark) {
  const std::size_t start = text.find("\n" + heading + "\n");
  if (start == std::string::npos) return std::string();
  const std::size_t end = text.find("\n" + mark, start + heading.size() + 2);
  return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A manual page's text with its "\-" as the "-" a reader sees.
inline std::string ManText(const std::string& page) {
  std::string text;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\\' && i + 1 < page.size() && page[i + 1] == '-') continue;
    text += page[i];
  }
  return text;
}

// The option words of the tag lines (the line after each .TP) of a manual page's OPTIONS
// section, given as ManText.
inline std::set<std::string> ManOptionTags(const std::string& man_text) {
  std::set<std::string> tags;
  const std::vector<std::string> lines = Lines(Section(man_text, ".SH OPTIONS", ".SH "));
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    std::istringstream words(lines[i + 1]);
    for (std::string word; words >> word;) {
      while (!word.empty() && (word.back() == '"' || word.back() == ',')) word.pop_back();
      if (word.starts_with("-")) tags.insert(Bare(word));
    }
  }
  return tags;
}

// The option words in the first column of a README table's rows ("| `-?`, `-h` | ...").
inline std::set<std::string> ReadmeTableOptions(const std::string& section) {
  std::set<std::string> options;
  for (const std::string& line : Lines(section)) {
    if (!line.starts_with("| `-")) continue;
    const std::string cell = line.substr(2, line.find(" |", 2) - 2);
    for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
      const std::size_t close = cell.find('`', open + 1);
      if (close == std::string::npos) break;
      options.insert(Bare(cell.substr(open + 1, close - open - 1)));
      open = close;
    }
  }
  return options;
}

// The option words of a usage text's option lines ("  -?, -h         the help screen").
inline std::set<std::string> UsageOptions(const std::string& usage) {
  std::set<std::string> options;
  for (const std::string& line : Lines(usage)) {
    if (!line.starts_with("  -")) continue;
    const std::string column = line.substr(2, line.find("  ", 2) - 2);
    std::istringstream words(column);
    for (std::string word; words >> word;) {
      if (word.back() == ',') word.pop_back();
      options.insert(Bare(word));
    }
  }
  return options;
}

}  // namespace option_docs

#endif  // LIB_COMMAND_LINE_OPTION_DOCS_TESTING_H_
