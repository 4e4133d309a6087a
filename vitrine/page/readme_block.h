// A folder's README and header file on the modern page: Markdown rendered as HTML, other text as
// preformatted text.
//
// These files are written by whoever may write the folder, and a visitor's browser runs what the
// page holds, so Markdown goes through the CommonMark reference library in its safe mode: raw HTML
// and links to javascript:, vbscript:, file: and data: (but images) are left out. Plain text is
// escaped whole.
#ifndef VITRINE_README_BLOCK_H_
#define VITRINE_README_BLOCK_H_

#include <string>
#include <string_view>
#include <vector>

#include "lib/platform/folder.h"
#include "lib/text/encoding.h"
#include "vitrine/run/settings.h"

// The first of `names` that `folder` holds as a regular file of exactly that name (a link is not
// followed: it might lead out of the tree, to a file the visitor should not read); empty for none.
std::string FirstShownFile(const platform::Folder& folder, const std::vector<std::string>& names);

// The files one folder's page shows above and below its listing, chosen before the listing: they
// differ from folder to folder of a tree that shares one set of settings.
struct ShownFiles {
  std::string header;  // empty for none
  std::string readme;  // empty for none
  // The names the listing leaves out because the page shows them, or because they are the tree's
  // own files (the search index at its top).
  std::vector<std::string> left_out;

  bool LeavesOut(std::string_view name) const;
};

// The files of `folder` that its modern page by `settings` shows, left out of its listing unless
// ListReadme=Yes. The classic page shows none.
ShownFiles ChooseShownFiles(const platform::Folder& folder, const VitrineSettings& settings);

// Markdown (UTF-8) as HTML, raw HTML and unsafe links suppressed.
std::string MarkdownHtml(std::string_view utf8);

// Text in a <pre>, escaped.
std::string PlainTextHtml(std::string_view utf8);

// The HTML of the file `name` of `folder`: Markdown for a name ending in .md or .markdown (any
// case), plain text otherwise; text that is not UTF-8 read in `legacy`. Empty when it cannot be
// read or is larger than 1 MiB; then *problem says why.
std::string ShownFileHtml(const platform::Folder& folder, const std::string& name, const CodePage& legacy,
                          std::string* problem);

// The shown file's HTML as the page holds it: in a section named `label` for assistive technology,
// with the style that keeps its lines and pictures within a phone's width.
std::string ShownBlock(std::string_view html, std::string_view label);

#endif  // VITRINE_README_BLOCK_H_
