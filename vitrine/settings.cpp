/*
 * Turns the command line switches and a stack of configuration layers into the one settings object
 * of a listing run. ReadSettings looks most keys up through GetItem, which lets the last layer
 * that sets a key win, while Threads and CheckEvery come from the first layer alone and the
 * exclusions of all layers add up. ReadBlock also records which lines of a text block came from a
 * layer after the first. IsExcluded tests entry names against the result and relies on
 * ExcludedNames being stored in capitals.
 */
#include "vitrine/settings.h"

#include <algorithm>
#include <string>

namespace {

// Counted in decimal, while the key suffix is hexadecimal: 50 is 0x32, so the keys run from
// Exclude01 to Exclude32.
constexpr std::size_t kExclusions = 50;

// The console code page's non-breaking space, a blank to TrimTrailing too.
constexpr char kHardBlank = static_cast<char>(255);

// Without its trailing blanks, as TrimTrailing takes them, however long the value.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == kHardBlank)) text.pop_back();
  return text;
}

// The algorithm's name as the key Checksum takes it: in capitals, with or without its dash.
bool NamesAlgorithm(const std::string& value, DigestAlgorithm algorithm) {
  // Only the configured value is folded, so FunctionsOf has to give the name in capitals. With a
  // name such as SHA-256, both sha256 and Sha-256 match.
  const std::string upper = UpperName(value);
  const std::string_view name = FunctionsOf(algorithm).name;
  std::string bare(name);
  std::erase(bare, '-');
  return upper == name || upper == bare;
}

// The value of the nearest layer that sets the key, and that layer's place.
std::string GetItem(const ConfigLayers& layers, std::string_view key, std::size_t* from = nullptr) {
  // The nearest layer is the last, so the search runs backwards. An empty value counts as unset: a
  // nearer layer cannot blank a key that a farther one sets. When no layer sets it, `from` keeps
  // the caller's value.
  for (std::size_t i = layers.size(); i-- > 0;) {
    std::string value = layers[i]->GetItem(key);
    if (!value.empty()) {
      if (from != nullptr) *from = i;
      return value;
    }
  }
  return std::string();
}

constexpr std::int32_t kDefaultWatchDelayMs = 1000;
constexpr std::int32_t kLongestWatchDelayMs = 3'600'000;

// Seconds with an optional fraction ("2", "0.5", "1.25"), in milliseconds; the default for
// anything else.
std::int32_t WatchDelayOf(const std::string& value) {
  // "1.25" becomes 1000, then 1200, then 1250. ".5" gives 500, while an empty value, a lone point
  // or a second point gives the default.
  std::int64_t ms = 0;
  std::int64_t scale = 1000;  // of the next digit, in milliseconds: 1000 before the point
  bool point = false;
  bool digits = false;
  for (char c : value) {
    if (c == '.' && !point) {
      point = true;
      scale = 100;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (!point) {
        // Capping at every digit keeps a long run of digits from overflowing.
        ms = std::min<std::int64_t>(ms * 10 + (c - '0') * 1000, kLongestWatchDelayMs);
      } else {
        // The scale goes 100, 10, 1 and then 0, so a fourth decimal is accepted but adds nothing.
        ms += (c - '0') * scale;
        scale /= 10;
      }
    } else {
      return kDefaultWatchDelayMs;
    }
  }
  // A fraction can lift a capped value over the limit again, hence the second cap.
  return digits ? static_cast<std::int32_t>(std::min<std::int64_t>(ms, kLongestWatchDelayMs)) : kDefaultWatchDelayMs;
}

TextBlockValues ReadBlock(const ConfigLayers& layers, std::string_view prefix, ConfinedValues* confined) {
  TextBlockValues values;
  for (std::uint32_t digit = 0; digit < values.size(); ++digit) {
    // Starts at 0 for each key because GetItem leaves it alone when nothing sets the key; an unset
    // line must not take over the layer of the line before and count as confined.
    std::size_t from = 0;
    values[digit] = GetItem(layers, Join(prefix, HexText(digit, 1)), &from);
    confined->set(digit, from > 0);
  }
  return values;
}

}  // namespace

VitrineOptions ReadOptions(const TKommandoZeile& command_line) {
  VitrineOptions options;
  // The piece -h is in -help and --help too.
  options.help = command_line.IsOption("?") || command_line.IsOption("h");
  options.list_folders = command_line.IsOption("Dir");
  options.no_last_update = command_line.IsOption("NoLastUpdate");
  options.no_java = command_line.IsOption("NoJava");
  options.no_md5 = command_line.IsOption("NoMD5");
  options.no_total = command_line.IsOption("NoTotal");
  // Each switch adds to the set built so far, so several lists can be asked for together.
  if (command_line.IsOption("MD5Sum")) options.checksum_lists = options.checksum_lists.With(DigestAlgorithm::kMD5);
  if (command_line.IsOption("SHA256Sum")) {
    options.checksum_lists = options.checksum_lists.With(DigestAlgorithm::kSHA256);
  }
  if (command_line.IsOption("SHA512Sum")) {
    options.checksum_lists = options.checksum_lists.With(DigestAlgorithm::kSHA512);
  }
  options.no_cache = command_line.IsOption("NoCache");
  options.tree = command_line.IsOption("Tree");
  options.watch = command_line.IsOption("Watch");
  options.force = command_line.IsOption("Force");
  options.check = command_line.IsOption("Check");
  options.json = command_line.IsOption("Json");
  options.strict = command_line.IsOption("Strict");
  return options;
}

std::string UpperName(std::string_view name) {
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), UpperChar);
  return upper;
}

// The page and index names must match exactly, case included; only ExcludedNames are compared in
// capitals.
bool IsExcluded(const Exclusions& exclusions, std::string_view name) {
  const std::string upper = UpperName(name);
  return name == exclusions.page_name || name == exclusions.index_name ||
         std::find(exclusions.ExcludedNames.begin(), exclusions.ExcludedNames.end(),
                                                    upper) != exclusions.ExcludedNames.end();
}

// With a single layer every value comes from layer 0, so no line of a block is marked confined.
VitrineSettings ReadSettings(const VitrineOptions& options, const TConfigFile& configuration, std::string config_path) {
  return ReadSettings(options, ConfigLayers{&configuration}, std::move(config_path));
}

// `layers` must hold at least one configuration, as its front is read unconditionally.
VitrineSettings ReadSettings(const VitrineOptions& options, const ConfigLayers& layers, std::string config_path) {
  const TConfigFile& first = *layers.front();
  const auto item = [&](std::string_view key) { return GetItem(layers, key); };
  VitrineSettings settings;
  settings.options = options;
  settings.page_name = Trimmed(item("output"));
  settings.title = item("Title");
  settings.order = ListingOrderOf(item("Sort"));
  settings.threads = first.GetLong("Threads");
  const std::string code_page_value = Trimmed(item("CodePage"));
  settings.check_every_days = std::clamp<std::int32_t>(first.GetLong("CheckEvery"), 0, 36500);
  std::int32_t code_page = 0;
  // Finds the layer that supplied code_page_value, so that the number comes from the same layer as
  // the text.
  for (auto layer = layers.rbegin(); layer != layers.rend() && code_page_value.size() != 0; ++layer) {
    if (!(*layer)->GetItem("CodePage").empty()) {
      code_page = (*layer)->GetLong("CodePage");
      break;
    }
  }
  // A number that is zero or has no known code page leaves settings.code_page alone and passes the
  // text on in unknown_code_page; an unset key does neither.
  if (code_page != 0 && CodePage::Find(code_page) != nullptr) {
    settings.code_page = CodePage::Find(code_page);
  } else if (!code_page_value.empty()) {
    settings.unknown_code_page = code_page_value;
  }
  settings.watch_delay_ms = WatchDelayOf(Trimmed(item("WatchDelay")));
  settings.cached = !options.no_cache && UpperName(Trimmed(item("Cache"))) != "NO";
  // Exclusions are gathered from every layer, so a nearer one can add names but not drop any.
  for (const TConfigFile* layer : layers) {
    for (std::size_t i = 1; i <= kExclusions; ++i) {
      std::string name =
          Trimmed(UpperName(layer->GetItem(Join("Exclude", HexText(static_cast<std::uint32_t>(i), 2)))));
      // An entry always has a name, so an unset key excludes nothing.
      if (!name.empty()) settings.exclusions.ExcludedNames.push_back(std::move(name));
    }
  }
  settings.style = UpperName(Trimmed(item("Style"))) == "MODERN" ? PageStyle::kModern : PageStyle::kClassic;
  settings.language = Trimmed(item("Language"));
  if (settings.language.empty()) settings.language = "en";
  settings.json_name = Trimmed(item("Json"));
  // Lets IsExcluded keep the index file out of the listing too; an unset key leaves an empty name,
  // which matches no entry.
  settings.exclusions.index_name = settings.json_name;
  const std::string checksum = Trimmed(item("Checksum"));
  const auto known = std::find_if(kDigestAlgorithms.begin(), kDigestAlgorithms.end(),
                                  [&](DigestAlgorithm a) { return NamesAlgorithm(checksum, a); });
  if (known != kDigestAlgorithms.end()) {
    settings.checksum = *known;
  } else if (!checksum.empty()) {
    settings.unknown_checksum = checksum;
  }
  settings.exclusions.page_name = settings.page_name;
  settings.exclusions.config_path = std::move(config_path);
  platform::FileIdentity config_file;
  if (first.Identify(&config_file) == 0) settings.exclusions.config_file = config_file;
  settings.header = ReadBlock(layers, "Header", &settings.header_confined);
  settings.text_before = ReadBlock(layers, "TextBefore", &settings.text_before_confined);
  settings.text_at_end = ReadBlock(layers, "TextAtEnd", &settings.text_at_end_confined);
  return settings;
}
