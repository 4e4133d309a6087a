#include "lib/kommando/known_options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kKnown[] = {"?", "Dir", "md5", "Threads", "-help"};

struct LinesCase {
  std::string environment;
  std::vector<std::string> parameters;
  bool takes_files;
  std::vector<std::string> lines;
};

TEST(UnknownOptionLines, TellsWhatNoQuestionCovers) {
  const LinesCase cases[] = {
      {"", {}, true, {}},
      // Letter case, "/" for "-", the -/+ forms and values: every question answers these.
      {"", {"-DIR", "/md5", "-md5-", "-Md5+", "-Threads=4", "-threads:2", "--help", "-?"}, true, {}},
      // A piece covers a longer word, since the question's search finds it there too.
      {"", {"-md5sum", "-Directory"}, true, {}},
      {"", {"-frobnicate", "-dir", "-x=1"}, true,
       {"prog: unknown option -frobnicate (ignored)", "prog: unknown option -x=1 (ignored)"}},
      // The word as it was typed, "/" stored as "-"; a marker inside a word starts no question.
      {"", {"/Bogus", "-no-md"}, true,
       {"prog: unknown option -Bogus (ignored)", "prog: unknown option -no-md (ignored)"}},
      // A lone marker asks nothing.
      {"", {"-"}, true, {"prog: unknown option - (ignored)"}},
      // The environment's words come first; its non-option words are dropped by Init already.
      {"-env1 name.txt", {"-cmd"}, true,
       {"prog: unknown option -env1 (ignored)", "prog: unknown option -cmd (ignored)"}},
      // A quoted value with blanks stays one word with its option; the pieces of an unquoted one
      // that are no option words are not told.
      {"-\"a b\" -Dir", {"-log=My File.txt"}, true,
       {"prog: unknown option -\"a b\" (ignored)", "prog: unknown option -log=My (ignored)"}},
      // After "--" every argument is a file, however it starts.
      {"", {"--", "-frobnicate"}, true, {}},
      {"", {"md5sum", "-bogus", "--", "-x"}, false,
       {"prog: unknown option -bogus (ignored)", "prog: unexpected argument md5sum (ignored)",
        "prog: unexpected argument -x (ignored)"}},
  };
  for (const LinesCase& c : cases) {
    PKommandoZeile kommando = TKommandoZeile::Init(Str255(c.environment), c.parameters);
    EXPECT_EQ(UnknownOptionLines(*kommando, "prog", kKnown, c.takes_files), c.lines)
        << c.environment << " / " << (c.parameters.empty() ? "" : c.parameters[0]);
  }
}

TEST(UnknownOptionLines, NothingAfterDone) {
  PKommandoZeile kommando = TKommandoZeile::Init(Str255(), {"-bogus", "file"});
  kommando->Done();
  EXPECT_TRUE(UnknownOptionLines(*kommando, "prog", kKnown, false).empty());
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
