#include "vitrine/outputs/entry_index.h"

#include "lib/text/text.h"
#include "vitrine/outputs/iso_time.h"
#include "vitrine/page/link_text.h"
#include "vitrine/page/page_text.h"

std::string_view ChecksumField(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::kMD5:
      return "md5";
    case DigestAlgorithm::kSHA256:
      return "sha256";
    case DigestAlgorithm::kSHA512:
      return "sha512";
    case DigestAlgorithm::kBLAKE2b:
      return "blake2b";
  }
  return "checksum";
}

std::string JsonString(std::string_view utf8) {
  std::string json = "\"";
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (c == '\n') {
      json += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      json += "\\u00";
      json += HexText(byte, 2).view();
    } else {
      json += c;
    }
  }
  return json + "\"";
}

int EntryIndex::Create(const platform::Folder& folder, const std::string& name, const CodePage& legacy) {
  first_ = true;
  legacy_ = &legacy;
  const int error = file_.Create(folder, name);
  if (error == 0) file_.Write("[");
  return error;
}

void EntryIndex::Add(const PageEntry& entry) {
  // The way up of a tree's page is a link, not an entry of this folder.
  if (entry.name == "..") return;
  const bool folder = (entry.attributes & kAttrFolder) != 0;
  // One string, "\n" between its lines, as a multi-line form already gives it: the further lines
  // of an entry join it so, and a reader of the index needs no field of its own for them.
  std::string description;
  const std::vector<std::string_view> lines = DescriptionLines(entry.description);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) description += '\n';
    description += AsUtf8(lines[i], *legacy_);
  }
  std::string object = first_ ? "\r\n" : ",\r\n";
  first_ = false;
  object += "{\"name\":" + JsonString(AsUtf8(entry.name, *legacy_));
  object += folder ? ",\"type\":\"folder\"" : ",\"type\":\"file\"";
  // A folder of a tree has the size of what is below it, as a visitor of its page would count it.
  object += ",\"size\":";
  if (folder && entry.below) {
    object += DecimalText(static_cast<std::int64_t>(entry.below->bytes)).str();
    object += ",\"entries\":" + DecimalText(entry.below->files + entry.below->folders).str();
  } else {
    object += entry.size ? DecimalText(static_cast<std::int64_t>(*entry.size)).str() : "null";
  }
  // Relative to the index, which stands beside the page: the address a browser or a mirror asks for.
  const std::string url = PlainUrl(LinkTarget(entry.name));
  object += ",\"url\":" + JsonString(folder ? url + "/" : url);
  // The file's own time, not the page's packed local one: that has even seconds, stops at 1980
  // and 2107, and names one hour of a change of zone twice.
  std::string mtime;
  if (entry.modified_s) {
    mtime = IsoUtc(*entry.modified_s);
  } else {
    const platform::LocalTime time = Unpacked(entry.time);
    mtime = IsoUtc(time, platform::UtcOffsetAt(time));
  }
  object += ",\"mtime\":\"" + mtime + "\"";
  object += (entry.attributes & kAttrArchive) != 0 ? ",\"updated\":true" : ",\"updated\":false";
  object += ",\"description\":" + JsonString(description);
  if (entry.digests) {
    for (DigestAlgorithm algorithm : kDigestAlgorithms) {
      const Digest& digest = entry.digests->Of(algorithm);
      if (digest.size == 0) continue;
      object += ",\"" + std::string(ChecksumField(algorithm)) + "\":\"" + DigestText(digest).str() + "\"";
    }
  }
  for (const ChecksumListLink& list : signed_lists_) {
    if (list.signature.empty()) continue;
    if (entry.name == list.name) {
      object += ",\"form\":" + JsonString(list.form) +
                ",\"signature\":" + JsonString(AsUtf8(list.signature, *legacy_)) +
                ",\"signature_form\":" + JsonString(list.signature_form) +
                ",\"check\":" + JsonString(AsUtf8(list.check, *legacy_));
    } else if (entry.name == list.signature) {
      object += ",\"signature_of\":" + JsonString(AsUtf8(list.name, *legacy_));
    }
  }
  object += ",\"version\":" + DecimalText(kEntryIndexVersion).str();
  file_.Write(object + "}");
}

int EntryIndex::Close() {
  file_.WriteLine("\r\n]");
  return file_.Close();
}

void EntryIndex::Abandon() { file_.Abandon(); }
