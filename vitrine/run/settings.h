// What a vitrine run is asked to do: its options and the configuration values it uses, read once.
#ifndef VITRINE_SETTINGS_H_
#define VITRINE_SETTINGS_H_

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/digests/algorithms.h"
#include "lib/command_line/command_line.h"
#include "lib/ini_file/ini_file.h"
#include "lib/platform/file.h"
#include "lib/text/encoding.h"
#include "lib/text/text.h"
#include "vitrine/listing/listing_order.h"
#include "vitrine/outputs/list_signing.h"

// The option words of the command line, as the run uses them.
struct VitrineOptions {
  bool help = false;            // -? or -h: the help screen and nothing else
  bool list_folders = false;    // -Dir
  bool no_last_update = false;  // -NoLastUpdate
  bool no_java = false;         // -NoJava
  bool no_md5 = false;          // -NoMD5
  bool no_total = false;        // -NoTotal
  DigestSet checksum_lists;     // -md5sum, -sha256sum, -sha512sum, -b2sum: the lists to write
  bool no_cache = false;        // -NoCache
  bool tree = false;            // -Tree: the current folder and every folder below it
  bool watch = false;           // -Watch: a run, then another after every change
  bool force = false;           // -Force: replace pages, indexes and lists vitrine did not write
  bool dry_run = false;         // -n, --dry-run: tell what would be written, write nothing
  bool check = false;           // -Check: verify the files the folder's lists name; write nothing
  bool json = false;            // -Json: a check's outcomes as JSON on standard output
  bool strict = false;          // -Strict: a check fails for NEW files too
};

// The options of `command_line`.
VitrineOptions ReadOptions(const CommandLine& command_line);

// A rule of a folder's ignore file: a mask that excludes, or with "!" lists again, the names it
// matches.
struct ExclusionRule {
  std::string mask;           // "*" and "?" as in folder-search masks, compared case-blind
  bool folders_only = false;  // written with a trailing "/"
  bool negated = false;       // written with a leading "!": lists again what a rule before excluded
  bool here_only = false;     // written with a leading "/": only in the ignore file's own folder
  bool operator==(const ExclusionRule&) const = default;
};

// The names that are not listed: the configured ones and the page's own. The configuration file
// is listed, but it gets no checksum, since the run rewrites it at its end; it is told by what it
// is (its device and inode), not by its name, so a link to it is told too.
struct Exclusions {
  // The values of the Exclude keys, trailing blanks removed, in file order: masks ("*", "?"),
  // case-blind; one that ends with "/" matches folders only. Unset keys left out.
  std::vector<std::string> ExcludedNames;
  // The rules of the ignore files of the folder and the folders above it in a tree, the top's
  // first; they come after ExcludedNames, and the last rule that matches a name decides.
  std::vector<ExclusionRule> ignored;
  // The page's and the index's names as configured: files this program writes, whose names
  // mean their bytes, so an entry that differs from them only by case is listed.
  std::string page_name;
  std::string index_name;
  // The feed's name (exact, as the page's). The files a page shows in place of listing them differ
  // from folder to folder, and are the folder's plan's.
  std::string feed_name;
  std::string config_path;  // the configuration file's full path, as found, for a person to read
  std::optional<platform::FileIdentity> config_file;  // the configuration file, when it can be told
};

// A name upper-cased as the exclusions are: every byte through UpperChar.
std::string UpperName(std::string_view name);

// True when the entry `name` (no folder part; a folder when `folder`) matches a configured mask
// and no later ignore rule lists it again, or a rule of the ignore files excludes it; always for
// exactly the page's or the index's name.
bool IsExcluded(const Exclusions& exclusions, std::string_view name, bool folder = false);

// The key Exclude, alone or followed by any number of hexadecimal digits (Exclude01 to Exclude32
// as always, Exclude1, Exclude7F, Exclude): every line of such a key is one exclusion.
bool IsExcludeKey(std::string_view key);

// What a person should know about the group [vitrine] of `configuration`, the file shown as
// `shown`: one line for each key that is unknown, set again, out of range or malformed, with its
// line number ("vitrine.ini:7: unknown key Titel"), and one when the file has no such group. A
// folder's own file in a tree (`below`) is also told where it sets a key that only the run's
// configuration sets.
std::vector<std::string> ConfigurationProblems(const IniFile& configuration, const std::string& shown,
                                               bool below = false);

// A key of the group [vitrine]: every key this program reads or writes there, documented in the
// manual page, the README and the example configuration.
struct ConfigKey {
  std::string_view name;  // a numbered key: the name before its number
  enum class Number {
    kNone,      // the name alone
    kHexDigit,  // followed by one hexadecimal digit, 0 to F
    kHexRun,    // followed by any number of hexadecimal digits, also none
  } number = Number::kNone;
  std::string_view takes;  // what its value is, for a person
  // What is wrong with a value of the key (trailing blanks removed, not empty), for the line that
  // tells it; empty when nothing is. None for a key whose every value is good.
  std::string (*problem)(const std::string& value) = nullptr;
};

// Every key, in the order the manual page tells them.
const std::vector<ConfigKey>& ConfigKeys();

// The 16 values of a text block's keys, prefix followed by 0 to 9, then A to F, as the
// configuration holds them.
using TextBlockValues = std::array<std::string, 16>;

// Which values of a block a subfolder's own configuration set in a tree run, by key: an include
// they name must stay inside the tree.
using ConfinedValues = std::bitset<16>;

// The look of the page: the key Style.
enum class PageStyle {
  kClassic,  // HTML 3.2 as it has always been: absent or any value but Modern
  kModern,   // HTML5 in UTF-8 for today's browsers and phones
};

struct VitrineSettings {
  VitrineOptions options;
  std::string page_name;  // the output key, trailing blanks removed; empty: standard output
  std::string title;      // the key Title, whole; empty when absent
  // The key Sort: Name, Date or Size in any letter case; the folder's order when absent or any
  // other value.
  ListingOrder order = ListingOrder::kFolder;
  PageStyle style = PageStyle::kClassic;  // the key Style
  std::string language;                   // the Language key: the modern page's lang, "en" when absent
  // The key FolderLinks: a tree's pages link to their folders as "sub/" (slash), which servers with
  // index pages and readers of listings expect, or as "sub/index.html" (index, the default), which
  // file:// and every static host serve.
  bool folder_links_slash = false;
  bool no_index = false;  // the key NoIndex=Yes: the page asks search engines not to index it
  // The Json key, trailing blanks removed: the file beside the page that lists the entries as
  // data; empty for none. It is not listed itself.
  std::string json_name;
  // The checksum the page shows, by the key Checksum: SHA256, SHA512 (also written SHA-256 and
  // SHA-512) or BLAKE2b, in any letter case; MD5 otherwise.
  DigestAlgorithm checksum = DigestAlgorithm::kMD5;
  // The value of Checksum when it names no algorithm this program computes (MD5 is taken
  // instead); empty otherwise.
  std::string unknown_checksum;
  // The key ChecksumFormat: BSD writes every list in the tagged form ("SHA256 (name) = digest");
  // GNU, absent or anything else: each list in its tool's own form.
  bool tagged_lists = false;
  // With -Tree, the key TreeList=Yes: the top folder's lists name every listed file of the tree by
  // its path from the top, so that one list checks the whole tree. FolderLists=No (with it) leaves
  // the other folders without lists of their own. Both from the run's own configuration.
  bool tree_list = false;
  bool folder_lists = true;
  // The keys ListMD5, ListSHA256, ListSHA512 and ListBLAKE2b: the names of the lists, by
  // algorithm; empty for the list's own name. From the run's own configuration.
  std::array<std::string, kDigestAlgorithmCount> list_names;
  // The key Threads: the whole run's threads, 1 to 1024 (kMostDigestThreads); the usable
  // processors (at most that) when absent, not a number or out of range. Only the run's own
  // configuration sets it; a folder of a tree takes a share of it where it is listed.
  unsigned threads = 1;
  // The key CodePage: the code page of text that is not UTF-8; 1252 when absent or not known.
  const CodePage* code_page = &CodePage::Default();
  std::string unknown_code_page;  // the value of CodePage when it names no code page known here
  bool cached = true;             // digests may come from the cache: neither -NoCache nor Cache=No
  // The key WatchDelay: how long a watch waits after a change for the next before it runs, in
  // milliseconds; seconds in the key, a fraction allowed (0.5). 1 second when absent or not a
  // number, at most an hour.
  std::int32_t watch_delay_ms = 1000;
  // The key CheckEvery: with -Check, a rolling scrub that reads every file once in that many
  // days (folder_check.h); 0 (absent, not a number, or 0) for a check that reads everything.
  // At most 36500.
  std::int32_t check_every_days = 0;
  // The keys Sign and SignatureSuffix: how every checksum list of the run is signed.
  ListSigning signing;
  Exclusions exclusions;  // the Exclude keys, the page's and the index's names, the ignore files' rules
  // The keys Header0 to HeaderF, TextBefore0 to TextBeforeF and TextAtEnd0 to TextAtEndF, without
  // the blanks after "=", of any length (an unset key empty), and which of them a subfolder's own
  // configuration set.
  TextBlockValues header;
  TextBlockValues text_before;
  TextBlockValues text_at_end;
  ConfinedValues header_confined;
  ConfinedValues text_before_confined;
  ConfinedValues text_at_end_confined;
  // Which values of a block a tree's folder takes from a configuration above its own: an include
  // they name that the folder lacks is skipped, since such a key names a file that only some
  // folders have. The run's configuration is the top folder's own. Settled once where a tree's
  // folder gets its settings, which the folders below without a configuration of their own share.
  ConfinedValues header_inherited;
  ConfinedValues text_before_inherited;
  ConfinedValues text_at_end_inherited;
  // The files the modern page shows above its listing (the key HeaderFile, HEADER.md when absent)
  // and below it (the key Readme, README.md README.txt README when absent): names separated by
  // blanks, the first the folder has counts; a key set to nothing names none. They are not
  // listed, unless ListReadme=Yes. The ones a folder has are chosen before its listing
  // (ChooseShownFiles).
  std::vector<std::string> header_names;
  std::vector<std::string> readme_names;
  bool list_readme = false;
  // The key Feed: the Atom feed written beside the page (in a tree, the top's covers the whole
  // tree); empty for none. FeedEntries: how many of the newest files it carries, 1 to 1000, 50
  // when absent.
  std::string feed_name;
  std::int32_t feed_entries = 50;
  // The key Search: in a tree run of the modern page, the search index of the whole tree written
  // at the top; vitrine-search.js when absent, none when set to nothing.
  std::string search_name;
};

// Every value of the blocks of `settings` counted as taken from above, for a tree's folder that
// has no configuration of its own.
void MarkAllInherited(VitrineSettings* settings);

// The settings of a run from its options and the group [vitrine] of `configuration`, the file
// shown as `config_path`.
VitrineSettings ReadSettings(const VitrineOptions& options, const IniFile& configuration, std::string config_path);

// The configurations of a folder in a tree run, the one found for the run first, then the own
// vitrine.ini of each folder on the way down that has one, each with its group [vitrine]
// selected.
using ConfigLayers = std::vector<const IniFile*>;

// The same from layered configurations: a value set in a later layer overrides the earlier ones
// (a key without a value sets nothing), a later layer's exclusions add to theirs. Threads, the
// run's whole pool, and the configuration file the run rewrites come from the first layer; a text
// block value set by any later layer is confined.
VitrineSettings ReadSettings(const VitrineOptions& options, const ConfigLayers& layers, std::string config_path);

#endif  // VITRINE_SETTINGS_H_
