#include "vitrine/listing/folder_run.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "lib/digests/cache.h"
#include "lib/digests/pool.h"
#include "lib/file_names/file_names.h"
#include "lib/platform/console.h"
#include "lib/platform/thread.h"
#include "vitrine/listing/listing_work.h"
#include "vitrine/outputs/own_files.h"
#include "vitrine/page/link_text.h"
#include "vitrine/page/page_text.h"
#include "vitrine/page/readme_block.h"
#include "vitrine/page/text_blocks.h"

namespace {

// A description as the page takes it: text of the one encoding of its descript.ion, as describe
// reads it. The page tells a text's encoding by its own bytes, so a line of a file of the code
// page that happens to be valid UTF-8 goes to it as the code page's characters in UTF-8, and
// bytes of a UTF-8 file that are no UTF-8 as the replacement character. The end of a multi-line
// entry (0x04 0xC2) is a mark in either encoding and stays as it is.
std::string InFileEncoding(std::string_view description, TextEncoding file, const CodePage& code_page) {
  constexpr std::string_view kMultiLineEnd = "\x04\xC2";
  const TextEncoding own = EncodingOf(description);
  const bool legacy_read_as_utf8 = file == TextEncoding::kLegacy && own == TextEncoding::kUtf8;
  const bool utf8_read_as_legacy = file == TextEncoding::kUtf8 && own == TextEncoding::kLegacy;
  if (!legacy_read_as_utf8 && !utf8_read_as_legacy) return std::string(description);
  std::string text;
  for (std::size_t start = 0;;) {
    const std::size_t end = description.find('\n', start);
    std::string_view line = description.substr(start, end - start);
    const bool mark = line.ends_with(kMultiLineEnd);
    if (mark) line.remove_suffix(kMultiLineEnd.size());
    if (legacy_read_as_utf8) {
      text += code_page.ToUtf8(line, false);
    } else {
      for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t from = pos;
        char32_t character = 0;
        text += NextUtf8(line, &pos, &character) ? std::string(line.substr(from, pos - from)) : Utf8Of(U'\uFFFD');
      }
    }
    if (mark) text += kMultiLineEnd;
    if (end == std::string_view::npos) break;
    text += '\n';
    start = end + 1;
  }
  return text;
}

// A description as the index, the feed and the search hold it: UTF-8, its lines joined by "\n".
std::string JoinedDescription(std::string_view description, const CodePage& code_page) {
  std::string joined;
  const std::vector<std::string_view> lines = DescriptionLines(description);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += AsUtf8(lines[i], code_page);
  }
  return joined;
}

// The HTML of a file the page shows; a file that cannot be shown is told, and the page goes on.
std::string ShownHtml(const platform::Folder& folder, const std::string& name, const std::string& path,
                      const CodePage& code_page) {
  if (name.empty()) return std::string();
  std::string problem;
  std::string html = ShownFileHtml(folder, name, code_page, &problem);
  if (!problem.empty()) platform::ConsoleWriteLine(ConsoleName("Note: " + path + name + " " + problem));
  return html;
}

FolderRunResult IncludeFailure(const TextBlockResult& block) {
  FolderRunResult result;
  result.failure = block.problem == IncludeProblem::kNotFound      ? RunFailure::kIncludeNotFound
                   : block.problem == IncludeProblem::kOutsideTree ? RunFailure::kIncludeOutsideTree
                                                                   : RunFailure::kIncludeNotOpened;
  result.file = block.file;
  return result;
}

}  // namespace

EntryPlan PlanEntry(const SearchRecord& entry, const Exclusions& exclusions, const ShownFiles& shown, bool checksums,
                    bool rewritten) {
  if (IsExcluded(exclusions, entry.name, (entry.attributes & kAttrFolder) != 0) || shown.LeavesOut(entry.name)) {
    return EntryPlan::kSkipped;
  }
  if (!checksums || (entry.attributes & kAttrFolder) != 0 || rewritten) return EntryPlan::kListed;
  return EntryPlan::kListedWithChecksum;
}

bool IsRunOutput(const VitrineSettings& settings, std::string_view name) {
  return IsChecksumList(name) || IsListSignature(settings.signing, name) || name == settings.page_name ||
         name == settings.json_name || (!settings.feed_name.empty() && name == settings.feed_name) ||
         UpperName(name) == "DESCRIPT.ION";
}

bool AnythingToList(const platform::Folder& folder, const VitrineSettings& settings, const ShownFiles& shown) {
  const std::vector<std::string> names = platform::RegularFileNames(folder, [&](std::string_view name) {
    return !name.starts_with('.') && !IsExcluded(settings.exclusions, name) && !shown.LeavesOut(name) &&
           !IsRunOutput(settings, name);
  });
  const std::optional<platform::FileIdentity>& config = settings.exclusions.config_file;
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    platform::FileIdentity identity;
    return !config || folder.IdentifyExactly(name, &identity) != 0 || identity.device != config->device ||
           identity.inode != config->inode;
  });
}

FolderRun::FolderRun(const FolderPlan& plan, const ListedFolder& folder, ChecksumLists& checksum_lists,
                     FolderReport& report)
    : plan_(plan), settings_(plan.settings), folder_(folder), checksum_lists_(checksum_lists), report_(report) {}

FolderRunResult FolderRun::Run(PageWriter& writer) {
  // Read after the checksum list has been described in it, before the page is started.
  StoreFailure descriptions_failure;
  descriptions_ = folder_.Descriptions(&descriptions_failure);
  if (descriptions_failure.Failed()) {
    FolderRunResult broken;
    broken.failure = RunFailure::kDescriptionsBroken;
    broken.descriptions = descriptions_failure;
    return broken;
  }
  counts_ = ListingCounts();
  FolderRunResult page_failure;
  page_failure.failure = RunFailure::kPageNotMade;
  page_failure.file = settings_.page_name;

  const platform::Folder& folder = folder_.Handle();
  PageFile page;
  page_failure.error = page.Create(folder, settings_.page_name);
  if (page_failure.error != 0) return page_failure;

  PageHead head;
  const IncludeScope scope{plan_.top, plan_.path};
  TextBlockResult header =
      ReadTextBlock(settings_.header, folder, settings_.header_confined, &scope, settings_.header_inherited);
  if (header.problem != IncludeProblem::kNone) {
    page.Abandon();
    return IncludeFailure(header);
  }
  head.header = std::move(header.block);
  head.title = settings_.title;
  if (!settings_.options.no_last_update) {
    // One reading of the clock, so that date and time belong together across midnight.
    head.updated = platform::Now();
    head.zone = platform::GetEnv("TZ").value_or(std::string());
  }
  TextBlockResult before = ReadTextBlock(settings_.text_before, folder, settings_.text_before_confined, &scope,
                                         settings_.text_before_inherited);
  if (before.problem != IncludeProblem::kNone) {
    page.Abandon();
    return IncludeFailure(before);
  }
  head.text_before = std::move(before.block);
  head.trail = plan_.links.trail;
  if (head.trail.empty()) {
    if (std::string name = folder.Name(); !name.empty()) head.trail.push_back(PathStep{std::move(name), std::string()});
  }
  head.no_index = settings_.no_index;
  head.header_html = ShownHtml(folder, plan_.shown.header, plan_.path, *settings_.code_page);
  if (!settings_.feed_name.empty()) {
    head.feed_link = LinkTarget(settings_.feed_name);
    newest_.emplace(static_cast<std::size_t>(settings_.feed_entries));
  }
  search_.clear();
  writer.Head(page, head);
  // The way up comes before the listing and counts in none of its numbers.
  if (plan_.links.parent) {
    PageEntry up;
    up.name = "..";
    up.time = *plan_.links.parent;
    up.attributes = kAttrFolder;
    up.checksum_column = !settings_.options.no_md5;
    up.link = plan_.links.parent_link;
    writer.Entry(page, up);
  }

  ListEntries(page, writer);

  TextBlockResult at_end = ReadTextBlock(settings_.text_at_end, folder, settings_.text_at_end_confined, &scope,
                                         settings_.text_at_end_inherited);
  if (at_end.problem != IncludeProblem::kNone) {
    page.Abandon();
    return IncludeFailure(at_end);
  }
  PageEnd end;
  // Totals are 64-bit.
  if (!settings_.options.no_total) end.total_bytes = counts_.total_bytes;
  end.entries_added = counts_.entries_added;
  end.script_note = !settings_.options.no_java;
  end.text_at_end = std::move(at_end.block);
  end.readme_html = ShownHtml(folder, plan_.shown.readme, plan_.path, *settings_.code_page);
  end.search_index = plan_.links.search_index;
  end.search_path = AsUtf8(plan_.path, *settings_.code_page);
  writer.End(page, end);

  // A page that could not be completed or put in place is no page: the old one stays.
  page_failure.error = page.Close();
  if (page_failure.error != 0) {
    if (!page.ToStandardOutput()) page_failure.failure = RunFailure::kPageNotPlaced;
    return page_failure;
  }
  FolderRunResult done;
  if (newest_) {
    done.newest = newest_->Take();
    newest_.reset();
    // The top of a tree has the tree's feed, which its run writes when every folder is done.
    if (plan_.top == nullptr || !plan_.path.empty()) {
      if (const int error = WriteFeed(done.newest); error != 0) {
        FolderRunResult failed;
        failed.failure = RunFailure::kFeedNotPlaced;
        failed.file = settings_.feed_name;
        failed.error = error;
        return failed;
      }
    }
  }
  done.search = std::move(search_);
  done.counts = counts_;
  return done;
}

// Writes the folder's feed of `newest`, unless a feed vitrine did not write stands there, as
// told: 0, or the errno when it cannot be put in place.
int FolderRun::WriteFeed(const std::vector<FeedItem>& newest) {
  const platform::Folder& folder = folder_.Handle();
  FeedHead feed;
  feed.title = AsUtf8(settings_.title, *settings_.code_page);
  if (feed.title.empty()) {
    feed.title =
        AsUtf8(plan_.links.trail.empty() ? folder.Name() : plan_.links.trail.back().name, *settings_.code_page);
  }
  feed.place = plan_.path + settings_.feed_name;
  feed.page_link = LinkTarget(settings_.page_name);
  feed.self_link = LinkTarget(settings_.feed_name);
  const OutputState state = FeedState(folder, settings_.feed_name);
  const bool ours = state == OutputState::kFree || state == OutputState::kOurs ||
                    (state == OutputState::kForeign && settings_.options.force);
  if (!ours) {
    report_.LeftAsItIs(settings_.feed_name, state);
    return 0;
  }
  return WriteLikePage(folder, settings_.feed_name, AtomFeed(feed, newest));
}

// The page is put in place only when it is complete, so the search meets an old page only. A new
// page in the listed folder counts as seen all the same, as it would if it were created before the
// listing; under a name that starts with "." it would be hidden, and not met.
bool FolderRun::NewPageInFolder() const {
  const std::string& page = settings_.page_name;
  const std::string name = page.substr(page.rfind('/') + 1);
  const bool there =
      name.size() == page.size() ? folder_.Handle().KindOfExactly(page).has_value() : folder_.Holds(page);
  return !page.empty() && !name.starts_with(".") && !there && folder_.InFolder(page);
}

// What this run replaces: the configuration file, the checksum lists it writes and the old page.
std::vector<platform::FileIdentity> FolderRun::RewrittenFiles() const {
  std::vector<platform::FileIdentity> files;
  if (settings_.exclusions.config_file) files.push_back(*settings_.exclusions.config_file);
  const platform::Folder& folder = folder_.Handle();
  platform::FileIdentity identity;
  for (const ChecksumList& list : checksum_lists_.Lists()) {
    if (list.IsOpen() && folder.IdentifyExactly(list.Kind().name, &identity) == 0) files.push_back(identity);
  }
  const std::string& page = settings_.page_name;
  if (!page.empty() && (page.find('/') == std::string::npos ? folder.IdentifyExactly(page, &identity)
                                                            : folder.Identify(page, &identity)) == 0) {
    files.push_back(identity);
  }
  return files;
}

// In the folder's order or by name, the names alone give the order: the entries are looked at,
// and their files read, on the workers while the lines are written. By date or size they are all
// gathered before the first is listed, so that they can be put in the publisher's order; their
// sizes and dates are those the search saw.
void FolderRun::ListEntries(PageFile& page, PageWriter& writer) {
  if (settings_.order == ListingOrder::kFolder || settings_.order == ListingOrder::kName) {
    ListEntriesAsLooked(page, writer);
    return;
  }
  ListingEntries entries = folder_.Entries(settings_.options.list_folders);
  counts_.entries_seen = static_cast<std::int32_t>(entries.size());
  if (NewPageInFolder()) ++counts_.entries_seen;
  entries.Sort(settings_.order);

  // -NoMD5 takes the checksums off the page; the lists still get theirs.
  const bool checksums = !settings_.options.no_md5 || !checksum_lists_.Wanted().Empty();
  // Only a file of the size of a rewritten one can be that file, so the others are told apart
  // without a look at the disk. The sizes are the ones they have now, before this run writes them.
  const std::vector<platform::FileIdentity> rewritten =
      checksums ? RewrittenFiles() : std::vector<platform::FileIdentity>();
  const auto is_rewritten = [&](const SearchRecord& entry) {
    if ((entry.attributes & kAttrFolder) != 0) return false;
    if (ListsRewritten(entry.name)) return true;
    for (const platform::FileIdentity& file : rewritten) {
      if (file.size == entry.size && folder_.IsFile(entry.name, file)) return true;
    }
    return false;
  };
  std::vector<EntryPlan> plans;
  plans.reserve(entries.size());
  std::vector<std::string> names;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SearchRecord entry = entries[i];
    plans.push_back(PlanEntry(entry, settings_.exclusions, plan_.shown, checksums, is_rewritten(entry)));
    if (plans.back() == EntryPlan::kListedWithChecksum) names.push_back(entry.name);
  }
  // The files are read ahead on worker threads while the lines are written here, in order.
  if (checksums) {
    // One read of each file for the page's checksum and every list's.
    const DigestSet algorithms =
        PageChecksums() ? checksum_lists_.Wanted().With(settings_.checksum) : checksum_lists_.Wanted();
    digests_.Start(folder_.Handle(), std::move(names), algorithms, plan_.threads, settings_.cached);
    if (!digests_.CacheNote().empty()) report_.CacheFileNote(digests_.CacheNote());
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (plans[i] == EntryPlan::kSkipped) continue;
    std::optional<FileDigest> digest;
    if (plans[i] == EntryPlan::kListedWithChecksum) digest = digests_.TakeNext();
    AddEntry(page, writer, entries[i], digest ? &*digest : nullptr);
  }
  digests_.Finish();
}

void FolderRun::ListEntriesAsLooked(PageFile& page, PageWriter& writer) {
  const platform::Folder& folder = folder_.Handle();
  const bool with_folders = settings_.options.list_folders;
  // -NoMD5 takes the checksums off the page; the lists still get theirs.
  const bool checksums = !settings_.options.no_md5 || !checksum_lists_.Wanted().Empty();
  ListedNames names;
  bool may_read = false;
  // The cache is loaded beside the rest of the listing from the first name that may be read on;
  // a run that reads nothing leaves the cache alone.
  const bool cached = checksums && settings_.cached;
  platform::Thread opening;
  std::unique_ptr<DigestCache> opened;
  const auto add = [&](std::string_view name, platform::NameKind kind, std::uint32_t looked) {
    // A name that starts with "." is hidden; a folder is no entry unless folders are listed.
    if (name.starts_with('.') || (kind == platform::NameKind::kFolder && !with_folders)) return;
    names.Add(name, looked);
    if (kind == platform::NameKind::kFolder || may_read || LeftOut(name, false)) return;
    may_read = true;
    if (!cached) return;
    // Where no thread can be started, the cache is opened after the listing.
    opening.Start([&folder, &opened] { opened = DigestCache::Open(folder, folder.DisplayPath()); });
  };
  // A tree's walk has looked at the folder's entries already, folders included. The folder is
  // read again all the same, for what the run itself has changed since (the lists it erased, the
  // descript.ion it rewrote), and so are the outputs of the run: those are looked at anew.
  const LookedEntries* looked = with_folders ? plan_.looked : nullptr;
  std::optional<LookedNames> looked_names;
  if (looked != nullptr) looked_names.emplace(*looked);
  platform::ListNames(folder, [&](std::string_view name, platform::NameKind kind) {
    add(name, kind, looked_names && !IsRunOutput(settings_, name) ? looked_names->Find(name) : ListedNames::kNotLooked);
  });
  if (settings_.order == ListingOrder::kName) names.SortByName();
  counts_.entries_seen = NewPageInFolder() ? 1 : 0;

  // The files this run replaces are told apart by their identities, which the look at each entry
  // gives; the identities are the ones they have now, before this run writes them.
  const std::vector<platform::FileIdentity> rewritten =
      checksums ? RewrittenFiles() : std::vector<platform::FileIdentity>();
  const auto wants = [&](const platform::FolderEntry& entry, const platform::FileIdentity& identity) {
    if (!checksums || (entry.attributes & kAttrFolder) != 0 || LeftOut(entry.name, false) ||
        ListsRewritten(entry.name)) {
      return false;
    }
    return std::none_of(rewritten.begin(), rewritten.end(), [&](const platform::FileIdentity& file) {
      return file.device == identity.device && file.inode == identity.inode;
    });
  };
  // One read of each file for the page's checksum and every list's; a run that reads nothing
  // leaves the cache alone.
  const DigestSet algorithms = !checksums        ? DigestSet()
                               : PageChecksums() ? checksum_lists_.Wanted().With(settings_.checksum)
                                                 : checksum_lists_.Wanted();
  std::unique_ptr<DigestCache> cache;
  if (opening.Running()) {
    opening.Join();
    cache = std::move(opened);
  } else if (cached && may_read) {
    cache = DigestCache::Open(folder, folder.DisplayPath());
  }
  if (cache && !cache->FileNote().empty()) report_.CacheFileNote(cache->FileNote());
  {
    // Each entry's line is made on the worker that looked at it; here the lines are only put in
    // order. The page's head is written, so the writer knows all that an entry's line needs.
    const auto record_of = [](const LookedEntry& looked) {
      return SearchRecord{looked.entry.name, looked.entry.size, looked.entry.attributes, looked.entry.time,
                          looked.entry.modified_s};
    };
    // The excluded entries are told there too: every found entry that is not excluded is formatted.
    const auto format = [&](LookedEntry* looked) {
      if (LeftOut(looked->entry.name, (looked->entry.attributes & kAttrFolder) != 0)) return false;
      looked->description = DescriptionOf(looked->entry.name);
      writer.FormatEntry(LineOf(record_of(*looked), looked->digested ? &looked->digest : nullptr, looked->description),
                         &looked->line);
      return true;
    };
    ListingWork work(folder, names, ListedFolder::SearchAttributes(with_folders), wants, algorithms, plan_.threads,
                     cache.get(), nullptr, looked, format);
    for (std::size_t i = 0; i < names.size(); ++i) {
      LookedEntry looked = work.Take(i);
      if (!looked.found) continue;
      ++counts_.entries_seen;
      if (!looked.formatted) continue;
      AddEntry(page, writer, record_of(looked), looked.digested ? &looked.digest : nullptr, &looked);
    }
  }
  // The workers end before the cache they asked is saved.
  if (cache) cache->Save(folder);
}

std::string FolderRun::DescriptionOf(std::string_view name) const {
  // Whole: another manager's multi-line entries run far beyond the 255 characters of a text.
  // A line of another letter case names the entry only when no entry has the line's own name.
  return InFileEncoding(
      descriptions_.Find(name, [this](std::string_view other) { return folder_.Handle().ExistsExactly(other); }),
      descriptions_.Encoding(), *settings_.code_page);
}

PageEntry FolderRun::LineOf(const SearchRecord& entry, const FileDigest* digest, std::string_view description) const {
  PageEntry line;
  line.name = entry.name;
  if (!IsChecksumList(entry.name) && !IsListSignature(settings_.signing, entry.name)) line.size = entry.size;
  line.time = entry.time;
  line.modified_s = entry.modified_s;
  line.attributes = entry.attributes;
  line.checksum_column = !settings_.options.no_md5;
  // A file that cannot be read whole has no checksum; the run goes on. With -NoMD5 the digests
  // were taken for the lists alone: the page and the index show none.
  if (digest != nullptr && digest->error == 0 && PageChecksums()) line.digests = digest->digests;
  line.description = description;
  if ((entry.attributes & kAttrFolder) != 0) {
    const auto sub = plan_.links.subfolders.find(entry.name);
    if (sub != plan_.links.subfolders.end()) {
      line.link = sub->second.link;
      line.time = sub->second.time;
      line.modified_s = sub->second.time_s;
      line.below = sub->second.below;
    }
  }
  return line;
}

void FolderRun::AddEntry(PageFile& page, PageWriter& writer, const SearchRecord& entry, const FileDigest* digest,
                         LookedEntry* formatted) {
  if ((entry.attributes & kAttrFolder) == 0) counts_.total_bytes += static_cast<std::int64_t>(entry.size);
  report_.ListingEntry(entry);
  if (digest != nullptr && digest->error != 0) report_.NoChecksum(entry.name, digest->error);
  if (digest != nullptr && digest->error == 0) checksum_lists_.Add(digest->digests, entry.name);
  const std::string description = formatted != nullptr ? std::move(formatted->description) : DescriptionOf(entry.name);
  const PageEntry line = LineOf(entry, digest, description);
  if (formatted != nullptr) {
    writer.WriteEntry(page, line, formatted->line);
  } else {
    writer.Entry(page, line);
  }
  const bool folder = (entry.attributes & kAttrFolder) != 0;
  // The files a run rewrites would be the newest in every run, and never news.
  if (newest_ && !folder && line.size && !IsRunOutput(settings_, entry.name) &&
      UpperName(entry.name) != "VITRINE.INI") {
    FeedItem item;
    item.path = AsUtf8(plan_.path + entry.name, *settings_.code_page);
    item.link = LinkTarget(entry.name);
    item.size = *line.size;
    item.modified_s = entry.modified_s;
    if (line.digests) {
      DigestAlgorithm shown = settings_.checksum;
      if (line.digests->Of(shown).size == 0) {
        for (DigestAlgorithm algorithm : kDigestAlgorithms) {
          if (line.digests->Of(algorithm).size != 0) shown = algorithm;
        }
      }
      if (line.digests->Of(shown).size != 0) {
        item.checksum_name = FunctionsOf(shown).name;
        item.checksum = DigestText(line.digests->Of(shown)).str();
      }
    }
    item.description = JoinedDescription(description, *settings_.code_page);
    newest_->Add(std::move(item));
  }
  if (!plan_.links.search_index.empty()) {
    SearchEntry found;
    found.name = AsUtf8(entry.name, *settings_.code_page) + (folder ? "/" : "");
    found.description = JoinedDescription(description, *settings_.code_page);
    if (EncodingOf(entry.name) == TextEncoding::kLegacy) found.link = PlainUrl(LinkTarget(entry.name));
    search_.push_back(std::move(found));
  }
  ++counts_.entries_added;
}
