#include "vitrine/page/page_file.h"

#include <cerrno>
#include <optional>

namespace {

// The pieces of a page are small; they are gathered into writes of this size.
constexpr std::size_t kPageBufferSize = 65536;

}  // namespace

int PageFile::Create(const platform::Folder& folder, const std::string& name) {
  to_standard_output_ = name.empty();
  if (to_standard_output_) return 0;
  // A page or list that says what it said keeps its time, so a mirror copies only what changed.
  file_.KeepEqualOld();
  // The name means its bytes: an Index.HTML beside index.html is another file, never replaced. A
  // folder of that name is refused now (EISDIR), before anything is written.
  file_.ExactName();
  return file_.Open(folder, name);
}

void PageFile::Write(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= kPageBufferSize) Drain();
}

void PageFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void PageFile::Drain() {
  if (buffer_.empty()) return;
  int error = to_standard_output_ ? platform::File::StandardOutput().Write(buffer_.data(), buffer_.size())
                                  : file_.Write(buffer_);
  if (error_ == 0) error_ = error;
  buffer_.clear();
}

int PageFile::Close() {
  Drain();
  // A page on standard output that could not be written whole (a full disk behind a redirection)
  // is no page either, and the run must not end as if it were.
  if (to_standard_output_) return error_;
  if (error_ != 0) {
    Abandon();
    return error_;
  }
  return file_.Commit();
}

void PageFile::Abandon() {
  buffer_.clear();
  if (!to_standard_output_) file_.Abandon();
}

int WriteLikePage(const platform::Folder& folder, const std::string& name, std::string_view text) {
  PageFile file;
  if (const int error = file.Create(folder, name); error != 0) return error;
  file.Write(text);
  return file.Close();
}
