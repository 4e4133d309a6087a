// Text files read line by line. Implemented in line_reader.cpp.
#ifndef LIB_TEXT_LINE_READER_H_
#define LIB_TEXT_LINE_READER_H_

#include <cstddef>
#include <string>

#include "lib/platform/file.h"

// Reads a text file line by line through a buffer of a given size. A line ends at LF; a CR right
// before the LF is dropped, so CR LF and LF files read alike. The last line needs no line end.
class LineReader {
 public:
  enum class Result { kLine, kEnd, kError };

  LineReader(platform::File& file, std::size_t buffer_size);

  // The next line: its first `capacity` bytes go to out, the rest of the line is skipped; *length
  // is the number stored. kError leaves the errno in *error.
  Result ReadLine(char* out, std::size_t capacity, std::size_t* length, int* error);

 private:
  bool Fill(int* error);
  platform::File& file_;
  std::string buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
};

#endif  // LIB_TEXT_LINE_READER_H_
