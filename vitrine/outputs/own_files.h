// Whether a file that a run is about to replace is one vitrine wrote.
//
// A folder may hold a hand-written page under the page's name, or an upstream SHA256SUMS beside
// its signature: replacing those destroys work that is not ours. So before a page, an index or a
// list is written, the file under that exact name is looked at, and only one of ours is replaced:
//   a page     holds vitrine's generator line in its head (<meta name="GENERATOR"
//              content="vitrine ..."> on the classic page, name="generator" on the modern one),
//              as every page vitrine has ever written does;
//   an index   is a JSON array that is empty or whose first object starts with "name" and has
//              the fields "mtime" and "updated";
//   a list     is described in descript.ion with the very description vitrine gives it, which
//              every run that writes a list gives it first; md5sums.md5 is ours also when its first
//              line is empty, the form it has always had;
//   a signature of a list carries vitrine's mark (list_signing.h).
// A missing or empty file is free to write. A symbolic link under the name is never written
// through.
#ifndef VITRINE_OWN_FILES_H_
#define VITRINE_OWN_FILES_H_

#include <string>
#include <string_view>

#include "lib/platform/folder.h"
#include "vitrine/outputs/checksum_list.h"
#include "vitrine/run/settings.h"

enum class OutputState {
  kFree,     // no entry of that exact name, or an empty file: write it
  kOurs,     // written by vitrine: replace it
  kForeign,  // a file vitrine did not write, or something that is not a file: leave it
  kLink,     // a symbolic link: never written through
};

// The state of the page `name` of `folder` (a name, or a path relative to it).
OutputState PageState(const platform::Folder& folder, std::string_view name);
// The state of the index `name` of `folder`.
OutputState IndexState(const platform::Folder& folder, std::string_view name);
// The state of the feed `name` of `folder`: ours when its start holds the generator line of our
// feeds.
OutputState FeedState(const platform::Folder& folder, std::string_view name);
// The state of the search index `name` of `folder`: ours when it starts with kSearchIndexStart.
OutputState SearchIndexState(const platform::Folder& folder, std::string_view name);
// The state of the list of `kind` in `folder`.
OutputState ListState(const platform::Folder& folder, const ChecksumListKind& kind);

// The state of the signature `name` of `folder`, made in the way `kind`.
OutputState SignatureState(const platform::Folder& folder, std::string_view name, SignatureKind kind);

// Two outputs of one run under one name would have the later destroy the earlier: the page, the
// index, each list the run writes, descript.ion and vitrine.ini (the configuration, which a run
// rewrites, and which a page of that name would stand in for), also a page or index in another
// folder under the name of descript.ion or vitrine.ini. Names compare without regard to case, as
// descript.ion and vitrine.ini are found. Empty, or why the settings cannot be used:
// "the key output and the descriptions both name descript.ion".
std::string OutputClash(const VitrineSettings& settings);

// The line that tells a file is left: "docs/index.html: not written by vitrine, left as it is",
// or "... is a symbolic link, left as it is"; `shown` is the file's path for a person to read.
std::string LeftAsItIs(std::string_view shown, OutputState state);

#endif  // VITRINE_OWN_FILES_H_
