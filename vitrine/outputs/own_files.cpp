#include "vitrine/outputs/own_files.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "lib/descript/descript.h"
#include "lib/text/text.h"
#include "vitrine/outputs/search_index.h"
#include "vitrine/page/page_writer.h"

namespace {

// The generator line stands in a page's head, and an index's first object at its start: this
// much of a file tells whose it is.
constexpr std::size_t kHeadBytes = 16384;

struct Look {
  OutputState state = OutputState::kFree;  // kFree, kLink or kForeign before the content is read
  std::string head;                        // the first bytes of a file of that exact name
};

// The entry `name` of `folder` by its exact spelling, and the start of its content.
Look LookAt(const platform::Folder& folder, std::string_view name, std::size_t head_bytes = kHeadBytes) {
  Look look;
  std::string leaf;
  int error = 0;
  const platform::Folder parent = folder.OpenParent(name, &leaf, &error);
  if (!parent.IsOpen()) return look;  // no folder to write in: the page fails as it always has
  const auto kind = parent.KindOfExactly(leaf);
  if (!kind) return look;
  if (*kind == platform::Folder::ExactKind::kLink) {
    look.state = OutputState::kLink;
    return look;
  }
  // A folder under the name is refused when the file is made, as it always has been.
  if (*kind == platform::Folder::ExactKind::kFolder) return look;
  look.state = OutputState::kForeign;
  if (*kind != platform::Folder::ExactKind::kFile) return look;
  platform::File file = parent.OpenReadNoFollow(leaf, nullptr, &error);
  if (!file.IsOpen()) return look;
  // Read as far as the file goes, up to `head_bytes`, without making room for more than it holds.
  std::size_t got = 0;
  while (got < head_bytes) {
    look.head.resize(std::min(head_bytes, got + kHeadBytes));
    const long n = file.Read(look.head.data() + got, look.head.size() - got, &error);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  look.head.resize(got);
  if (got == 0 && error == 0) look.state = OutputState::kFree;
  return look;
}

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string_view SkipBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

}  // namespace

OutputState PageState(const platform::Folder& folder, std::string_view name) {
  Look look = LookAt(folder, name);
  if (look.state != OutputState::kForeign) return look.state;
  const std::string head = Lowered(std::move(look.head));
  return head.find("<meta name=\"generator\" content=\"vitrine ") != std::string::npos ? OutputState::kOurs
                                                                                       : OutputState::kForeign;
}

OutputState IndexState(const platform::Folder& folder, std::string_view name) {
  const Look look = LookAt(folder, name);
  if (look.state != OutputState::kForeign) return look.state;
  std::string_view text = SkipBlanks(look.head);
  if (!text.starts_with('[')) return OutputState::kForeign;
  text = SkipBlanks(text.substr(1));
  if (text.starts_with(']')) return OutputState::kOurs;
  if (!text.starts_with('{')) return OutputState::kForeign;
  text = SkipBlanks(text.substr(1));
  const std::string_view first = text.substr(0, text.find('}'));
  return first.starts_with("\"name\"") && first.find("\"mtime\"") != std::string_view::npos &&
                 first.find("\"updated\"") != std::string_view::npos
             ? OutputState::kOurs
             : OutputState::kForeign;
}

OutputState FeedState(const platform::Folder& folder, std::string_view name) {
  const Look look = LookAt(folder, name);
  if (look.state != OutputState::kForeign) return look.state;
  return look.head.find("<generator uri=\"" + std::string(kHomePage) + "\">vitrine ") != std::string::npos
             ? OutputState::kOurs
             : OutputState::kForeign;
}

OutputState SearchIndexState(const platform::Folder& folder, std::string_view name) {
  const Look look = LookAt(folder, name);
  if (look.state != OutputState::kForeign) return look.state;
  return look.head.starts_with(kSearchIndexStart) ? OutputState::kOurs : OutputState::kForeign;
}

OutputState ListState(const platform::Folder& folder, const ChecksumListKind& kind) {
  const Look look = LookAt(folder, kind.name);
  if (look.state != OutputState::kForeign) return look.state;
  if (kind.algorithm == DigestAlgorithm::kMD5 && look.head.starts_with("\r\n")) return OutputState::kOurs;
  int error = 0;
  const DescriptionIndex descriptions = DescriptionIndex::Load(folder, "", &error);
  return descriptions.Find(kind.name) == kind.description ? OutputState::kOurs : OutputState::kForeign;
}

OutputState SignatureState(const platform::Folder& folder, std::string_view name, SignatureKind kind) {
  // A clearsigned list has its signature, and the mark, at its end.
  const std::size_t clear_bytes = std::size_t{64} << 20;
  const Look look = LookAt(folder, name, kind == SignatureKind::kOpenPgpClear ? clear_bytes : kHeadBytes);
  if (look.state != OutputState::kForeign) return look.state;
  return IsOwnSignature(kind, look.head) ? OutputState::kOurs : OutputState::kForeign;
}

std::string OutputClash(const VitrineSettings& settings) {
  struct Output {
    std::string what;
    std::string name;
    // descript.ion and vitrine.ini are in every folder: a page in another one under such a name
    // would destroy that folder's.
    bool in_every_folder = false;
  };
  std::vector<Output> outputs;
  if (!settings.page_name.empty()) outputs.push_back({"the key output", settings.page_name});
  if (!settings.json_name.empty()) outputs.push_back({"the key Json", settings.json_name});
  if (!settings.feed_name.empty()) outputs.push_back({"the key Feed", settings.feed_name});
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    if (!settings.options.checksum_lists.Has(algorithm)) continue;
    const ChecksumListKind& list = ChecksumListOf(algorithm);
    outputs.push_back({"-" + std::string(list.tool), std::string(list.name)});
  }
  outputs.push_back({"the descriptions", "descript.ion", true});
  outputs.push_back({"the configuration", "vitrine.ini", true});
  const auto last_component = [](std::string_view name) { return name.substr(name.rfind('/') + 1); };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      const std::string_view a = outputs[j].in_every_folder ? last_component(outputs[i].name) : outputs[i].name;
      if (UpperName(a) == UpperName(outputs[j].name)) {
        return outputs[i].what + " and " + outputs[j].what + " both name " + outputs[i].name;
      }
    }
  }
  return std::string();
}

std::string LeftAsItIs(std::string_view shown, OutputState state) {
  return ConsoleName(shown) + (state == OutputState::kLink ? ": is a symbolic link, left as it is"
                                                           : ": not written by vitrine, left as it is");
}
