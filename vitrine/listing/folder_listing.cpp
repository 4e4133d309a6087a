#include "vitrine/listing/folder_listing.h"

#include <memory>
#include <utility>

#include "vitrine/listing/listed_folder.h"
#include "vitrine/outputs/entry_index.h"
#include "vitrine/outputs/own_files.h"
#include "vitrine/page/page_style.h"

FolderListing ListFolder(const FolderPlan& plan, platform::Folder handle, ChecksumLists& checksum_lists,
                         FolderReport& report) {
  const VitrineSettings& settings = plan.settings;
  const VitrineOptions& options = settings.options;
  FolderListing listing;
  const auto failed = [&](ListingFailure failure) {
    report.Failed(failure);
    listing.outcome = FolderListing::Outcome::kFailed;
    return listing;
  };
  // A hand-written page stays, and with it the rest of the folder: the run has nothing to do
  // here, which is no failure. A tree's parent links it all the same.
  if (!settings.page_name.empty()) {
    const OutputState page = PageState(handle, settings.page_name);
    if (page == OutputState::kLink || (page == OutputState::kForeign && !options.force)) {
      report.LeftAsItIs(settings.page_name, page);
      listing.outcome = FolderListing::Outcome::kLeftAsItIs;
      return listing;
    }
  }
  report.ListingStarts();
  const auto lists_not_started = [&](const StoreFailure& failure) {
    ListingFailure why;
    why.step = ListingFailure::Step::kListsNotStarted;
    why.lists = failure;
    return failed(why);
  };
  if (!options.checksum_lists.Empty() && plan.lists != FolderPlan::Lists::kInTreeList) {
    ListStart how{options.force,
                  plan.lists == FolderPlan::Lists::kTreeTop || AnythingToList(handle, settings, plan.shown),
                  &settings.signing};
    how.tagged = settings.tagged_lists;
    const StoreFailure failure = checksum_lists.Start(handle, options.checksum_lists, plan.path, how);
    if (failure.Failed()) return lists_not_started(failure);
  } else if (!options.checksum_lists.Empty()) {
    // Lists of ours that an earlier run wrote here go: they would no longer follow the folder.
    DigestSet ours;
    for (DigestAlgorithm algorithm : kDigestAlgorithms) {
      if (options.checksum_lists.Has(algorithm) && ListState(handle, ChecksumListOf(algorithm)) == OutputState::kOurs) {
        ours = ours.With(algorithm);
      }
    }
    if (!ours.Empty()) {
      ListStart how{options.force, true, &settings.signing};
      how.in_tree_list = true;
      const StoreFailure failure = checksum_lists.Start(handle, ours, plan.path, how);
      if (failure.Failed()) return lists_not_started(failure);
    }
  }

  const ListedFolder folder(std::move(handle));
  const std::unique_ptr<PageWriter> style = MakePageWriter(settings, folder.Handle(), checksum_lists.Open());
  EntryIndex index;
  IndexedPage indexed(*style, index);
  bool indexing = !settings.json_name.empty();
  if (indexing) {
    const OutputState state = IndexState(folder.Handle(), settings.json_name);
    if (state == OutputState::kLink || (state == OutputState::kForeign && !options.force)) {
      report.LeftAsItIs(settings.json_name, state);
      indexing = false;
    }
  }
  ListingFailure why;
  why.file = settings.json_name;
  if (indexing) {
    why.error = index.Create(folder.Handle(), settings.json_name, *settings.code_page);
    if (settings.signing.On()) index.SetSignedLists(ListLinks(settings, folder.Handle(), checksum_lists.Open()));
    if (why.error != 0) {
      checksum_lists.Abandon();
      why.step = ListingFailure::Step::kIndexNotMade;
      return failed(why);
    }
  }
  FolderRunResult result =
      FolderRun(plan, folder, checksum_lists, report).Run(indexing ? static_cast<PageWriter&>(indexed) : *style);
  if (!result.Done()) {
    index.Abandon();
    checksum_lists.Abandon();
    why.step = ListingFailure::Step::kPage;
    why.run = result;
    return failed(why);
  }
  // The page is in place by now: an index that cannot follow it leaves the old index, as a page
  // that cannot be put in place leaves the old page.
  if (indexing) {
    why.error = index.Close();
    if (why.error != 0) {
      checksum_lists.Abandon();
      why.step = ListingFailure::Step::kIndexNotPlaced;
      return failed(why);
    }
  }
  listing.counts = result.counts;
  listing.newest = std::move(result.newest);
  listing.search = std::move(result.search);
  return listing;
}
