// The checksum lists of a listed folder, one per algorithm, each of one line per listed entry
// that has a checksum:
//   md5sums.md5  an empty first line, then the digest, one blank and the name as the folder
//                search spells it, each line ended by CR LF, as this list has always been;
//   SHA256SUMS, SHA512SUMS
//                the form sha256sum and sha512sum write and check: the digest, two blanks and the
//                name, each line ended by LF, nothing before the first.
// A name that the plain line cannot hold (a backslash, LF or CR in it) goes in the escaped form
// those tools read: the line starts with a backslash; the name "-", which the tools would take for
// their standard input, is written "./-". Every list is written like the page, beside the old one,
// and replaces it only at the end of a completed run. A list without a single line is one the
// tools refuse to check: it is never put in place, and an old list of ours goes instead.
// In the tagged form (ChecksumFormat=BSD) every list, md5sums.md5 too, is of lines
// "SHA256 (name) = digest" ended by LF, as "sha256sum --tag" writes them and signify -C reads them,
// with the same escapes after a leading backslash.
#ifndef VITRINE_CHECKSUM_LIST_H_
#define VITRINE_CHECKSUM_LIST_H_

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/descript/descript.h"
#include "lib/digests/algorithms.h"
#include "lib/platform/folder.h"
#include "vitrine/outputs/list_signing.h"
#include "vitrine/page/page_file.h"

// What a list of one algorithm is called, how descript.ion describes it, and the program that
// checks it.
struct ChecksumListKind {
  DigestAlgorithm algorithm;
  std::string_view name;         // "md5sums.md5"
  std::string_view description;  // "MD5 checksums of this folder"
  std::string_view tool;         // "md5sum"
};

// The list of `algorithm`, under the name the run gave it.
const ChecksumListKind& ChecksumListOf(DigestAlgorithm algorithm);

// How the page and the index name the form of the lines of the list of `kind`: "GNU form", the
// lines md5sum -c and sha256sum -c read, or "BSD form", the tagged lines.
std::string_view ListForm(const ChecksumListKind& kind, bool tagged);

// Names the lists as the run's configuration does (ListMD5, ListSHA256, ...: b2sums.txt where a
// release folder publishes that); an empty name is the list's own (md5sums.md5, SHA256SUMS,
// SHA512SUMS, B2SUMS). Every later look-up of a list by its kind or name takes these. Called
// once the run's settings are read, before any thread of the run starts.
void SetChecksumListNames(const std::array<std::string, kDigestAlgorithmCount>& names);

// True for the exact name of any of the lists.
bool IsChecksumList(std::string_view name);

// True for the exact name of the signature that `signing` puts beside any of the lists.
bool IsListSignature(const ListSigning& signing, std::string_view name);

// True for a name that is the signature of one of the lists in any way vitrine signs them
// ("SHA256SUMS.asc", ".gpg", ".sign", ".minisig"): what a check of the folder takes for no file of
// its own.
bool IsAnyListSignature(std::string_view name);

// How a run starts its lists in one folder.
struct ListStart {
  bool force = false;            // -Force: replace a list vitrine did not write
  bool anything_to_list = true;  // the folder has a file that gets a line
  // How each list is signed (the key Sign); none when null or off.
  const ListSigning* signing = nullptr;
  bool tagged = false;        // ChecksumFormat=BSD: every line in the tagged form
  bool in_tree_list = false;  // FolderLists=No: the tree's list names the files, an old list of ours goes
};

// The list of one algorithm.
class ChecksumList {
 public:
  explicit ChecksumList(DigestAlgorithm algorithm) : kind_(ChecksumListOf(algorithm)) {}

  const ChecksumListKind& Kind() const { return kind_; }

  // Starts the new list of `folder` and describes it in descript.ion. Every failure is a
  // bracketed note on the console line of the prologue and none stops the run (a list that could
  // not be started stays closed), except a descript.ion that could not be put in place: that is
  // given back, the list dropped, and the console line left open for the caller's report. The
  // prologue's line names the list after `shown_folder`, the folder's path in a tree run.
  // A list under the name that vitrine did not write is left as it is, the line says so, and the
  // list is not started (unless `how.force`). A folder with nothing to list gets no list: an old
  // one of ours is removed, with its description.
  StoreFailure Start(const platform::Folder& folder, std::string_view shown_folder = {}, const ListStart& how = {});

  // True between a successful Start and End or Abandon: this run writes the list.
  bool IsOpen() const { return file_ != nullptr; }

  // Appends the line of one entry; lost without a message when the list is not open.
  void Add(const Digest& digest, std::string_view name);

  // Puts the complete list in place of the old one; on a failure the old list stays, and the
  // console says so. 0 when the list and its entry in descript.ion are in place; else the errno of
  // the failure, here or at Start (a list that could not be started), or -1 for a descript.ion
  // that refused the entry: the run must not end as if all were in place.
  int End();

  // Drops the unfinished list; the old one stays, and a first list put in place at Start goes.
  void Abandon();

 private:
  // Removes the list put in place at Start, when it is still the one there.
  void RemoveFirst();
  // Removes an old list of ours and its description, for a folder with nothing to list.
  void RemoveOld(const platform::Folder& folder);
  // End for a signed list: the new list is signed before it is put in place, then the signature
  // follows it, one rename after the other; a list whose bytes did not change keeps its signature.
  int EndSigned();
  // The start of what the list holds, kept for its signature.
  void Put(std::string_view text);

  const ChecksumListKind& kind_;
  std::unique_ptr<PageFile> file_;
  std::size_t lines_ = 0;
  platform::Folder folder_;  // the list's folder, held from Start
  // The list of no line put in place at Start so that the page lists it; it is no list to publish.
  std::optional<platform::FileIdentity> first_;
  // Why Start could not put the list or its description in place; 0 when it could.
  int not_in_place_ = 0;
  // The blanks between digest and name on every line of md5sums.md5, chosen with its first line.
  std::string_view separator_;
  ListSigning signing_;       // off unless the run signs its lists
  bool force_ = false;        // -Force: also replace a signature vitrine did not write
  std::string shown_folder_;  // the folder's path in a tree run, for the console
  std::string content_;       // the new list's bytes, while it is signed
  bool tagged_ = false;       // from Start: the tagged form
};

// The line of one entry for a tree's lists: its path from the top, and its digests.
struct GatheredLine {
  std::string path;
  DigestValues digests;
};

// The lists one run writes, in the order of the algorithms.
class ChecksumLists {
 public:
  // Starts the list of every algorithm of `algorithms`, one prologue line each. A descript.ion
  // that could not be put in place is given back at once, every list of the run dropped.
  StoreFailure Start(const platform::Folder& folder, DigestSet algorithms, std::string_view shown_folder = {},
                     const ListStart& how = {});

  // The algorithms whose lists this run writes.
  DigestSet Open() const;

  // Also keeps the line of every entry added, for the lists of a whole tree: the digests of
  // `algorithms` under the entry's name after `prefix`, the folder's path from the top.
  void Gather(DigestSet algorithms, std::string prefix);
  // The lines kept so far, handed over.
  std::vector<GatheredLine> TakeGathered() { return std::move(gathered_); }
  // The algorithms whose digests the entries need: those of the open lists and the gathered.
  DigestSet Wanted() const;

  // The lists this run writes or starts.
  const std::vector<ChecksumList>& Lists() const { return lists_; }

  // Appends the entry's line to each open list, with that list's digest among `digests`.
  void Add(const DigestValues& digests, std::string_view name);

  // Puts every complete list in place (ChecksumList::End); 0, or what End gave for the first
  // failure.
  int End();

  // Drops every unfinished list; the old ones stay.
  void Abandon();

 private:
  std::vector<ChecksumList> lists_;
  DigestSet gather_;
  std::string prefix_;
  std::vector<GatheredLine> gathered_;
};

#endif  // VITRINE_CHECKSUM_LIST_H_
