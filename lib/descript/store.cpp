// One description read or set in a folder's descript.ion.
#include "lib/descript/store.h"

#include <cerrno>

#include "lib/descript/batch.h"
#include "lib/descript/file_access.h"
#include "lib/descript/format_parts.h"

using namespace descript_detail;

std::string StoreFailure::Text() const {
  if (error == EFBIG && doing == "read") return TooBig(file);
  std::string text = "cannot ";
  text += doing;
  text += ' ';
  text += file;
  text += ": ";
  text += platform::ErrorText(error);
  return text;
}

// A line names a file by its exact name first: on a file system that tells case apart a.txt and
// A.TXT are two files with two entries. A line whose name differs from the file's only by case
// still names it when the folder holds no file of the line's own name: an entry an old system
// wrote in other letters keeps its file.
std::string GetDescription(const platform::Folder& folder, const std::string& file, StoreFailure* failure,
                           TextEncoding* encoding) {
  StoreFailure read_failure;
  std::string content;
  platform::Folder opened;
  const int error = ReadDescriptionsOf(folder, file, &content, &read_failure, &opened);
  if (error == EFBIG) read_failure = Failure("read", kFileName, error, kRunErrorDescriptRead);
  if (failure != nullptr) *failure = read_failure;
  if (encoding != nullptr) *encoding = EncodingOf(content);
  std::string found;
  if (error != 0 || !NamesAFile(AddressOf(file).name)) return found;
  // A name given in other letters than the folder's file has means that file, as everywhere a
  // name is opened.
  const std::string name = opened.Resolve(AddressOf(file).name);
  bool by_case = false;
  // Many lines of one other spelling ask the folder once.
  std::string_view asked;
  bool asked_exists = false;
  ForEachEntry(content, [&](std::string_view line_name, std::string_view description, std::string_view further) {
    if (line_name == name) {
      found = ShownDescription(description, further);
      return false;
    }
    if (by_case || CompareFolded(line_name, name) != 0) return true;
    if (asked.data() == nullptr || asked != line_name) {
      asked = line_name;
      asked_exists = opened.ExistsExactly(line_name);
    }
    if (!asked_exists) {
      found = ShownDescription(description, further);
      by_case = true;
    }
    return true;
  });
  return found;
}

bool SetDescription(const platform::Folder& folder, const std::string& file, std::string_view description,
                    std::string* reason, StoreFailure* failure, const WrittenIn& written_in) {
  DescriptionBatch batch(folder);
  StoreFailure met = batch.Set(file, description, written_in);
  if (!met.Failed()) met = batch.Finish();
  if (failure != nullptr) *failure = met;
  if (met.Failed()) {
    if (reason != nullptr) *reason = met.Text();
    return false;
  }
  DescriptionBatch::Outcome outcome = batch.TakeOutcomes().front();
  if (reason != nullptr) *reason = outcome.reason;
  return outcome.stored;
}
