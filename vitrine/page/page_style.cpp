#include "vitrine/page/page_style.h"

#include <string>
#include <utility>

#include "vitrine/outputs/checksum_list.h"
#include "vitrine/page/classic_page.h"
#include "vitrine/page/modern_page.h"

std::unique_ptr<PageWriter> MakePageWriter(const VitrineSettings& settings, const platform::Folder& folder,
                                           DigestSet lists_written) {
  if (settings.style == PageStyle::kClassic) {
    return std::make_unique<ClassicPage>(settings.checksum, *settings.code_page);
  }
  ModernPageSetup setup;
  setup.code_page = settings.code_page;
  setup.language = settings.language;
  setup.checksums = !settings.options.no_md5;
  setup.checksum = settings.checksum;
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    const ChecksumListKind& list = ChecksumListOf(algorithm);
    if (lists_written.Has(algorithm) || folder.KindOfExactly(list.name) == platform::Folder::ExactKind::kFile) {
      setup.checksum_lists.push_back({std::string(list.name), list.tool});
    }
  }
  setup.order = settings.order;
  setup.folders = settings.options.list_folders;
  return std::make_unique<ModernPage>(std::move(setup));
}
