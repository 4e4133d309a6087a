// The console lines of an unattended run of describe, held until the fate of each file's
// description is known.
//
// An unattended run stores its descriptions in groups (DescriptionBatch), so whether a file's
// "-ok" is due is known only once the rewrite of its group is in place, which for a big folder
// can be the end of the run. Held lines go to the console in the order of the files: a line that
// waits for nothing still waits behind the ones before it.
#ifndef DESCRIBE_HELD_LINES_H_
#define DESCRIBE_HELD_LINES_H_

#include <cstdint>
#include <deque>
#include <functional>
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
  bool attempted = false;                         // a description was to be stored
  bool decided = true;                            // `outcome` is known
  DescriptionBatch::Outcome outcome;
};

// A big folder's lines may all wait for the last rewrite, so they are held compactly: their texts
// one after the other in blocks of a fixed size, which are let go as the lines in them are taken
// out and never copied to grow, and a reason only where there is one. The held text mostly starts
// with the name and the blanks that fill its column: that part is kept as a count.
class HeldLines {
 public:
  void Hold(const FileLine& line);
  // Gives the undecided lines, in order, the outcomes of their descriptions (one each, in the
  // order of the lines), then takes out every line up to the first one that is still undecided
  // and hands each to `due`, in order: those are due on the console.
  void Decide(const std::vector<DescriptionBatch::Outcome>& outcomes, const std::function<void(const FileLine&)>& due);

 private:
  // The texts of a line: the name, the held text after its name and blanks, the description, one
  // after the other in one block. Lines come out in the order they went in, so a line's text
  // starts where the one before it ended, or at the start of the next block.
  struct Held {
    std::uint32_t name_size;
    std::uint32_t blanks;     // after the name (or at the start, when held_name is false)
    std::uint32_t held_size;  // what follows the blanks
    std::uint32_t description_size;
    TextEncoding written_in;
    bool held_name;  // the held text starts with the name
    bool attempted;
    bool decided;
    bool stored;
    bool has_reason;  // the next of reasons_ is this line's
  };
  std::deque<std::string> blocks_;
  std::size_t read_at_ = 0;  // in blocks_.front(): where the first line's text starts
  std::deque<Held> lines_;
  std::deque<std::string> reasons_;
};

#endif  // DESCRIBE_HELD_LINES_H_
