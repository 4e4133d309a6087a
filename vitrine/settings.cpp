#include "vitrine/settings.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::size_t kExclusions = 50;

// The algorithm's name as the key Checksum takes it: in capitals, with or without its dash.
bool NamesAlgorithm(const Str255& value, DigestAlgorithm algorithm) {
  const Str255 upper = UpperText(value);
  const std::string_view name = FunctionsOf(algorithm).name;
  std::string bare(name);
  std::erase(bare, '-');
  return upper.view() == name || upper.view() == bare;
}

TextBlockValues ReadBlock(const TConfigFile& configuration, std::string_view prefix) {
  TextBlockValues values;
  for (std::uint32_t digit = 0; digit < values.size(); ++digit) {
    values[digit] = configuration.GetItem(Join(prefix, HexText(digit, 1)));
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
  if (command_line.IsOption("MD5Sum")) options.checksum_lists = options.checksum_lists.With(DigestAlgorithm::kMD5);
  if (command_line.IsOption("SHA256Sum")) {
    options.checksum_lists = options.checksum_lists.With(DigestAlgorithm::kSHA256);
  }
  if (command_line.IsOption("SHA512Sum")) {
    options.checksum_lists = options.checksum_lists.With(DigestAlgorithm::kSHA512);
  }
  options.no_cache = command_line.IsOption("NoCache");
  return options;
}

std::string UpperName(std::string_view name) {
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), UpperChar);
  return upper;
}

bool IsExcluded(const Exclusions& exclusions, std::string_view name) {
  const std::string upper = UpperName(name);
  return upper == exclusions.page_name || std::find(exclusions.ExcludedNames.begin(), exclusions.ExcludedNames.end(),
                                                    upper) != exclusions.ExcludedNames.end();
}

VitrineSettings ReadSettings(const VitrineOptions& options, const TConfigFile& configuration, std::string config_path) {
  VitrineSettings settings;
  settings.options = options;
  settings.page_name = TrimTrailing(configuration.GetItem("output")).str();
  settings.title = configuration.GetItem("Title");
  settings.order = ListingOrderOf(configuration.GetItem("Sort"));
  settings.threads = configuration.GetLong("Threads");
  const std::int32_t code_page = configuration.GetLong("CodePage");
  if (code_page != 0 && CodePage::Find(code_page) != nullptr) {
    settings.code_page = CodePage::Find(code_page);
  } else if (!TrimTrailing(configuration.GetItem("CodePage")).empty()) {
    settings.unknown_code_page = TrimTrailing(configuration.GetItem("CodePage")).str();
  }
  settings.cached = !options.no_cache && UpperText(TrimTrailing(configuration.GetItem("Cache"))) != "NO";
  for (std::size_t i = 1; i <= kExclusions; ++i) {
    Str255 name =
        TrimTrailing(UpperText(configuration.GetItem(Join("Exclude", HexText(static_cast<std::uint32_t>(i), 2)))));
    // An entry always has a name, so an unset key excludes nothing.
    if (!name.empty()) settings.exclusions.ExcludedNames.push_back(name.str());
  }
  settings.style = UpperText(TrimTrailing(configuration.GetItem("Style"))) == "MODERN" ? PageStyle::kModern
                                                                                    : PageStyle::kClassic;
  settings.language = TrimTrailing(configuration.GetItem("Language")).str();
  if (settings.language.empty()) settings.language = "en";
  settings.json_name = TrimTrailing(configuration.GetItem("Json")).str();
  if (!settings.json_name.empty()) settings.exclusions.ExcludedNames.push_back(UpperName(settings.json_name));
  const Str255 checksum = TrimTrailing(configuration.GetItem("Checksum"));
  const auto known = std::find_if(kDigestAlgorithms.begin(), kDigestAlgorithms.end(),
                                  [&](DigestAlgorithm a) { return NamesAlgorithm(checksum, a); });
  if (known != kDigestAlgorithms.end()) {
    settings.checksum = *known;
  } else if (!checksum.empty()) {
    settings.unknown_checksum = checksum.str();
  }
  settings.exclusions.page_name = UpperName(settings.page_name);
  settings.exclusions.config_path = std::move(config_path);
  platform::FileIdentity config_file;
  if (configuration.Identify(&config_file) == 0) settings.exclusions.config_file = config_file;
  settings.header = ReadBlock(configuration, "Header");
  settings.text_before = ReadBlock(configuration, "TextBefore");
  settings.text_at_end = ReadBlock(configuration, "TextAtEnd");
  return settings;
}
