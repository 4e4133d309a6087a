/*
 * Decides which checksum lists a folder's page names and builds the writer for the style its
 * settings ask for. ListLinks walks kDigestAlgorithms and turns each list that qualifies into a
 * ChecksumListLink, so the links come in that order. MakePageWriter calls it first, whatever the
 * style, and moves the links into the writer it returns. A list of this run counts by
 * lists_written alone, without a look into the folder.
 */
#include "vitrine/page/page_style.h"

#include <string>
#include <utility>

#include "vitrine/outputs/checksum_list.h"
#include "vitrine/outputs/list_signing.h"
#include "vitrine/page/classic_page.h"
#include "vitrine/page/modern_page.h"
#include "vitrine/page/page_words.h"

std::vector<ChecksumListLink> ListLinks(const VitrineSettings& settings, const platform::Folder& folder,
                                        DigestSet lists_written) {
  std::vector<ChecksumListLink> links;
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    const ChecksumListKind& list = ChecksumListOf(algorithm);
    if (!lists_written.Has(algorithm) && folder.KindOfExactly(list.name) != platform::Folder::ExactKind::kFile) {
      continue;
    }
    ChecksumListLink link;
    link.name = std::string(list.name);
    link.tool = list.tool;
    // A list this run does not write is named with its signature only where there is one.
    link.signature = SignatureName(settings.signing, list.name);
    if (!lists_written.Has(algorithm) && !link.signature.empty() &&
        folder.KindOfExactly(link.signature) != platform::Folder::ExactKind::kFile) {
      link.signature.clear();
    }
    // Form, signature form and check command are filled only beside a signature; a list without
    // one still goes out with its name and tool.
    if (!link.signature.empty()) {
      link.form = ListForm(list, settings.tagged_lists);
      link.signature_form = SignatureFormName(settings.signing.kind);
      link.check = CheckCommand(settings.signing, list.name, list.tool);
    }
    links.push_back(std::move(link));
  }
  return links;
}

std::unique_ptr<PageWriter> MakePageWriter(const VitrineSettings& settings, const platform::Folder& folder,
                                           DigestSet lists_written) {
  std::vector<ChecksumListLink> lists = ListLinks(settings, folder, lists_written);
  if (settings.style == PageStyle::kClassic) {
    // The code page is dereferenced here, so settings.code_page must not be null; the modern page
    // below is handed the pointer itself.
    auto page = std::make_unique<ClassicPage>(settings.checksum, *settings.code_page);
    // The classic page names lists only when they are signed, so an unsigned folder's page stays
    // the page it has always been.
    if (settings.signing.On()) page->SetSignedLists(std::move(lists));
    return page;
  }
  ModernPageSetup setup;
  setup.code_page = settings.code_page;
  setup.language = settings.language;
  // For a language without a row in the table, such as "eo", setup.words keeps the value it
  // started with.
  if (const PageWords* words = FindPageWords(settings.language); words != nullptr) setup.words = words;
  setup.checksums = !settings.options.no_md5;
  setup.checksum = settings.checksum;
  setup.checksum_lists = std::move(lists);
  setup.order = settings.order;
  setup.folders = settings.options.list_folders;
  return std::make_unique<ModernPage>(std::move(setup));
}
