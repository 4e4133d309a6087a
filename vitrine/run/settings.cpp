/*
 * Turns the words of the command line and one or more layers of configuration into the
 * VitrineSettings of a run, and separately tells a person what is wrong with the lines of a
 * configuration. ReadSettings looks values up from the nearest layer back to the first, and takes
 * the values that belong to the whole run from the first layer. Where a value is unusable it falls
 * back to a default, while ConfigurationProblems walks the same lines and puts that fallback into
 * words, so a changed default has to be changed in both. ConfigKeys is the table those messages
 * work from, and IsExcluded later applies the exclusions gathered here to the names of entries.
 */
#include "vitrine/run/settings.h"

#include <algorithm>
#include <map>
#include <string>

#include "lib/command_line/known_options.h"
#include "lib/digests/pool.h"
#include "lib/text/mask.h"

namespace {

// Signed, since the limits are compared with numbers read from the configuration, which may be
// negative; they become unsigned after the range check.
constexpr std::int32_t kFewestThreads = 1;
constexpr std::int32_t kMostThreads = static_cast<std::int32_t>(kMostDigestThreads);
// A rolling scrub reads every file at least once a century.
constexpr std::int32_t kLongestCheckEvery = 36500;

// The console code page's non-breaking space, a blank to TrimTrailing too.
constexpr char kHardBlank = static_cast<char>(255);

// Without its trailing blanks, as TrimTrailing takes them, however long the value.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == kHardBlank)) text.pop_back();
  // Blanks at the front stay: only the end of the value is cut.
  return text;
}

// The algorithm's name as the key Checksum takes it: in capitals, with or without its dash.
bool NamesAlgorithm(const std::string& value, DigestAlgorithm algorithm) {
  // The value keeps its own dashes, so for an algorithm named SHA-256 both sha-256 and sha256
  // match, but sha2-56 does not. An empty value matches nothing.
  const std::string upper = UpperName(value);
  const std::string name = UpperName(FunctionsOf(algorithm).name);
  std::string bare(name);
  std::erase(bare, '-');
  return upper == name || upper == bare;
}

// The key that names the list of `algorithm`: List and the algorithm's name without its dash.
std::string ListNameKey(DigestAlgorithm algorithm) {
  // The dash goes because the configuration spells these keys without one: SHA-256 gives
  // ListSHA256. The result has to agree with the List keys in ConfigKeys, or a documented key
  // would never be read.
  std::string key = "List" + std::string(FunctionsOf(algorithm).name);
  std::erase(key, '-');
  return key;
}

// Lets ConfigurationProblems recognise the list keys in any letter case, built from the algorithms
// themselves, so that a new algorithm is covered without a change here.
bool IsListNameKey(std::string_view key) {
  return std::any_of(kDigestAlgorithms.begin(), kDigestAlgorithms.end(), [&](DigestAlgorithm algorithm) {
    const std::string name = ListNameKey(algorithm);
    return key.size() == name.size() && UpperName(key) == UpperName(name);
  });
}

// The value of the nearest layer that sets the key, and that layer's place.
std::string GetItem(const ConfigLayers& layers, std::string_view key, std::size_t* from = nullptr) {
  // The index is tested before it is decremented, so the loop runs from the last layer down to 0
  // without the unsigned index wrapping into the body. An empty value counts as not set and lets
  // the layer above answer.
  for (std::size_t i = layers.size(); i-- > 0;) {
    std::string value = layers[i]->GetItem(key);
    if (!value.empty()) {
      if (from != nullptr) *from = i;
      return value;
    }
  }
  // Nothing was found, and `from` is left as it was: a caller that reads it has to give it a
  // starting value.
  return std::string();
}

constexpr std::int32_t kDefaultWatchDelayMs = 1000;
constexpr std::int32_t kLongestWatchDelayMs = 3'600'000;

// Seconds with an optional fraction ("2", "0.5", "1.25"), in milliseconds; the default for
// anything else.
std::int32_t WatchDelayOf(const std::string& value) {
  // Adds the value up digit by digit in whole milliseconds, without floating point: "1.25" gives
  // 1000, then 200, then 50, so 1250. A second point or any other character gives the default.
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
        // Capped at each digit, so that ms stays small however many digits follow and the next
        // multiplication cannot overflow. For "12" it goes from 1000 to 10000 + 2000 = 12000.
        ms = std::min<std::int64_t>(ms * 10 + (c - '0') * 1000, kLongestWatchDelayMs);
      } else {
        // The scale runs 100, 10, 1 and then 0, so digits after the third add nothing and a long
        // fraction is cut off, not rounded.
        ms += (c - '0') * scale;
        scale /= 10;
      }
    } else {
      return kDefaultWatchDelayMs;
    }
  }
  // Without a digit ("" or ".") there is no number, and the default holds; "0" is a number and
  // gives no delay. The cap is applied once more because a fraction may have been added to a full
  // hour.
  return digits ? static_cast<std::int32_t>(std::min<std::int64_t>(ms, kLongestWatchDelayMs)) : kDefaultWatchDelayMs;
}

// Reads the sixteen keys of one block and records for each where its value came from. With three
// layers, a value from the middle one is both confined (not from the run's own file) and inherited
// (not from the folder's own); with a single layer it is neither.
TextBlockValues ReadBlock(const ConfigLayers& layers, std::string_view prefix, ConfinedValues* confined,
                          ConfinedValues* inherited) {
  TextBlockValues values;
  for (std::uint32_t digit = 0; digit < values.size(); ++digit) {
    // Starts at 0 for each key, since GetItem leaves it alone when no layer sets the key: an unset
    // value is then not confined.
    std::size_t from = 0;
    values[digit] = GetItem(layers, Join(prefix, HexText(digit, 1)), &from);
    confined->set(digit, from > 0);
    // The last layer is the folder's own; the walk marks a folder without one itself.
    inherited->set(digit, !values[digit].empty() && from + 1 < layers.size());
  }
  return values;
}

// The value of the nearest layer that has a line of the key, an empty value too, trailing blanks
// removed; none when no layer has one. So a key set to nothing can say "none" where its absence
// means a default.
std::optional<std::string> KeyLine(const ConfigLayers& layers, std::string_view key) {
  // Goes through the lines themselves, because GetItem cannot tell an empty value from a missing
  // key. Within a layer the first line of the key counts, as ConfigurationProblems tells for a key
  // set again.
  for (std::size_t i = layers.size(); i-- > 0;) {
    for (const ConfigItem& item : layers[i]->Items()) {
      if (item.has_equals && item.key.size() == key.size() && UpperName(item.key) == UpperName(key)) {
        return Trimmed(item.value);
      }
    }
  }
  return std::nullopt;
}

// Splits at spaces and tabs. A missing value takes the names in `absent`, while a present but
// empty one gives no names at all.
std::vector<std::string> NamesOf(const std::optional<std::string>& value, std::string_view absent) {
  std::vector<std::string> names;
  const std::string text = value ? *value : std::string(absent);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = text.find_first_not_of(" \t", at);
    // Only blanks are left, so there is no further name; without this the search for the end would
    // start from npos.
    if (start == std::string::npos) break;
    std::size_t end = text.find_first_of(" \t", start);
    if (end == std::string::npos) end = text.size();
    names.push_back(text.substr(start, end - start));
    at = end;
  }
  return names;
}

constexpr std::int32_t kDefaultFeedEntries = 50;
constexpr std::int32_t kMostFeedEntries = 1000;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool SameKey(std::string_view a, std::string_view b) { return a.size() == b.size() && UpperName(a) == UpperName(b); }

// Whether `key` is the table's key `known`, its number included.
bool IsKey(const ConfigKey& known, std::string_view key) {
  // The length is checked first, so that substr takes exactly as many characters as the known name
  // has. What is left over is the number and has to fit its kind: HeaderFile is not a Header key,
  // since "File" is not one hexadecimal digit, and FeedEntries is not Feed, which takes no number.
  if (key.size() < known.name.size() || !SameKey(key.substr(0, known.name.size()), known.name)) return false;
  const std::string_view number = key.substr(known.name.size());
  switch (known.number) {
    case ConfigKey::Number::kNone:
      return number.empty();
    case ConfigKey::Number::kHexDigit:
      return number.size() == 1 && IsHexDigit(number[0]);
    case ConfigKey::Number::kHexRun:
      // True for an empty rest too, which is how Exclude without a number passes.
      return std::all_of(number.begin(), number.end(), IsHexDigit);
  }
  return false;
}

// The checks of the values: what is wrong with one, for the line that tells it, or empty.
std::string ThreadsProblem(const std::string& value) {
  // This and the other checks get a trimmed value that is not empty, from ConfigurationProblems.
  // The range is the one ReadSettings applies to Threads.
  const std::int32_t threads = ConfigNumber(value);
  if (threads >= kFewestThreads && threads <= kMostThreads) return std::string();
  return "not a number from " + std::to_string(kFewestThreads) + " to " + std::to_string(kMostThreads) +
         ", using the default";
}

std::string CheckEveryProblem(const std::string& value) {
  const std::int32_t days = ConfigNumber(value);
  // A result of 0 is accepted only when the text is exactly 0, so that a text which merely comes
  // out as 0 is still told.
  if (days >= 0 && days <= kLongestCheckEvery && (days != 0 || Trimmed(value) == "0")) return std::string();
  return "not a number of days from 0 to " + std::to_string(kLongestCheckEvery) + ", every file is read";
}

std::string WatchDelayProblem(const std::string& value) {
  // Refuses the same texts for which WatchDelayOf takes its default: other characters, a second
  // point, or no digit at all.
  if (!std::all_of(value.begin(), value.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) ||
      std::count(value.begin(), value.end(), '.') > 1 || value == ".") {
    return "not a number of seconds (such as 2 or 0.5), using 1";
  }
  // Longer than the longest when the whole seconds are, or are just that and a fraction follows.
  const std::string whole = value.substr(0, value.find('.'));
  // Leading zeros go, so that lengths can be compared: "0003600" becomes "3600". For all zeros the
  // search gives npos, and the min turns that into the end of the text, which leaves an empty
  // string.
  const std::string digits = whole.substr(std::min(whole.find_first_not_of('0'), whole.size()));
  const std::string longest = std::to_string(kLongestWatchDelayMs / 1000);
  // True when a digit other than 0 follows the point: for "3600.5", but not for "3600.0" or
  // "3600.".
  const bool fraction =
      whole.size() < value.size() && value.find_first_not_of('0', whole.size() + 1) != std::string::npos;
  // Compared as text, so a number of any length is judged without overflow. More digits means
  // larger, and with equally many digits the order of the text is the order of the numbers: "3601"
  // is told, "3600" is not, "3600.5" is.
  if (digits.size() > longest.size() ||
      (digits.size() == longest.size() && (digits > longest || (digits == longest && fraction)))) {
    return "more than " + longest + " seconds, using " + longest;
  }
  return std::string();
}

std::string SortProblem(const std::string& value) {
  // kFolder is what an unknown value comes out as, and no value of the key is documented to ask
  // for it, so it serves as the sign of a bad one.
  return ListingOrderOf(value) == ListingOrder::kFolder ? "not Name, Date or Size, using the folder's order"
                                                        : std::string();
}

// ReadSettings uses this check too, to choose between the number and the default. The message
// spells out 1000 by hand, so it has to follow kMostFeedEntries.
std::string FeedEntriesProblem(const std::string& value) {
  const std::int32_t n = ConfigNumber(value);
  return n >= 1 && n <= kMostFeedEntries ? std::string() : "not a number from 1 to 1000, using the default";
}

std::string YesNoProblem(const std::string& value) {
  const std::string upper = UpperName(value);
  return upper == "YES" || upper == "NO" ? std::string() : "not Yes or No, using No";
}

std::string StyleProblem(const std::string& value) {
  const std::string upper = UpperName(value);
  return upper == "MODERN" || upper == "CLASSIC" ? std::string() : "not Modern or Classic, using Classic";
}

std::string FolderLinksProblem(const std::string& value) {
  const std::string upper = UpperName(value);
  return upper == "INDEX" || upper == "SLASH" ? std::string() : "not Index or Slash, using Index";
}

// Anything but Yes means No here, as ReadSettings compares with YES alone.
std::string NoIndexProblem(const std::string& value) {
  const std::string upper = UpperName(value);
  return upper == "YES" || upper == "NO" ? std::string() : "not Yes or No, using No";
}

// For keys that are on unless set to No. FolderLists uses it as well as Cache, since both fall
// back to Yes; a key that falls back to No needs one of the other checks, or its message would be
// untrue.
std::string CacheProblem(const std::string& value) {
  const std::string upper = UpperName(value);
  return upper == "YES" || upper == "NO" ? std::string() : "not Yes or No, using Yes";
}

std::string TreeListProblem(const std::string& value) {
  const std::string upper = UpperName(value);
  return upper == "YES" || upper == "NO" ? std::string() : "not Yes or No, using No";
}

// A list is a file of the folder: a plain name.
std::string ListNameProblem(const std::string& value) {
  // An empty name passes. ReadSettings uses this check as its filter too, so a name refused here
  // is not taken and the list keeps its own name.
  return value.find('/') != std::string::npos || value == "." || value == ".." ? "not a plain file name, using the "
                                                                                 "list's own name"
                                                                               : std::string();
}

std::string ChecksumFormatProblem(const std::string& value) {
  const std::string upper = UpperName(value);
  return upper == "BSD" || upper == "GNU" ? std::string() : "not BSD or GNU, using GNU";
}

// A name never holds "/": a mask with a folder part matches nothing.
std::string ExcludeProblem(const std::string& value) {
  // Takes off one trailing slash, the mark for folders only, before it looks for others: "build/"
  // is fine, while "/" leaves nothing and "a/b" or "build//" still hold a slash.
  const std::string_view mask = std::string_view(value).substr(0, value.size() - (value.ends_with('/') ? 1 : 0));
  return mask.empty() || mask.find('/') != std::string_view::npos ? "not a name or a mask of names, it excludes nothing"
                                                                  : std::string();
}

// The keys the store writes into its stamp group, which a file copied together may hold here.
bool IsStampKey(std::string_view key) {
  return SameKey(key, "vitrine_About") || SameKey(key, "vitrine_Copyright") || SameKey(key, "vitrine_CVS");
}

// The mask comes without its trailing slash, which `folders_only` stands for; such a rule never
// matches a file.
bool MatchesRule(std::string_view mask, bool folders_only, std::string_view name, bool folder) {
  return (folder || !folders_only) && MaskMatches(mask, name);
}

}  // namespace

VitrineOptions ReadOptions(const CommandLine& command_line) {
  VitrineOptions options;
  // The piece -h is in -help and --help too.
  options.help = command_line.IsOption("?") || command_line.IsOption("h");
  options.list_folders = command_line.IsOption("Dir");
  options.no_last_update = command_line.IsOption("NoLastUpdate");
  options.no_java = command_line.IsOption("NoJava");
  options.no_md5 = command_line.IsOption("NoMD5");
  options.no_total = command_line.IsOption("NoTotal");
  // Each list option adds its algorithm to the set, so -md5sum and -sha256sum together ask for
  // both lists.
  if (command_line.IsOption("MD5Sum")) options.checksum_lists = options.checksum_lists.With(DigestAlgorithm::kMD5);
  if (command_line.IsOption("SHA256Sum")) {
    options.checksum_lists = options.checksum_lists.With(DigestAlgorithm::kSHA256);
  }
  if (command_line.IsOption("SHA512Sum")) {
    options.checksum_lists = options.checksum_lists.With(DigestAlgorithm::kSHA512);
  }
  if (command_line.IsOption("B2Sum")) options.checksum_lists = options.checksum_lists.With(DigestAlgorithm::kBLAKE2b);
  options.no_cache = command_line.IsOption("NoCache");
  options.tree = command_line.IsOption("Tree");
  options.watch = command_line.IsOption("Watch");
  options.force = command_line.IsOption("Force");
  // -n is a piece of -NoMD5 and the other -No options: only the word itself asks for a dry run.
  options.dry_run = SaysWholeWord(command_line, "n") || command_line.IsOption("-dry-run");
  options.check = command_line.IsOption("Check");
  options.json = command_line.IsOption("Json");
  options.strict = command_line.IsOption("Strict");
  return options;
}

std::string UpperName(std::string_view name) {
  // Works byte by byte and keeps the length, which is why the key comparisons may check the sizes
  // first and skip the copies when they differ.
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), UpperChar);
  return upper;
}

bool IsExcluded(const Exclusions& exclusions, std::string_view name, bool folder) {
  // Tested before the rules, so that no "!" rule can list these files again. A name that is not
  // configured is empty and equals no entry.
  if (name == exclusions.page_name || name == exclusions.index_name || name == exclusions.feed_name) return true;
  // The configured masks only exclude, so one match is enough and their order does not matter.
  bool excluded =
      std::any_of(exclusions.ExcludedNames.begin(), exclusions.ExcludedNames.end(), [&](const std::string& value) {
        const bool folders_only = value.ends_with('/');
        return MatchesRule(std::string_view(value).substr(0, value.size() - (folders_only ? 1 : 0)), folders_only, name,
                           folder);
      });
  // Each later match overwrites the answer, so the order of the rules decides: with Exclude=*.log
  // and an ignore rule !keep.log, keep.log is first excluded and then listed, and a further rule
  // keep* would exclude it again. here_only is not looked at, so the rules passed in have to be
  // those that hold for this folder.
  for (const ExclusionRule& rule : exclusions.ignored) {
    if (MatchesRule(rule.mask, rule.folders_only, name, folder)) excluded = !rule.negated;
  }
  return excluded;
}

bool IsExcludeKey(std::string_view key) { return IsKey(ConfigKey{"Exclude", ConfigKey::Number::kHexRun, {}}, key); }

const std::vector<ConfigKey>& ConfigKeys() {
  using Number = ConfigKey::Number;
  // Built on the first call and kept for the whole run, so the reference stays good. An entry
  // without a check function has no value told as wrong. ReadSettings does not read this table: a
  // key added here is no longer told as unknown, but has an effect only once it is read there as
  // well.
  static const std::vector<ConfigKey> keys = {
      {"output", Number::kNone, "the page file; empty or absent: standard output"},
      {"Title", Number::kNone, "the page title"},
      {"Style", Number::kNone, "Modern or Classic (the default)", StyleProblem},
      {"Language", Number::kNone, "the modern page's language tag and words; en by default"},
      {"FolderLinks", Number::kNone, "Index (sub/index.html, the default) or Slash (sub/): a tree's folder links",
       FolderLinksProblem},
      {"NoIndex", Number::kNone, "Yes: the page asks search engines not to index it; No by default", NoIndexProblem},
      {"Json", Number::kNone, "the entry index beside the page; none by default"},
      // Checksum and CodePage values that name nothing known have lines of their own, from the run.
      {"Checksum", Number::kNone, "MD5 (the default), SHA256, SHA512 or BLAKE2b"},
      {"ChecksumFormat", Number::kNone, "BSD: every list in the tagged form; GNU (the default): each tool's own",
       ChecksumFormatProblem},
      {"TreeList", Number::kNone, "with -Tree, Yes: the top's lists name every file of the tree; No by default",
       TreeListProblem},
      {"FolderLists", Number::kNone, "with TreeList=Yes, No: no lists in the folders below the top", CacheProblem},
      {"ListMD5", Number::kNone, "the name of the list of -md5sum; md5sums.md5 by default", ListNameProblem},
      {"ListSHA256", Number::kNone, "the name of the list of -sha256sum; SHA256SUMS by default", ListNameProblem},
      {"ListSHA512", Number::kNone, "the name of the list of -sha512sum; SHA512SUMS by default", ListNameProblem},
      {"ListBLAKE2b", Number::kNone, "the name of the list of -b2sum; B2SUMS by default", ListNameProblem},
      {"Sort", Number::kNone, "Name, Date or Size; the folder's own order by default", SortProblem},
      {"HeaderFile", Number::kNone,
       "files shown above the modern page's listing, the first found; HEADER.md by default"},
      {"Readme", Number::kNone, "files shown below it, the first found; README.md README.txt README by default"},
      {"ListReadme", Number::kNone, "Yes: list the files shown as header and README too; No by default", YesNoProblem},
      {"Feed", Number::kNone, "an Atom feed of the newest files beside the page; none by default"},
      {"FeedEntries", Number::kNone, "how many files the feed carries, 1 to 1000; 50 by default", FeedEntriesProblem},
      {"Search", Number::kNone, "the search index of a modern tree at its top; vitrine-search.js by default"},
      {"Header", Number::kHexDigit, "a line of the page head"},
      {"TextBefore", Number::kHexDigit, "a line above the listing, or INCLUDE=file"},
      {"TextAtEnd", Number::kHexDigit, "a line at the end of the page, or INCLUDE=file"},
      {"Exclude", Number::kHexRun, "a name or mask (* and ?) not listed; a trailing / for folders only",
       ExcludeProblem},
      {"Sign", Number::kNone, "openpgp:KEYID, openpgp-clear:KEYID or minisign:KEYFILE: sign every checksum list",
       SignProblem},
      {"SignatureSuffix", Number::kNone, ".asc (the default), .gpg or .sign: the OpenPGP signature's suffix",
       SignatureSuffixProblem},
      {"Threads", Number::kNone, "files read at once, 1 to 1024; one per processor by default", ThreadsProblem},
      {"CodePage", Number::kNone, "the code page of text that is not UTF-8; 1252 by default"},
      {"Cache", Number::kNone, "Yes (the default) or No", CacheProblem},
      {"CheckEvery", Number::kNone, "with -Check, read every file once in that many days; 0: all", CheckEveryProblem},
      {"WatchDelay", Number::kNone, "seconds a watch waits after a change, up to 3600; 1 by default",
       WatchDelayProblem},
      {"LastRun", Number::kNone, "written by every complete run: the date of the run"},
  };
  return keys;
}

// Tells at most one problem for each line: the checks run from the form of the line to its key and
// then its value, and the first that finds something ends the line.
std::vector<std::string> ConfigurationProblems(const IniFile& configuration, const std::string& shown, bool below) {
  std::vector<std::string> problems;
  // Without the group the other checks have nothing to say about, so this line stands alone.
  if (!configuration.GroupFound() && !configuration.Created()) {
    problems.push_back(shown + ": no [vitrine] group, none of its lines are read");
    return problems;
  }
  // A key above every group is read by no one: a line put there in place of under [vitrine].
  for (const ConfigItem& item : configuration.ItemsBeforeGroups()) {
    // Lines without "=" or without a key are passed over here, as they set nothing wherever they
    // stand.
    if (item.has_equals && !item.key.empty()) {
      problems.push_back(shown + ":" + std::to_string(item.line) + ": " + item.key +
                         " stands above every group and is not read");
    }
  }
  const auto& keys = ConfigKeys();
  std::map<std::string, std::uint32_t> first_line;  // by upper-cased key
  for (const ConfigItem& item : configuration.Items()) {
    const std::string where = shown + ":" + std::to_string(item.line) + ": ";
    if (!item.has_equals) {
      problems.push_back(where + item.key + ": no key=value line, it is ignored");
      continue;
    }
    if (item.key.empty()) {
      problems.push_back(where + "no key before =, the line is ignored");
      continue;
    }
    const auto known =
        std::find_if(keys.begin(), keys.end(), [&](const ConfigKey& key) { return IsKey(key, item.key); });
    // A stamp key passes although the table does not have it, so `known` may be the end from here
    // on and must be tested before it is used.
    if (known == keys.end() && !IsStampKey(item.key)) {
      problems.push_back(where + "unknown key " + item.key);
      continue;
    }
    const std::string value = Trimmed(item.value);
    if (!IsExcludeKey(item.key)) {
      const auto [at, added] = first_line.emplace(UpperName(item.key), item.line);
      if (!added) {
        problems.push_back(where + item.key + " is set again, the line " + std::to_string(at->second) + " counts");
        continue;
      }
    }
    // ReadSettings takes these keys from the first layer alone, so in a folder's own file they
    // change nothing.
    if (below && (SameKey(item.key, "Threads") || SameKey(item.key, "TreeList") || SameKey(item.key, "FolderLists") ||
                  IsListNameKey(item.key))) {
      problems.push_back(where + item.key + " counts only in the run's own configuration, it is ignored here");
      continue;
    }
    // An empty value sets nothing, or says "none" where KeyLine reads the key, so it is not
    // checked.
    if (known == keys.end() || known->problem == nullptr || value.empty()) continue;
    if (const std::string wrong = known->problem(value); !wrong.empty()) {
      problems.push_back(where + item.key + "=" + value + ": " + wrong);
    }
  }
  return problems;
}

VitrineSettings ReadSettings(const VitrineOptions& options, const IniFile& configuration, std::string config_path) {
  // One layer is both the run's own and the last, so no block value comes out confined or
  // inherited.
  return ReadSettings(options, ConfigLayers{&configuration}, std::move(config_path));
}

VitrineSettings ReadSettings(const VitrineOptions& options, const ConfigLayers& layers, std::string config_path) {
  // There has to be at least one layer. Values that hold for the whole run are read from `first`,
  // the others through `item`, which asks the nearest layer that sets the key.
  const IniFile& first = *layers.front();
  const auto item = [&](std::string_view key) { return GetItem(layers, key); };
  VitrineSettings settings;
  settings.options = options;
  settings.page_name = Trimmed(item("output"));
  settings.title = item("Title");
  settings.order = ListingOrderOf(item("Sort"));
  settings.tagged_lists = UpperName(Trimmed(item("ChecksumFormat"))) == "BSD";
  settings.tree_list = UpperName(Trimmed(first.GetItem("TreeList"))) == "YES";
  // Depends on tree_list just above: FolderLists=No counts only together with TreeList=Yes, so
  // that a folder does not lose its lists when no list of the tree takes their place.
  settings.folder_lists = !settings.tree_list || UpperName(Trimmed(first.GetItem("FolderLists"))) != "NO";
  for (std::size_t i = 0; i < kDigestAlgorithmCount; ++i) {
    const std::string name = Trimmed(first.GetItem(ListNameKey(kDigestAlgorithms[i])));
    // A refused name leaves its place empty, which stands for the list's own name. The places
    // follow the order of kDigestAlgorithms.
    if (ListNameProblem(name).empty()) settings.list_names[i] = name;
  }
  const std::int32_t threads = first.GetLong("Threads");
  // A number out of range is not moved to the nearest limit: 2000 gives the default, not 1024. The
  // default itself is clamped, so the result is from 1 to kMostThreads on any machine.
  settings.threads = threads >= kFewestThreads && threads <= kMostThreads
                         ? static_cast<unsigned>(threads)
                         : std::clamp(DefaultDigestThreads(), 1u, static_cast<unsigned>(kMostThreads));
  const std::string code_page_value = Trimmed(item("CodePage"));
  settings.check_every_days = std::clamp<std::int32_t>(first.GetLong("CheckEvery"), 0, kLongestCheckEvery);
  std::int32_t code_page = 0;
  // The number has to come from the layer whose text was taken above, so the search goes from the
  // nearest layer again and stops at the first that sets the key, even when its number is of no
  // use.
  for (auto layer = layers.rbegin(); layer != layers.rend() && code_page_value.size() != 0; ++layer) {
    if (!(*layer)->GetItem("CodePage").empty()) {
      code_page = (*layer)->GetLong("CodePage");
      break;
    }
  }
  // 0 stands for no usable number. When the page is not known, the default stays in place and the
  // text is kept in unknown_code_page, so that the run can tell it.
  if (code_page != 0 && CodePage::Find(code_page) != nullptr) {
    settings.code_page = CodePage::Find(code_page);
  } else if (!code_page_value.empty()) {
    settings.unknown_code_page = code_page_value;
  }
  settings.watch_delay_ms = WatchDelayOf(Trimmed(item("WatchDelay")));
  // A dry run writes nothing, the digest cache included: every file is read.
  settings.cached = !options.no_cache && !options.dry_run && UpperName(Trimmed(item("Cache"))) != "NO";
  // Exclusions add up over the layers, from the first to the last, where other keys override each
  // other. The lines are read directly because a lookup by key would give one value, and inside
  // this loop `item` is a line, not the lookup above.
  for (const IniFile* layer : layers) {
    for (const ConfigItem& item : layer->Items()) {
      if (!item.has_equals || !IsExcludeKey(item.key)) continue;
      std::string mask = Trimmed(item.value);
      // An entry always has a name, so an unset key excludes nothing.
      if (!mask.empty()) settings.exclusions.ExcludedNames.push_back(std::move(mask));
    }
  }
  settings.style = UpperName(Trimmed(item("Style"))) == "MODERN" ? PageStyle::kModern : PageStyle::kClassic;
  settings.language = Trimmed(item("Language"));
  if (settings.language.empty()) settings.language = "en";
  settings.folder_links_slash = UpperName(Trimmed(item("FolderLinks"))) == "SLASH";
  settings.no_index = UpperName(Trimmed(item("NoIndex"))) == "YES";
  settings.json_name = Trimmed(item("Json"));
  settings.signing = ReadListSigning(Trimmed(item("Sign")), Trimmed(item("SignatureSuffix")));
  settings.exclusions.index_name = settings.json_name;
  const std::string checksum = Trimmed(item("Checksum"));
  // An absent key matches no algorithm and leaves MD5 without a word; a value that names none
  // leaves MD5 too, but is kept for the run to tell.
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
  // Set only when Identify succeeds with 0; otherwise it stays without a value, so that no entry
  // is compared with an identity that was never filled in. It is the first layer's file, the one
  // the run rewrites.
  if (first.Identify(&config_file) == 0) settings.exclusions.config_file = config_file;
  settings.header = ReadBlock(layers, "Header", &settings.header_confined, &settings.header_inherited);
  settings.text_before =
      ReadBlock(layers, "TextBefore", &settings.text_before_confined, &settings.text_before_inherited);
  settings.text_at_end =
      ReadBlock(layers, "TextAtEnd", &settings.text_at_end_confined, &settings.text_at_end_inherited);
  // Read with KeyLine because empty and absent differ: HeaderFile= shows no file, while without
  // the key HEADER.md is looked for.
  settings.header_names = NamesOf(KeyLine(layers, "HeaderFile"), "HEADER.md");
  settings.readme_names = NamesOf(KeyLine(layers, "Readme"), "README.md README.txt README");
  settings.list_readme = UpperName(Trimmed(item("ListReadme"))) == "YES";
  settings.feed_name = Trimmed(item("Feed"));
  settings.exclusions.feed_name = settings.feed_name;
  const std::string feed_entries = Trimmed(item("FeedEntries"));
  // An absent, malformed or out-of-range value gives 50; 5000 is not cut down to 1000.
  settings.feed_entries = FeedEntriesProblem(feed_entries).empty() ? ConfigNumber(feed_entries) : kDefaultFeedEntries;
  // The default applies only when no layer has the key: Search= gives an empty name, which means
  // no search index.
  settings.search_name = KeyLine(layers, "Search").value_or("vitrine-search.js");
  return settings;
}

// ReadBlock counts the last layer as the folder's own, so settings shared with a folder that has
// no configuration still show that layer's values as not inherited. This sets the marks anew for
// every value that is not empty; the confined marks stay as they were.
void MarkAllInherited(VitrineSettings* settings) {
  // One index serves all three blocks, as they share the type TextBlockValues and so its size.
  for (std::size_t key = 0; key < settings->header.size(); ++key) {
    settings->header_inherited.set(key, !settings->header[key].empty());
    settings->text_before_inherited.set(key, !settings->text_before[key].empty());
    settings->text_at_end_inherited.set(key, !settings->text_at_end[key].empty());
  }
}
