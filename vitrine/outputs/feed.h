// The Atom 1.0 feed of a folder's newest files, written beside its page (key Feed), and in a tree
// run one at the top for the whole tree.
//
// A feed reader polls it: so it holds nothing that changes unless a file does (its "updated" is
// the newest file's time, not the run's), and a feed whose bytes are the old ones is not touched,
// so a mirror and a reader's conditional request see no change. Each entry names one file: its
// link, size (also as the enclosure's length), last write, checksum and description. The ids are
// name-based UUIDs (MD5, version 3) of the feed's place or the file's path and time, so they stay
// the same from run to run, and a file written anew is a new entry.
#ifndef VITRINE_FEED_H_
#define VITRINE_FEED_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One file of a feed.
struct FeedItem {
  std::string path;  // from the tree's top (each folder followed by "/") and the name, UTF-8: the entry's title
  std::string link;  // relative to the feed's folder, in link form (as LinkTarget gives it)
  std::uint64_t size = 0;
  std::int64_t modified_s = 0;     // last write, seconds since 1970 (UTC)
  std::string_view checksum_name;  // "SHA-256"; empty when the file has no checksum
  std::string checksum;            // its hexadecimal digits
  std::string description;         // UTF-8, its lines joined by "\n"; empty for none
};

// The newest files met so far, at most `most` of them.
class NewestFiles {
 public:
  explicit NewestFiles(std::size_t most) : most_(most) {}
  void Add(FeedItem item);
  // The newest first, ties by path; empties the set.
  std::vector<FeedItem> Take();

 private:
  void Trim();
  std::size_t most_;
  std::vector<FeedItem> items_;
};

// What a feed says of itself.
struct FeedHead {
  std::string title;      // UTF-8; the folder's path or name when no Title is configured
  std::string place;      // what tells this feed from the others of the tree: its folder's path and name
  std::string page_link;  // the folder's page, relative to the feed, in link form
  std::string self_link;  // the feed itself, in link form
};

// The feed as Atom 1.0, the entries in the order given.
std::string AtomFeed(const FeedHead& head, const std::vector<FeedItem>& items);

// "urn:uuid:..." of the name-based UUID (MD5, version 3, URL namespace) of `name`.
std::string NameBasedUuid(std::string_view name);

#endif  // VITRINE_FEED_H_
