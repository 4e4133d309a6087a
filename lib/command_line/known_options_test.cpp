#include "lib/command_line/known_options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

// clang-format off: the cases below are tables laid out by hand, a case a line.

namespace {

constexpr std::string_view kKnown[] = {"?", "Dir", "md5", "Threads", "-help"};

struct LinesCase {
  std::string environment;
  std::vector<std::string> parameters;
  std::size_t files_taken;
  std::vector<std::string> lines;
};

TEST(OptionWordLines, TellsWhatNoQuestionCovers) {
  const LinesCase cases[] = {
      {"", {}, kAnyFiles, {}},
      // Letter case, "/" for "-", the -/+ forms, values and the long form: what the questions
      // are meant for.
      {"",
       {"-DIR", "/md5", "-md5-", "-Md5+", "-Threads=4", "-threads:2", "--help", "-?", "--dir", "--MD5-"},
       kAnyFiles,
       {}},
      // A piece covers a longer word, since the question's search finds it there too: told, and
      // taken all the same.
      {"",
       {"-md5sum", "-Directory", "/dirX", "--md5x", "-Threads5", "--helpme"},
       kAnyFiles,
       {"prog: -md5sum taken as -md5", "prog: -Directory taken as -Dir", "prog: -dirX taken as -Dir",
        "prog: --md5x taken as -md5", "prog: -Threads5 taken as -Threads", "prog: --helpme taken as --help"}},
      // A word that holds two options is taken as both.
      {"", {"-Dirx-md5x"}, kAnyFiles, {"prog: -Dirx-md5x taken as -Dir and -md5"}},
      {"",
       {"-frobnicate", "-dir", "-x=1"},
       kAnyFiles,
       {"prog: unknown option -frobnicate (ignored)", "prog: unknown option -x=1 (ignored)"}},
      // The word as it was typed, "/" stored as "-"; a marker inside a word starts no question.
      {"",
       {"/Bogus", "-no-md"},
       kAnyFiles,
       {"prog: unknown option -Bogus (ignored)", "prog: unknown option -no-md (ignored)"}},
      // A lone marker asks nothing.
      {"", {"-"}, kAnyFiles, {"prog: unknown option - (ignored)"}},
      // The environment's words come first; its non-option words are dropped by Init already.
      {"-env1 name.txt",
       {"-cmd"},
       kAnyFiles,
       {"prog: unknown option -env1 (ignored)", "prog: unknown option -cmd (ignored)"}},
      // A quoted value with blanks stays one word with its option; the pieces of an unquoted one
      // that are no option words are not told.
      {"-\"a b\" -Dir",
       {"-log=My File.txt"},
       kAnyFiles,
       {"prog: unknown option -\"a b\" (ignored)", "prog: unknown option -log=My (ignored)"}},
      // After "--" every argument is a file, however it starts.
      {"", {"--", "-frobnicate"}, kAnyFiles, {}},
      {"",
       {"md5sum", "-bogus", "--", "-x"},
       0,
       {"prog: unknown option -bogus (ignored)", "prog: unexpected argument md5sum (ignored)",
        "prog: unexpected argument -x (ignored)"}},
      // Only the arguments after those taken are left over.
      {"",
       {"site", "more", "-Dir", "last"},
       1,
       {"prog: unexpected argument more (ignored)", "prog: unexpected argument last (ignored)"}},
  };
  for (const LinesCase& c : cases) {
    CommandLinePtr command_line = CommandLine::Init(Str255(c.environment), c.parameters);
    EXPECT_EQ(OptionWordLines(*command_line, "prog", kKnown, c.files_taken), c.lines)
        << c.environment << " / " << (c.parameters.empty() ? "" : c.parameters[0]);
  }
}

TEST(OptionWordLines, NothingAfterDone) {
  CommandLinePtr command_line = CommandLine::Init(Str255(), {"-bogus", "file"});
  command_line->Done();
  EXPECT_TRUE(OptionWordLines(*command_line, "prog", kKnown, 0).empty());
}

TEST(InfoRequestOf, FirstRequestBeforeTheEndOfOptions) {
  const struct {
    std::vector<std::string> arguments;
    InfoRequest request;
  } cases[] = {
      {{}, InfoRequest::kNone},
      {{"-md5", "--VERSION"}, InfoRequest::kVersion},
      {{"--help", "--version"}, InfoRequest::kHelp},
      {{"--version", "--help"}, InfoRequest::kVersion},
      // Only the whole word asks: -version, a piece of another word, or a file after "--" does not.
      {{"-version", "--versions", "x--help"}, InfoRequest::kNone},
      {{"--", "--version"}, InfoRequest::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InfoRequestOf(c.arguments), c.request) << (c.arguments.empty() ? "" : c.arguments[0]);
  }
}

}  // namespace
// clang-format on
