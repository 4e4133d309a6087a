// The page writer that a folder's settings ask for, by the key Style, and the checksum lists
// the page and the index name.
#ifndef VITRINE_PAGE_STYLE_H_
#define VITRINE_PAGE_STYLE_H_

#include <memory>
#include <vector>

#include "lib/digests/algorithms.h"
#include "lib/platform/folder.h"
#include "vitrine/page/page_writer.h"
#include "vitrine/run/settings.h"

// Each checksum list that this run writes (`lists_written`) or that `folder` has, with its
// signature when lists are signed: what the page and the index name.
std::vector<ChecksumListLink> ListLinks(const VitrineSettings& settings, const platform::Folder& folder,
                                        DigestSet lists_written);

// The page style `settings` ask for. The modern page links each list of ListLinks; the classic
// page does when they are signed.
std::unique_ptr<PageWriter> MakePageWriter(const VitrineSettings& settings, const platform::Folder& folder,
                                           DigestSet lists_written);

#endif  // VITRINE_PAGE_STYLE_H_
