// The page writer that a folder's settings ask for, by the key Style.
#ifndef VITRINE_PAGE_STYLE_H_
#define VITRINE_PAGE_STYLE_H_

#include <memory>

#include "lib/digests/algorithms.h"
#include "lib/platform/folder.h"
#include "vitrine/page/page_writer.h"
#include "vitrine/run/settings.h"

// The page style `settings` ask for. The modern page links each checksum list that this run
// writes (`lists_written`) or that `folder` has.
std::unique_ptr<PageWriter> MakePageWriter(const VitrineSettings& settings, const platform::Folder& folder,
                                           DigestSet lists_written);

#endif  // VITRINE_PAGE_STYLE_H_
