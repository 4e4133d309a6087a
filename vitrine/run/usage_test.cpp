#include "vitrine/run/usage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lib/command_line/option_docs_testing.h"
#include "lib/platform/console.h"

namespace {

using option_docs::Lower;
using option_docs::Names;
using option_docs::Word;

// The option words of KnownOptions, in lower case: the one table the documents are held to.
std::set<std::string> Known() {
  std::set<std::string> known;
  for (std::string_view what : KnownOptions()) known.insert(Lower(Word(what)));
  return known;
}

std::string Written(bool help_screen) {
  std::string out, errors;
  {
    platform::ConsoleCapture capture(&out, &errors);
    if (help_screen) {
      ShowHelp();
    } else {
      AnswerInfoRequest({"--help"});
    }
  }
  return out;
}

// Every option vitrine asks about is in --help, in the help screen (but --version, which has its
// own line in --help), in the manual page's OPTIONS and in the README's option table; and every
// option these name is one vitrine asks about.
TEST(VitrineUsage, TheDocumentsNameTheOptionsOfTheTable) {
  const std::string usage = Written(false);
  const std::string screen = Written(true);
  const std::string man = option_docs::ManText(option_docs::SourceFile("man/vitrine.1"));
  const std::string readme =
      option_docs::Section(option_docs::SourceFile("README.md"), "## vitrine: configuration and options", "## ");
  ASSERT_FALSE(man.empty());
  ASSERT_FALSE(readme.empty());
  const std::set<std::string> man_tags = option_docs::ManOptionTags(man);
  const std::set<std::string> readme_rows = option_docs::ReadmeTableOptions(readme);
  const std::set<std::string> usage_lines = option_docs::UsageOptions(usage);
  const auto lowered = [](const std::set<std::string>& words) {
    std::set<std::string> lower;
    for (const std::string& word : words) lower.insert(Lower(word));
    return lower;
  };
  for (std::string_view what : KnownOptions()) {
    const std::string word = Word(what);
    EXPECT_TRUE(lowered(usage_lines).contains(Lower(word))) << word << " is not in --help";
    if (word != "--version") {
      EXPECT_TRUE(Names(screen, word)) << word << " is not on the help screen";
    }
    EXPECT_TRUE(lowered(man_tags).contains(Lower(word))) << word << " is not in vitrine.1's OPTIONS";
    EXPECT_TRUE(lowered(readme_rows).contains(Lower(word))) << word << " is not in the README's option table";
  }
  for (const auto& [where, words] :
       {std::pair{"--help", usage_lines}, std::pair{"vitrine.1", man_tags}, std::pair{"README", readme_rows}}) {
    for (const std::string& word : words) {
      EXPECT_TRUE(Known().contains(Lower(word))) << where << " names " << word << ", which vitrine does not know";
    }
  }
}

}  // namespace
