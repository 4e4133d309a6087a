#include "lib/command_line/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

CommandLinePtr Make(const std::string& environment, const std::vector<std::string>& parameters) {
  return CommandLine::Init(Str255(environment), parameters);
}

struct JoinCase {
  std::string environment;
  std::vector<std::string> parameters;
  std::string params;
  int param_counter;
  int param_str_counter;
  std::vector<std::string> files;
};

TEST(CommandLineInit, JoinsConvertsAndCounts) {
  const JoinCase cases[] = {
      {"", {}, "", 0, 0, {}},
      // Every parameter that is no option is a file argument, kept whole: blanks, an empty one.
      {"", {"", "   "}, "", 0, 0, {"", "   "}},
      {"", {"/dir", "-md5sum", "Readme.txt"}, "-dir -md5sum", 2, 0, {"Readme.txt"}},
      {"", {"My File.txt", " -x", "-y "}, "-y", 1, 0, {"My File.txt", " -x"}},
      // An option parameter with a blank inside is two words.
      {"", {"-log=My File.txt"}, "-log=My File.txt", 2, 1, {}},
      // The environment's option words come first; the rest of it is dropped.
      {"  /x  ", {"  y  ", "/z"}, "-x -z", 2, 0, {"  y  "}},
      {"-md5 notes.txt -batch", {"a.zip"}, "-md5 -batch", 2, 0, {"a.zip"}},
      {"-a  -b", {}, "-a -b", 2, 0, {}},
      // Two blanks in a row enclose an empty word: both are counted, neither starts a string.
      {"", {"-a  b"}, "-a  b", 3, 1, {}},
      // A "/" word is an option unless it can be a path: a second "/" or an entry of the root
      // folder (named without regard to case) makes it a file argument.
      {"", {"/md5", "/tmp", "/TMP", "/", "/srv/pub/a b.zip"}, "-md5", 1, 0, {"/tmp", "/TMP", "/", "/srv/pub/a b.zip"}},
      // A lone "--" ends the options; a second one is a file argument.
      {"", {"-md5", "--", "-x.txt", "/md5", "--"}, "-md5", 1, 0, {"-x.txt", "/md5", "--"}},
      {"--", {"-a"}, "-- -a", 2, 0, {}},
      // Markers inside a word stay as they are; a "/" that starts a word becomes "-".
      {"", {"-a/b", "-c /d", "-e -/f"}, "-a/b -c -d -e -/f", 5, 0, {}},
      // Blanks and markers between quotes are neither counted nor converted; the environment's
      // words end at blanks outside quotes.
      {"-t=\"a b\" c", {}, "-t=\"a b\"", 1, 0, {}},
      {"-q=\"x /y\" /z", {}, "-q=\"x /y\" -z", 2, 0, {}},
      {"", {"-s=\"a b\"", "-q"}, "-s=\"a b\" -q", 2, 0, {}},
      // Without a closing quote the rest of the text is not looked at.
      {"", {"-a \"b /c d"}, "-a \"b /c d", 2, 1, {}},
      {"-a=\"b /c d", {"-e"}, "-a=\"b /c d -e", 1, 0, {}},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.environment + " | " + (c.parameters.empty() ? "" : c.parameters[0]));
    CommandLinePtr k = Make(c.environment, c.parameters);
    ASSERT_NE(k->OptionText(), nullptr);
    EXPECT_EQ(k->OptionText()->view(), c.params);
    EXPECT_EQ(k->WordCount(), c.param_counter);
    EXPECT_EQ(k->StringCount(), c.param_str_counter);
    EXPECT_EQ(k->FileArguments(), c.files);
    EXPECT_TRUE(k->Upper());
  }
}

TEST(CommandLineInit, OptionTextIsCutAt255) {
  // Options beyond 255 characters are lost in part or whole; the blank put in front for the
  // count cuts one more character off a text that fills all 255. File arguments are not part of
  // the text and are never cut.
  const std::string long_name(300, 'n');
  CommandLinePtr over = Make("-" + std::string(249, 'e'), {"/abcdefgh", long_name, "-lost"});
  EXPECT_EQ(over->OptionText()->view(), "-" + std::string(249, 'e') + " -ab");
  EXPECT_EQ(over->WordCount(), 2);
  EXPECT_EQ(over->StringCount(), 0);
  EXPECT_EQ(over->FileArguments(), std::vector<std::string>{long_name});

  // Without an environment text, too, the blank put in front costs a full text its last character.
  CommandLinePtr bare = Make("", {"-first", "-" + std::string(300, 'x')});
  EXPECT_EQ(bare->OptionText()->view(), "-first -" + std::string(246, 'x'));
  EXPECT_EQ(bare->WordCount(), 2);

  std::vector<std::string> many;
  for (int i = 0; i < 3000; ++i) many.push_back("file " + std::to_string(i) + ".txt");
  EXPECT_EQ(Make("-md5", many)->FileArguments(), many);
}

struct OptionCase {
  std::string text;
  std::string what;
  bool given;
};

TEST(CommandLineIsOption, SearchesPiecesOfTheUpperCasedText) {
  const OptionCase cases[] = {
      {"-Dir", "Dir", true},
      {"/dir", "Dir", true},
      {"-DIRECTORY", "Dir", true},
      {"-Dir+", "Dir", true},
      {"-x=my-dir.txt", "Dir", true},
      {"-Dir-", "Dir", false},
      {"-a-dir-b", "Dir", false},
      // A file argument is never searched.
      {"my-dir.txt", "Dir", false},
      {"-Dir- -Dir+", "Dir", true},
      {"-Dir+ -Dir-", "Dir", true},
      {"Dir", "Dir", false},
      {"x/dir", "Dir", false},
      {"-help", "h", true},
      {"/HTML", "h", true},
      {"-md5sum", "MD5SUM", true},
      {"", "Dir", false},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.text + " ? " + c.what);
    CommandLinePtr k = Make("", {c.text});
    EXPECT_EQ(k->IsOption(Str255(c.what)), c.given);
    k->SetUpper(false);
    EXPECT_EQ(k->IsOption(Str255(c.what)), c.given);
  }
}

TEST(CommandLineInit, HiddenOptionsTurnedOffOrInFileNamesLetInitReturn) {
  CommandLinePtr k = Make("-crack- password-cracker.zip", {"-hacker-", "x-hacker.txt", "--", "-crack"});
  EXPECT_FALSE(k->IsOption("HACKER"));
  EXPECT_FALSE(k->IsOption("CRACK"));
  EXPECT_EQ(k->OptionText()->view(), "-crack- -hacker-");
  EXPECT_EQ(k->FileArguments(), (std::vector<std::string>{"x-hacker.txt", "-crack"}));
}

TEST(CommandLineDone, ReleasesTheTextAndClearsTheCounts) {
  CommandLinePtr k = Make("", {"-dir", "x"});
  k->Done();
  EXPECT_EQ(k->OptionText(), nullptr);
  EXPECT_EQ(k->WordCount(), 0);
  EXPECT_EQ(k->StringCount(), 0);
  EXPECT_TRUE(k->FileArguments().empty());
  EXPECT_FALSE(k->IsOption("dir"));
  EXPECT_TRUE(k->PartStr(1).empty());
}

struct WordsCase {
  std::string environment;
  std::vector<std::string> parameters;
  bool upper;
  std::vector<std::string> words;    // PartStr(1), PartStr(2), ...
  std::vector<std::string> strings;  // ParamString(1), ParamString(2), ...
};

TEST(CommandLineWords, PartStrAndParamString) {
  const WordsCase cases[] = {
      {"", {}, true, {""}, {""}},
      // The strings of the text are the pieces of option parameters that hold blanks.
      {"", {"/dir", "-md5sum Readme.txt"}, true, {"-DIR", "-MD5SUM", "README.TXT", ""}, {"README.TXT", ""}},
      {"", {"/dir", "-md5sum Readme.txt"}, false, {"-dir", "-md5sum", "Readme.txt", ""}, {"Readme.txt", ""}},
      {"", {"-n My File.txt", "Other.txt"}, false, {"-n", "My", "File.txt", ""}, {"My", "File.txt", ""}},
      // An empty word stops ParamString: b is never reached.
      {"", {"-x a  b"}, false, {"-x", "a", "", "b", ""}, {"a", ""}},
      // PartStr splits inside quotes too, one quote going to each word.
      {"-q=\"a b\" c", {}, false, {"-q=\"a", "b\"", ""}, {"b\"", ""}},
      {"", {"-x one", "/y two"}, false, {"-x", "one", "-y", "two", ""}, {"one", "two", ""}},
  };
  for (const WordsCase& c : cases) {
    SCOPED_TRACE(c.environment + " | " + (c.parameters.empty() ? "" : c.parameters[0]));
    CommandLinePtr k = Make(c.environment, c.parameters);
    k->SetUpper(c.upper);
    EXPECT_TRUE(k->PartStr(0).empty());
    EXPECT_TRUE(k->ParamString(0).empty());
    for (std::size_t i = 0; i < c.words.size(); ++i) {
      EXPECT_EQ(k->PartStr(static_cast<std::uint8_t>(i + 1)).view(), c.words[i]) << "word " << i + 1;
    }
    for (std::size_t i = 0; i < c.strings.size(); ++i) {
      EXPECT_EQ(k->ParamString(static_cast<std::uint8_t>(i + 1)).view(), c.strings[i]) << "string " << i + 1;
    }
    EXPECT_TRUE(k->PartStr(255).empty());
    EXPECT_TRUE(k->ParamString(255).empty());
  }
}

TEST(CommandLineWords, IsItemLooksAtWordStarts) {
  CommandLinePtr k = Make("-q=\"a b\"", {"-dir Readme.txt", "other.txt"});
  EXPECT_TRUE(k->IsItem("read"));
  EXPECT_TRUE(k->IsItem("-DI"));
  EXPECT_TRUE(k->IsItem("-Q=\"A"));
  EXPECT_FALSE(k->IsItem("other"));
  EXPECT_TRUE(k->IsItem("b\""));
  EXPECT_FALSE(k->IsItem("me"));
  EXPECT_FALSE(k->IsItem("dir"));
}

TEST(CommandLineAdd, AddOptionSkipsGivenOptionsAndAddItemAddsEveryTime) {
  CommandLinePtr k = Make("", {"-dir"});
  k->AddOption("DIR");
  EXPECT_EQ(k->OptionText()->view(), "-dir");
  EXPECT_EQ(k->WordCount(), 1);
  k->AddOption("md5");
  EXPECT_EQ(k->OptionText()->view(), "-dir -MD5");
  EXPECT_EQ(k->WordCount(), 2);
  EXPECT_EQ(k->StringCount(), 0);
  EXPECT_TRUE(k->IsOption("md5"));

  k->AddItem("x.txt");
  k->AddItem("x.txt");
  EXPECT_EQ(k->OptionText()->view(), "-dir -MD5 X.TXT X.TXT");
  EXPECT_EQ(k->WordCount(), 4);
  EXPECT_EQ(k->StringCount(), 2);

  // No "/" conversion for an added word: it is no option for IsOption.
  k->SetUpper(false);
  k->AddItem("/Raw");
  EXPECT_EQ(k->OptionText()->view(), "-dir -MD5 X.TXT X.TXT /Raw");
  EXPECT_EQ(k->WordCount(), 5);
  EXPECT_EQ(k->StringCount(), 2);
  EXPECT_FALSE(k->IsOption("raw"));
  k->AddOption("Keep");
  EXPECT_EQ(k->OptionText()->view(), "-dir -MD5 X.TXT X.TXT /Raw -Keep");
  EXPECT_EQ(k->ParamString(2).view(), "X.TXT");
}

TEST(CommandLineAdd, AddingToAnEmptyTextLeavesNoBlankInFront) {
  CommandLinePtr option = Make("", {});
  option->AddOption("a");
  EXPECT_EQ(option->OptionText()->view(), "-A");
  CommandLinePtr item = Make("", {});
  item->AddItem("b");
  EXPECT_EQ(item->OptionText()->view(), "B");
  EXPECT_EQ(item->WordCount(), 1);
  EXPECT_EQ(item->StringCount(), 1);
}

TEST(CommandLineAdd, FullTextAndCountsStayInBounds) {
  CommandLinePtr k = Make("", {"-first"});
  k->AddItem(Str255(std::string(248, 'y')));
  ASSERT_EQ(k->OptionText()->size(), 255u);
  EXPECT_TRUE(k->PartStr(2).empty());
  for (int i = 0; i < 300; ++i) k->AddItem("z");
  EXPECT_EQ(k->OptionText()->size(), 255u);
  EXPECT_EQ(k->WordCount(), 255);
  EXPECT_EQ(k->StringCount(), 255);
  EXPECT_TRUE(k->FileArguments().empty());
}

struct ValueCase {
  std::vector<std::string> parameters;
  std::string search;
  double real;
  std::int32_t value;
};

TEST(CommandLineValues, GetValueRealAndGetValue) {
  const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const ValueCase cases[] = {
      {{"-n=12.9"}, "n", 12.9, 12},
      {{"-n=-7.5"}, "n", -7.5, -7},
      {{"-n=12abc"}, "n", 0, 0},
      {{"-n="}, "n", 0, 0},
      {{"-x=5"}, "n", 0, 0},
      {{}, "n", 0, 0},
      {{"-n:3"}, "n", 3, 3},
      {{"-N=+4"}, "n", 4, 4},
      {{"-n=2.5E2"}, "n", 250, 250},
      {{"-n=1e-1"}, "n", 0.1, 0},
      {{"-n=\t5"}, "n", 5, 5},
      {{"-n=1e"}, "n", 0, 0},
      {{"-n=--1"}, "n", 0, 0},
      {{"-n=1e999"}, "n", 0, 0},
      {{"-n=1e12"}, "n", 1e12, kMax},
      {{"-n=-3e9"}, "n", -3e9, kMin},
      // The whole word counts when it has no "=" or ":".
      {{"-5"}, "5", -5, -5},
      {{"-n=5", "-m=6"}, "m", 6, 6},
      // The first word holding the key is taken, option or not.
      {{"-x catalog", "-log=5"}, "log", 0, 0},
      {{"-log=5 catalog"}, "log", 5, 5},
      // File arguments are no words of the text.
      {{"catalog", "-log=5"}, "log", 5, 5},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE((c.parameters.empty() ? std::string() : c.parameters[0]) + " ? " + c.search);
    CommandLinePtr k = Make("", c.parameters);
    EXPECT_DOUBLE_EQ(k->GetValueReal(Str255(c.search)), c.real);
    EXPECT_EQ(k->GetValue(Str255(c.search)), c.value);
  }
}

struct StringCase {
  std::vector<std::string> parameters;
  std::string search;
  bool upper;
  std::string value;
};

TEST(CommandLineValues, GetString) {
  const StringCase cases[] = {
      {{"-log=c:\\x.txt"}, "log", true, "C:\\X.TXT"},
      {{"-log=c:\\x.txt"}, "log", false, "c:\\x.txt"},
      {{"-log:c:\\x.txt"}, "log", false, "c:\\x.txt"},
      {{"/Log=a"}, "LOG", false, "a"},
      {{"-log="}, "log", false, ""},
      {{"-tx=5"}, "t", false, ""},
      // The key must follow the marker directly.
      {{"-t", "-at=5"}, "t", false, ""},
      {{"x-t=1"}, "t", false, ""},
      {{"-x=1"}, "log", false, ""},
      {{"-log"}, "log", false, ""},
      {{"catalog", "-log=a"}, "log", false, "a"},
      {{"-log=a=b"}, "log", false, "a=b"},
      // "=" is the separator whenever there is one, even after a ":".
      {{"-log:a=b"}, "log", false, "b"},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.parameters[0] + " ? " + c.search);
    CommandLinePtr k = Make("", c.parameters);
    k->SetUpper(c.upper);
    EXPECT_EQ(k->GetString(Str255(c.search)).view(), c.value);
  }
}

struct PathCase {
  std::vector<std::string> parameters;
  bool upper;
  std::string path;
};

TEST(CommandLinePaths, FirstPathAndHasDrives) {
  const PathCase cases[] = {
      {{"-k x d: c:\\tmp"}, true, "D:\\"},
      {{"-k c:\\tmp d:"}, false, "c:\\tmp"},
      {{"-k c:\\tmp"}, true, "C:\\TMP"},
      {{"-k x y"}, true, ""},
      {{"-k 1:x :x c"}, true, ""},
      // Options are not strings, and file arguments are no words of the text.
      {{"-d: e:"}, true, "E:\\"},
      {{"d:"}, true, ""},
      // The folder names expand to full paths, which have no drive form on this platform.
      {{"-k . .."}, true, ""},
      {{}, true, ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.parameters.empty() ? std::string() : c.parameters[0]);
    CommandLinePtr k = Make("", c.parameters);
    k->SetUpper(c.upper);
    EXPECT_EQ(k->FirstPath().view(), c.path);
    EXPECT_EQ(k->HasDrives(), !c.path.empty());
  }
}

}  // namespace
