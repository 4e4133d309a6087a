#include "describe/usage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lib/command_line/option_docs_testing.h"
#include "lib/platform/console.h"

namespace {

using option_docs::Lower;
using option_docs::Names;
using option_docs::Word;

// "--" asks nothing: it ends the options.
bool Known(const std::string& word) {
  if (word == "--") return true;
  for (std::string_view what : KnownOptions()) {
    if (Lower(Word(what)) == Lower(word)) return true;
  }
  return false;
}

// Every option describe asks about is in --help, in the manual page's OPTIONS and in the
// README's describe section; and every option --help and the manual page list is one describe
// asks about.
TEST(DescribeUsage, TheDocumentsNameTheOptionsOfTheTable) {
  std::string usage, errors;
  {
    platform::ConsoleCapture capture(&usage, &errors);
    AnswerInfoRequest({"--help"});
  }
  const std::string man = option_docs::ManText(option_docs::SourceFile("man/describe.1"));
  const std::string readme = option_docs::Section(option_docs::SourceFile("README.md"), "## describe: usage", "## ");
  ASSERT_FALSE(man.empty());
  ASSERT_FALSE(readme.empty());
  const std::set<std::string> usage_lines = option_docs::UsageOptions(usage);
  const std::set<std::string> man_tags = option_docs::ManOptionTags(man);
  for (std::string_view what : KnownOptions()) {
    const std::string word = Word(what);
    bool in_usage = false;
    for (const std::string& line : usage_lines) in_usage = in_usage || Lower(line) == Lower(word);
    EXPECT_TRUE(in_usage) << word << " is not in --help";
    bool in_man = false;
    for (const std::string& tag : man_tags) in_man = in_man || Lower(tag) == Lower(word);
    EXPECT_TRUE(in_man) << word << " is not in describe.1's OPTIONS";
    EXPECT_TRUE(Names(readme, "`" + word) || Names(readme, " " + word)) << word << " is not in the README";
  }
  for (const auto& [where, words] : {std::pair{"--help", usage_lines}, std::pair{"describe.1", man_tags}}) {
    for (const std::string& word : words) {
      EXPECT_TRUE(Known(word)) << where << " names " << word << ", which describe does not know";
    }
  }
}

}  // namespace
