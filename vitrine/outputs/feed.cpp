/*
 * Gathers the newest files of a run and writes them as an Atom document. NewestFiles takes items
 * in any order through Add, keeping only a bounded number, and Take hands them over sorted.
 * AtomFeed relies on that order, as it takes the feed's own time from the first item. The text
 * depends on nothing but the arguments, so equal items give equal bytes.
 */
#include "vitrine/outputs/feed.h"

#include <algorithm>
#include <cstdio>

#include "lib/md5/md5.h"
#include "lib/text/text.h"
#include "vitrine/outputs/iso_time.h"
#include "vitrine/page/modern_page.h"
#include "vitrine/page/page_writer.h"

namespace {

// Ties fall to the smaller path, so which files stay does not depend on the order in which they
// were added.
bool Newer(const FeedItem& a, const FeedItem& b) {
  return a.modified_s != b.modified_s ? a.modified_s > b.modified_s : a.path < b.path;
}

// Text for XML: HtmlText escapes what XML needs and turns the controls XML cannot hold into "?".
std::string XmlText(std::string_view utf8) { return HtmlText(utf8); }

}  // namespace

void NewestFiles::Add(FeedItem item) {
  if (most_ == 0) return;
  items_.push_back(std::move(item));
  // Trimming only at twice the limit plus 64 spreads its cost over many calls: with a limit of 3,
  // the 70th item cuts the set back to 3.
  if (items_.size() >= 2 * most_ + 64) Trim();
}

void NewestFiles::Trim() {
  if (items_.size() <= most_) return;
  // Brings the newest `most_` items to the front, unsorted, which is enough for dropping the rest;
  // Take does the sorting. The size check above keeps the middle iterator inside the vector.
  std::nth_element(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(most_), items_.end(), Newer);
  items_.resize(most_);
}

std::vector<FeedItem> NewestFiles::Take() {
  Trim();
  std::sort(items_.begin(), items_.end(), Newer);
  return std::move(items_);
}

std::string NameBasedUuid(std::string_view name) {
  // The URL namespace, 6ba7b811-9dad-11d1-80b4-00c04fd430c8.
  static constexpr unsigned char kNamespace[16] = {0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1,
                                                   0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  // The length is passed because the namespace holds a zero byte, at which a plain C string would
  // end.
  std::string input(reinterpret_cast<const char*>(kNamespace), sizeof kNamespace);
  input.append(name);
  Md5Digest digest = DigestOfText(input);
  // Six bits of the digest give way to the version, 3 in the high half of byte 6, and the variant,
  // binary 10 at the top of byte 8. The third group thus starts with 3 and the fourth with 8, 9, a
  // or b.
  digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x30);
  digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);
  std::string text = "urn:uuid:";
  for (std::size_t i = 0; i < digest.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", digest[i]);
    text += hex;
  }
  return text;
}

std::string AtomFeed(const FeedHead& head, const std::vector<FeedItem>& items) {
  // Atom wants an updated time even of an empty feed; the start of the epoch changes never.
  const std::int64_t updated = items.empty() ? 0 : items.front().modified_s;
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  xml += "<feed xmlns=\"http://www.w3.org/2005/Atom\">\r\n";
  xml += "<title>" + XmlText(head.title) + "</title>\r\n";
  xml += "<id>" + NameBasedUuid("feed:" + head.place) + "</id>\r\n";
  xml += "<updated>" + IsoUtc(updated) + "</updated>\r\n";
  xml += "<author><name>" + XmlText(head.title) + "</name></author>\r\n";
  xml += "<generator uri=\"" + std::string(kHomePage) + "\">" + std::string(kBannerName) + "</generator>\r\n";
  // Links arrive escaped, with "&amp;" already in them; XmlText would escape them a second time.
  xml += "<link rel=\"self\" type=\"application/atom+xml\" href=\"" + head.self_link + "\"/>\r\n";
  xml += "<link rel=\"alternate\" type=\"text/html\" href=\"" + head.page_link + "\"/>\r\n";
  for (const FeedItem& item : items) {
    const std::string size = DecimalText(static_cast<std::int64_t>(item.size)).str();
    std::string text;
    if (!item.description.empty()) text = item.description + "\n";
    text += "Size: " + HumanSize(item.size) + " (" + size + " bytes)";
    if (!item.checksum.empty()) text += "\n" + std::string(item.checksum_name) + ": " + item.checksum;
    xml += "<entry>\r\n";
    xml += "<title>" + XmlText(item.path) + "</title>\r\n";
    // The "file:" and "feed:" prefixes keep the id of a file apart from that of a feed.
    xml += "<id>" + NameBasedUuid("file:" + item.path + "@" + DecimalText(item.modified_s).str()) + "</id>\r\n";
    xml += "<updated>" + IsoUtc(item.modified_s) + "</updated>\r\n";
    xml += "<link rel=\"alternate\" href=\"" + item.link + "\"/>\r\n";
    xml += "<link rel=\"enclosure\" href=\"" + item.link + "\" length=\"" + size + "\"/>\r\n";
    if (!item.description.empty()) xml += "<summary type=\"text\">" + XmlText(item.description) + "</summary>\r\n";
    xml += "<content type=\"text\">" + XmlText(text) + "</content>\r\n";
    xml += "</entry>\r\n";
  }
  xml += "</feed>\r\n";
  return xml;
}
