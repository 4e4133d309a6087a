// The command line of both programs: the option words of the program's environment variable
// and of the parameters joined into one bounded text, with the questions the programs ask about
// it, and the file arguments beside it.
//
// A parameter is an option when it starts with "-", or with "/" when it holds no second "/" and
// names no existing entry (so /md5 is an option and /srv/pub/a.zip a path); a lone "--" ends the
// options. Every other parameter is a file argument and is kept whole, as the shell passed it:
// blanks, quotes and any bytes stay, however many there are, and none of them is looked at by a
// question about options.
//
// There is no tokeniser and no table of known options: every question is a search for a piece
// of the upper-cased option text, so any word is accepted and unknown options are silently
// ignored. A word is a piece of that text between single blanks, counted from 1; an option word
// starts with a marker, "-" or "/" (a "/" at a word start is stored as "-"); every other word is a
// string. The stored text keeps the case it was typed in.
#ifndef LIB_COMMAND_LINE_COMMAND_LINE_H_
#define LIB_COMMAND_LINE_COMMAND_LINE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/text/text.h"

class CommandLine;
using CommandLinePtr = std::unique_ptr<CommandLine>;

// The words of an option text, split at the blanks outside double quotes, as Init counts them: a
// quoted value with blanks stays one word with its option. Two blanks in a row give an empty word.
std::vector<Str255> QuotedWords(const Str255& text);

class CommandLine {
 public:
  // Builds the command line from the environment variable named like the program file ProgramFile()
  // (without folder and extension, the name compared without regard to case; StartUp has
  // stored it) and the process's parameters. Null when the options HACKER or CRACK are given:
  // the hidden reaction has been shown, and the program is to end with exit code 1.
  static CommandLinePtr Init();
  // The same from a given environment text and parameter list.
  static CommandLinePtr Init(const Str255& environment_text, const std::vector<std::string>& parameters);

  // Kept for the behaviour, which names it; neither program calls it.
  // Sets Upper.
  void SetUpper(bool upper);
  // True when a marker followed by What occurs anywhere in the text, ignoring case; the form
  // What- turns it off and What+ back on ("+" wins when both are present).
  bool IsOption(const Str255& what) const;
  // Releases the text and clears both counts; no question is asked after it.
  void Done();

  // Kept for the behaviour, which names it; neither program calls it.
  // True when some word begins with What, ignoring case.
  bool IsItem(const Str255& what) const;
  // Kept for the behaviour, which names it; neither program calls it.
  // Appends the option "-" What unless IsOption(What) already holds; WordCount grows by 1.
  void AddOption(const Str255& what);
  // Kept for the behaviour, which names it; neither program calls it.
  // Appends the word What (no test for duplicates, no "/" conversion); WordCount grows by 1,
  // StringCount too when What is not an option.
  void AddItem(const Str255& what);
  // Kept for the behaviour, which names it; neither program calls it.
  // True when FirstPath is not empty.
  bool HasDrives() const;
  // Kept for the behaviour, which names it; neither program calls it.
  // The lowest-numbered string of the drive form (a letter and ":"), a bare drive with "\"
  // appended; empty when there is none.
  Str255 FirstPath() const;
  // The n-th word; empty for 0 and beyond the last word.
  Str255 PartStr(std::uint8_t n) const;
  // Kept for the behaviour, which names it; neither program calls it.
  // The n-th string; empty for 0, beyond the last string, or past an empty word.
  Str255 ParamString(std::uint8_t n) const;
  // The number after the first "=" (else ":") of the first word holding Search; 0 when the
  // option is not given or the rest of that word is not wholly a decimal number.
  double GetValueReal(const Str255& search) const;
  // GetValueReal truncated toward zero (held within the 32-bit range).
  std::int32_t GetValue(const Str255& search) const;
  // Kept for the behaviour, which names it; neither program calls it.
  // The text after the first "=" (else ":") of the option word that begins with Search and "="
  // or ":"; empty when there is none.
  Str255 GetString(const Str255& search) const;

  // The option text; null after Done.
  const Str255* OptionText() const { return options_.get(); }
  // Words counted by Init (one per blank outside quotes, with a blank put in front); AddOption
  // and AddItem add 1 each.
  std::uint8_t WordCount() const { return word_count_; }
  // Those of the counted words that are strings; AddItem may add 1.
  std::uint8_t StringCount() const { return string_count_; }
  // While true, the texts PartStr, ParamString, FirstPath and GetString return, and the texts
  // AddOption and AddItem put in, are upper-cased.
  bool Upper() const { return upper_; }
  // The file arguments, whole and in the order given; cleared by Done.
  const std::vector<std::string>& FileArguments() const { return file_arguments_; }

 private:
  CommandLine() = default;
  // The command-line text; empty after Done.
  Str255 Text() const { return options_ ? *options_ : Str255(); }

  std::unique_ptr<Str255> options_;
  std::uint8_t word_count_ = 0;
  std::uint8_t string_count_ = 0;
  bool upper_ = true;
  std::vector<std::string> file_arguments_;
};

#endif  // LIB_COMMAND_LINE_COMMAND_LINE_H_
