// Which description a file gets in a run of describe: decided from what is known of the file
// alone, without reading or writing anything.
#ifndef DESCRIBE_DESCRIPTION_RULE_H_
#define DESCRIBE_DESCRIPTION_RULE_H_

#include <string>
#include <string_view>

#include "describe/options.h"

// A file's checksums as read for its description: the digests' text, or why they could not be read.
struct Checksum {
  std::string text;     // the digests in hex, in the order of the algorithms, one blank between them
  std::string failure;  // why there is none; empty when it was read
};

struct Decision {
  enum class Kind {
    kNotStorable,  // descript.ion cannot hold the name: nothing is stored, `text` is the reason
    kNoChecksum,   // the checksum could not be read: nothing is stored, `text` is the reason
    kAsk,          // the input line decides, pre-filled with `text` and the stored description
    kStore,        // `text` is stored; nothing is when it is empty
  };
  Kind kind = Kind::kStore;
  std::string text;
};

// Whether the description of the file `name` starts with its checksum: with -md5, -sha256 or
// -sha512 or -b2, for a file
// whose description is neither the folder's name (-dir) nor a default one, and whose name
// descript.ion can hold. descript.ion itself gets none.
bool ChecksumCounts(std::string_view name, const Options& options);

// The description of the file `name` (without folder part), in order: none for a name
// descript.ion cannot hold; with -dir `folder_name` (the current folder's own name); the default
// one of FILE_ID.DIZ and PROOFER.TXT; none when `checksum` (taken only where ChecksumCounts) has
// failed; in a run that asks (neither -batch nor -dir), the input line, whose pre-fill starts with
// the checksum's text and a blank and goes on with the stored description, which the caller reads
// only then; else the checksum's text and a blank, or nothing, to store as it is.
Decision DescriptionRule(std::string_view name, const Options& options, std::string_view folder_name,
                         const Checksum& checksum);

#endif  // DESCRIBE_DESCRIPTION_RULE_H_
