// Text files read line by line.
#include "lib/text/line_reader.h"

#include <algorithm>
#include <cstring>

LineReader::LineReader(platform::File& file, std::size_t buffer_size)
    : file_(file), buffer_(buffer_size < 2 ? 2 : buffer_size, '\0') {}

bool LineReader::Fill(int* error) {
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (eof_ || end_ == buffer_.size()) return true;
  long got = file_.Read(buffer_.data() + end_, buffer_.size() - end_, error);
  if (got < 0) return false;
  if (got == 0) eof_ = true;
  end_ += static_cast<std::size_t>(got);
  return true;
}

LineReader::Result LineReader::ReadLine(char* out, std::size_t capacity, std::size_t* length, int* error) {
  std::size_t stored = 0;
  std::size_t total = 0;  // the whole line's length, also beyond capacity
  char last = '\0';
  for (;;) {
    if (start_ == end_) {
      if (!Fill(error)) return Result::kError;
      if (start_ == end_) {
        if (total == 0) return Result::kEnd;
        break;  // the last line needs no line end
      }
    }
    const char* begin = buffer_.data() + start_;
    const char* lf = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
    std::size_t chunk = lf ? static_cast<std::size_t>(lf - begin) : end_ - start_;
    std::size_t take = std::min(chunk, capacity - std::min(capacity, stored));
    std::memcpy(out + stored, begin, take);
    stored += take;
    if (chunk > 0) last = begin[chunk - 1];
    total += chunk;
    if (lf) {
      start_ += chunk + 1;
      break;
    }
    start_ = end_;
  }
  // A CR before the line end belongs to the line end; it was stored only when the whole line fit.
  *length = stored;
  if (last == '\r' && total == stored) --*length;
  return Result::kLine;
}
