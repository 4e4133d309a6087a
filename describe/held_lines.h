// The console lines of an unattended run of describe, held until the fate of each file's
// description is known.
//
// An unattended run stores its descriptions in groups (DescriptionBatch), so whether a file's
// "-ok" is due is known only once the rewrite of its group is in place, at most a second after the
// file was handled. Held lines go to the console in the order of the files: a line that waits
// for nothing still waits behind the ones before it.
#ifndef DESCRIBE_HELD_LINES_H_
#define DESCRIBE_HELD_LINES_H_

#include <deque>
#include <string>
#include <vector>

#include "lib/descript/descript.h"

// What the console shows of one file once its description's fate is known: the text held for it
// (in an unattended run, the name column and any note), then the description and "-ok" when it
// was stored, and the line end; a failure is told on the standard error after the line.
struct FileLine {
  std::string name;
  std::string held;
  std::string description;
  TextEncoding written_in = TextEncoding::kUtf8;  // the description's: UTF-8 or the code page's
  bool attempted = false;  // a description was to be stored
  bool decided = true;     // `outcome` is known
  DescriptionBatch::Outcome outcome;
};

class HeldLines {
 public:
  void Hold(FileLine line);
  // Gives the undecided lines, in order, the outcomes of their descriptions (one each, in the
  // order of the lines), then takes out every line up to the first one that is still undecided:
  // those are due on the console, in the order returned.
  std::vector<FileLine> Decide(const std::vector<DescriptionBatch::Outcome>& outcomes);

 private:
  std::deque<FileLine> lines_;
};

#endif  // DESCRIBE_HELD_LINES_H_
