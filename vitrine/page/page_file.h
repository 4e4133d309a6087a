// The page file of a listing run.
//
// A page replaces the old one only when it is complete: it is written to a hidden temporary file
// beside it and renamed into place by Close, so visitors of a live site never see a half-written
// page, and a run that fails leaves the old page as it was. A page without a name goes to the
// standard output, which then holds the page alone: the run's console lines go to standard error.
#ifndef VITRINE_PAGE_FILE_H_
#define VITRINE_PAGE_FILE_H_

#include <string>
#include <string_view>

#include "lib/platform/folder.h"
#include "lib/platform/replace.h"

class PageFile {
 public:
  // Starts the page `name` of `folder` (a name, or a path relative to it; its last component
  // taken byte for byte), or the page on standard output for the empty name. 0 or the errno: the folder is missing or not writable, or `name` is
  // a folder (EISDIR).
  int Create(const platform::Folder& folder, const std::string& name);

  void Write(std::string_view text);
  void WriteLine(std::string_view text);  // text and CR LF

  // Puts the complete page in place, keeping an old page's permissions; an old page with the same
  // bytes stays untouched, its time too. 0 or the errno of the
  // first failure while writing or replacing; the old page then stays as it was.
  int Close();

  // True for the page on standard output.
  bool ToStandardOutput() const { return to_standard_output_; }

  // Drops the unfinished page; an old page stays as it was.
  void Abandon();

 private:
  void Drain();

  bool to_standard_output_ = false;
  platform::ReplacementFile file_;
  std::string buffer_;
  int error_ = 0;
};

// Writes `text` as the file `name` of `folder` as a page is written: in place only when complete,
// an old file of the same bytes left untouched; 0 or the errno. For the other files a run writes
// whole at once (a feed, a search index).
int WriteLikePage(const platform::Folder& folder, const std::string& name, std::string_view text);

#endif  // VITRINE_PAGE_FILE_H_
