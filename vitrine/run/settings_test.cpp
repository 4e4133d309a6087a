/*
 * Checks how INI text turns into VitrineSettings, and that the documents name the same keys as the
 * program's table. The settings tests write small files to the temporary folder, load them with
 * IniFile::Init and compare what ReadSettings makes of one file or of two layers; the exclusion
 * test fills its Exclusions by hand. The key tests pull names out of the documents and the help
 * text, look them up with TableKeyOf, then walk ConfigKeys() for keys left out. Temporary names
 * differ only by process id, so tests within one process must not run at the same time.
 */
#include "vitrine/run/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/digests/pool.h"
#include "lib/platform/console.h"
#include "vitrine/run/usage.h"

// clang-format off: the cases below are tables laid out by hand, a case a line.

namespace {

namespace fs = std::filesystem;

// The keys are numbered in hexadecimal: the fiftieth is Exclude32.
TEST(SettingsTest, ReadsTheConfiguredValuesOnce) {
  const fs::path path = fs::temp_directory_path() / ("settings-test-" + std::to_string(getpid()) + ".ini");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // Init opens the file. Binary mode keeps the "\r\n" as written on platforms that translate line
  // ends.
  std::ofstream(path, std::ios::binary) << "[vitrine]\r\n"
                                           "Exclude01=secret.TXT  \r\n"
                                           "Exclude0A=tenth\r\n"
                                           "Exclude32=fiftieth\r\n"
                                           "Exclude33=beyond\r\n"
                                           "output=Index.html \r\n"
                                           "Cache=no \r\n"
                                           "Threads=3\r\n"
                                           "Sort=Date\r\n"
                                           "HeaderF=  <b>\r\n";
  IniFilePtr configuration = IniFile::Init(path.string(), "vitrine", "vitrine");
  const VitrineSettings settings = ReadSettings(VitrineOptions{}, *configuration, path.string());
  fs::remove(path);

  // Exclude33 is number 51, so the keys do not stop at the fiftieth. The blanks after "secret.TXT"
  // are dropped, its letter case stays. The parentheses around the vector keep the commas in its
  // braces from splitting the macro's arguments.
  EXPECT_EQ(settings.exclusions.ExcludedNames, (std::vector<std::string>{"secret.TXT", "tenth", "fiftieth", "beyond"}));
  EXPECT_EQ(settings.page_name, "Index.html");
  EXPECT_EQ(settings.exclusions.page_name, "Index.html");
  EXPECT_EQ(settings.exclusions.config_path, path.string());
  EXPECT_FALSE(settings.cached);
  EXPECT_EQ(settings.threads, 3u);
  EXPECT_EQ(settings.order, ListingOrder::kDate);
  // The digit after Header is the index in hexadecimal: F is 15.
  EXPECT_EQ(settings.header[15], "<b>");  // the blanks after "=" are no part of the value
  EXPECT_EQ(settings.header[0], "");
}

// Reads the settings of a file whose [vitrine] section holds just `group`, with default options.
// The caller supplies the line ends. The result is returned by value, after the file is gone, so
// callers can compare several results side by side.
VitrineSettings SettingsOf(const std::string& group) {
  const fs::path path = fs::temp_directory_path() / ("settings-test-" + std::to_string(getpid()) + ".ini");
  std::ofstream(path, std::ios::binary) << "[vitrine]\r\n" << group;
  IniFilePtr configuration = IniFile::Init(path.string(), "vitrine", "vitrine");
  VitrineSettings settings = ReadSettings(VitrineOptions{}, *configuration, path.string());
  fs::remove(path);
  return settings;
}

// Threads is the run's whole pool, always within its range: every user of it takes it as it is.
TEST(SettingsTest, ThreadsIsAlwaysANumberOfThreadsInItsRange) {
  // The expected default depends on the machine, so it is computed here with the same upper limit
  // instead of being written as a number. A value out of range falls back to this default and is
  // not clamped: 1025 gives `processors`, not 1024.
  const unsigned processors = std::min(DefaultDigestThreads(), kMostDigestThreads);
  const struct {
    const char* group;
    unsigned threads;
  } cases[] = {
      {"", processors},
      {"Threads=\r\n", processors},
      {"Threads=0\r\n", processors},
      {"Threads=-3\r\n", processors},
      {"Threads=1025\r\n", processors},
      {"Threads=many\r\n", processors},
      {"Threads=1\r\n", 1},
      {"Threads=1024\r\n", 1024},
  };
  for (const auto& c : cases) EXPECT_EQ(SettingsOf(c.group).threads, c.threads) << c.group;
}

TEST(SettingsTest, PageStyleLanguageJsonAndChecksum) {
  // A section without keys shows the defaults.
  const VitrineSettings plain = SettingsOf("");
  EXPECT_EQ(plain.style, PageStyle::kClassic);
  EXPECT_EQ(plain.language, "en");
  EXPECT_EQ(plain.json_name, "");
  EXPECT_EQ(plain.checksum, DigestAlgorithm::kMD5);
  EXPECT_EQ(plain.unknown_checksum, "");
  EXPECT_TRUE(plain.exclusions.ExcludedNames.empty());

  const VitrineSettings modern = SettingsOf("Style=modern \r\nLanguage=de-CH\r\nJson=Index.JSON \r\nChecksum=md5\r\n");
  EXPECT_EQ(modern.style, PageStyle::kModern);
  EXPECT_EQ(modern.language, "de-CH");
  EXPECT_EQ(modern.json_name, "Index.JSON");
  // The index is not listed on the page, nor in itself.
  EXPECT_EQ(modern.exclusions.index_name, "Index.JSON");
  // The Json name reaches the exclusions without any Exclude key being set.
  EXPECT_TRUE(IsExcluded(modern.exclusions, "Index.JSON"));
  EXPECT_EQ(modern.checksum, DigestAlgorithm::kMD5);
  EXPECT_EQ(modern.unknown_checksum, "");

  // The whole word must match, so "Modernist" does not count as Modern, and a leading ";" turns
  // the line into a comment. Blanks around the "=", as in the case after the loop, do no harm.
  for (const char* style : {"Style=Modernist\r\n", "Style=Classic\r\n", ";Style=Modern\r\n"}) {
    EXPECT_EQ(SettingsOf(style).style, PageStyle::kClassic) << style;
  }
  EXPECT_EQ(SettingsOf("Style = Modern\r\n").style, PageStyle::kModern);
  // An unknown algorithm falls back to MD5, while its name, without the trailing blank, is kept in
  // unknown_checksum. That field stays empty for a known name such as "md5" above.
  const VitrineSettings unknown = SettingsOf("Checksum=CRC32 \r\n");
  EXPECT_EQ(unknown.checksum, DigestAlgorithm::kMD5);
  EXPECT_EQ(unknown.unknown_checksum, "CRC32");
}

// The configured masks without regard to case, a trailing "/" for folders only, then the ignore
// rules, the last that matches deciding; the page and the index, which this program writes, by
// their exact names.
TEST(SettingsTest, ExclusionsMatchMasksThenIgnoreRules) {
  Exclusions exclusions;
  // The literal is split after "\x9A" because a hexadecimal escape takes in every hex digit that
  // follows, and B and E are such digits. The case "\x81" "ber" must match this mask, so ignoring
  // case goes beyond ASCII letters.
  exclusions.ExcludedNames = {"SECRET.TXT",
                              "\x9A"
                              "BER",
                              "*.pyc", "cache/", "draft?.md"};
  // As the cases below show, the first flag limits a rule to folders (the folder "build" is
  // excluded, the file is not) and the second lists a name again. Order matters: "keep.log"
  // matches "*.log" first, then its own later rule, which decides.
  exclusions.ignored = {{"*.log", false, false, false},
                        {"keep.log", false, true, false},
                        {"build", true, false, false},
                        {"a.pyc", false, true, false},
                        {"tmp*", false, false, true}};
  exclusions.page_name = "index.html";
  exclusions.index_name = "index.json";
  exclusions.config_path = "/etc/vitrine.ini";
  struct Case {
    const char* name;
    bool folder;
    bool excluded;
  };
  // A mask must cover the whole name: "secret.txt.bak", "secret.tx" and "SECRET.TXT " with its
  // trailing blank stay listed, and "?" stands for exactly one character, so "draft10.md" does not
  // match "draft?.md". "vitrine.ini" stays listed too: sharing the last part of config_path is not
  // enough to be excluded.
  const Case cases[] = {
      {"secret.txt", false, true},
      {"Secret.Txt", false, true},
      {"index.html", false, true},
      {"Index.HTML", false, false},
      {"index.json", false, true},
      {"INDEX.JSON", false, false},
      {"\x81"
       "ber",
       false, true},
      {"secret.txt.bak", false, false},
      {"secret.tx", false, false},
      {"SECRET.TXT ", false, false},
      {"vitrine.ini", false, false},
      {"b.PYC", false, true},
      {"b.pyc.txt", false, false},
      {"cache", true, true},
      {"cache", false, false},  // a file of a folder-only mask's name
      {"draft1.md", false, true},
      {"draft10.md", false, false},
      {"x.log", false, true},
      {"keep.log", false, false},  // listed again by a later rule
      {"build", true, true},
      {"build", false, false},
      {"a.pyc", false, false},  // an ignore rule lists again what the configuration excludes
      {"tmp1", false, true},
  };
  // The folder flag is printed after the name because "cache" and "build" appear both as a folder
  // and as a file: a failure reads "cache1" or "cache0".
  for (const Case& c : cases) EXPECT_EQ(IsExcluded(exclusions, c.name, c.folder), c.excluded) << c.name << c.folder;
}

// The forms of the lists: ChecksumFormat in any letter case; FolderLists counts only beside a
// tree list, which the run's own configuration alone asks for.
TEST(SettingsTest, ListFormsAndTheTreeList) {
  // An unknown form such as "tags" leaves the lists untagged, the same as GNU and as no key at
  // all.
  const struct {
    const char* group;
    bool tagged, tree_list, folder_lists;
  } cases[] = {
      {"", false, false, true},
      {"ChecksumFormat=bsd \r\n", true, false, true},
      {"ChecksumFormat=GNU\r\n", false, false, true},
      {"ChecksumFormat=tags\r\n", false, false, true},
      {"TreeList=Yes\r\n", false, true, true},
      {"TreeList=yes\r\nFolderLists=no\r\n", false, true, false},
      {"FolderLists=No\r\n", false, false, true},
  };
  for (const auto& c : cases) {
    const VitrineSettings settings = SettingsOf(c.group);
    EXPECT_EQ(settings.tagged_lists, c.tagged) << c.group;
    EXPECT_EQ(settings.tree_list, c.tree_list) << c.group;
    EXPECT_EQ(settings.folder_lists, c.folder_lists) << c.group;
  }
  // Only a plain file name is accepted for a list: "sub/SUMS" and ".." leave their entries empty.
  // The name for BLAKE2b lands at index 3.
  const VitrineSettings named = SettingsOf("ListBLAKE2b=b2sums.txt \r\nlistsha256=sub/SUMS\r\nListMD5=..\r\n");
  EXPECT_EQ(named.list_names, (std::array<std::string, kDigestAlgorithmCount>{"", "", "", "b2sums.txt"}));
  // Both files exist at the same time here, so they need different names besides the process id.
  const fs::path top = fs::temp_directory_path() / ("settings-top-" + std::to_string(getpid()) + ".ini");
  const fs::path own = fs::temp_directory_path() / ("settings-own-" + std::to_string(getpid()) + ".ini");
  std::ofstream(top, std::ios::binary) << "[vitrine]\r\nTreeList=Yes\r\n";
  std::ofstream(own, std::ios::binary) << "[vitrine]\r\nTreeList=No\r\nFolderLists=No\r\nChecksumFormat=BSD\r\n"
                                          "ListBLAKE2b=b2\r\n";
  IniFilePtr top_config = IniFile::Init(top.string(), "vitrine", "vitrine");
  IniFilePtr own_config = IniFile::Init(own.string(), "vitrine", "vitrine");
  // The run's own configuration comes first and the folder's second; a later layer overrides an
  // earlier one. The layers are built from raw pointers, so both IniFilePtr objects have to
  // outlive the call.
  const VitrineSettings below =
      ReadSettings(VitrineOptions{}, ConfigLayers{top_config.get(), own_config.get()}, top.string());
  const std::vector<std::string> told = ConfigurationProblems(*own_config, "sub/vitrine.ini", true);
  fs::remove(top);
  fs::remove(own);
  // The folder's TreeList=No and FolderLists=No have no effect, so the top's Yes and the default
  // for folder lists stand.
  EXPECT_TRUE(below.tree_list);
  EXPECT_TRUE(below.folder_lists);
  EXPECT_TRUE(below.tagged_lists);  // a folder's own form counts for its own lists
  EXPECT_EQ(told, (std::vector<std::string>{"sub/vitrine.ini:2: TreeList counts only in the run's own configuration, "
                                            "it is ignored here",
                                            "sub/vitrine.ini:3: FolderLists counts only in the run's own "
                                            "configuration, it is ignored here",
                                            "sub/vitrine.ini:5: ListBLAKE2b counts only in the run's own "
                                            "configuration, it is ignored here"}));
  EXPECT_EQ(below.list_names[3], "");
}

// A folder's own configuration overrides what it sets and adds its exclusions; what it leaves
// unset, and the run's whole pool, stay the top's.
TEST(SettingsTest, ALaterLayerOverridesItsKeysAndAddsItsExclusions) {
  const fs::path top = fs::temp_directory_path() / ("settings-top-" + std::to_string(getpid()) + ".ini");
  const fs::path own = fs::temp_directory_path() / ("settings-own-" + std::to_string(getpid()) + ".ini");
  std::ofstream(top, std::ios::binary) << "[vitrine]\r\nTitle=Top\r\nSort=Name\r\nExclude01=a\r\n"
                                          "Threads=2\r\noutput=index.html\r\nHeader0=<meta top>\r\n"
                                          "Readme=A.md  B.txt\r\nFeed=feed.xml\r\nTextBefore0=INCLUDE=x\r\n";
  // Three ways a folder's key can fail to replace the top's value or the default: Threads belongs
  // to the run, an empty Sort leaves the top's order, and FeedEntries=5000 is out of range. An
  // empty HeaderFile does count, and empties the list of names.
  std::ofstream(own, std::ios::binary) << "[vitrine]\r\nTitle=Own\r\nExclude01=b\r\nThreads=7\r\nSort=\r\n"
                                          "HeaderFile=\r\nTextBefore1=own\r\nFeedEntries=5000\r\n";
  IniFilePtr top_config = IniFile::Init(top.string(), "vitrine", "vitrine");
  IniFilePtr own_config = IniFile::Init(own.string(), "vitrine", "vitrine");
  const VitrineSettings settings =
      ReadSettings(VitrineOptions{}, ConfigLayers{top_config.get(), own_config.get()}, top.string());
  platform::FileIdentity top_identity;
  // The identity is taken while the file still exists, and with an ASSERT, because the inode
  // comparison at the end would mean nothing without it.
  ASSERT_EQ(top_config->Identify(&top_identity), 0);
  fs::remove(top);
  fs::remove(own);

  EXPECT_EQ(settings.title, "Own");
  EXPECT_EQ(settings.order, ListingOrder::kName);
  EXPECT_EQ(settings.page_name, "index.html");
  EXPECT_EQ(settings.header[0], "<meta top>");
  // Both layers set Exclude01, yet both values are kept, the top's first: exclusions add up even
  // under the same number.
  EXPECT_EQ(settings.exclusions.ExcludedNames, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(settings.threads, 2u);
  // A key set to nothing says "none" where its absence means the default.
  EXPECT_EQ(settings.readme_names, (std::vector<std::string>{"A.md", "B.txt"}));
  EXPECT_TRUE(settings.header_names.empty());
  EXPECT_EQ(settings.search_name, "vitrine-search.js");
  EXPECT_EQ(settings.feed_name, "feed.xml");
  EXPECT_EQ(settings.feed_entries, 50);  // out of range
  // Only what the folder's own configuration sets is its own.
  EXPECT_TRUE(settings.text_before_inherited.test(0));
  // Entry 0 comes from the top and is inherited, entry 1 is the folder's own. Entry 2 is set by
  // neither, and so does not count as inherited.
  EXPECT_FALSE(settings.text_before_inherited.test(1));
  EXPECT_FALSE(settings.text_before_inherited.test(2));
  ASSERT_TRUE(settings.exclusions.config_file);
  // The settings remember the file whose path was passed to ReadSettings, the top's, not the
  // folder's own.
  EXPECT_EQ(settings.exclusions.config_file->inode, top_identity.inode);
}

// WatchDelay is seconds, a fraction allowed; anything that is not such a number keeps the default.
TEST(SettingsTest, WatchDelayInSeconds) {
  // A null value leaves the key out. "0" is a valid delay and not a request for the default. A
  // number that is too large is cut to 3,600,000 ms, an hour, whereas malformed text such as
  // "1.2.3" gives the default of 1000.
  const struct {
    const char* value;
    std::int32_t ms;
  } cases[] = {
      {nullptr, 1000}, {"2", 2000}, {"0.5", 500},    {"1.25 ", 1250},         {".2", 200}, {"0", 0}, {"1s", 1000},
      {"-3", 1000},    {".", 1000}, {"1.2.3", 1000}, {"99999999", 3'600'000},
  };
  for (const auto& c : cases) {
    // The null test comes first because adding a null pointer to a std::string is undefined.
    const std::string group = c.value == nullptr ? "" : std::string("WatchDelay=") + c.value + "\r\n";
    EXPECT_EQ(SettingsOf(group).watch_delay_ms, c.ms) << (c.value == nullptr ? "absent" : c.value);
  }
}

}  // namespace

// The documents that name the keys: the manual page, the README and the example configuration
// must name every key of the table and no key the program does not read.
std::string SourceFile(const std::string& name) {
  // A file that can not be opened yields an empty string, not an error; the caller has to check
  // for that.
  std::ifstream in(fs::path(VT_SOURCE_DIR) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits at line feeds and drops one carriage return before each. A line feed at the very end adds
// no empty line, but a last line without one still counts: "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(at, lf - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = lf + 1;
  }
  return lines;
}

// A name as a document writes a key: up to its "=".
std::string KeyPart(const std::string& word) { return word.substr(0, word.find('=')); }

bool LooksLikeKey(const std::string& word) {
  // The casts to unsigned char are needed because the character tests are undefined for negative
  // values, which bytes beyond ASCII have where char is signed.
  return !word.empty() && std::isalpha(static_cast<unsigned char>(word[0])) &&
         std::all_of(word.begin(), word.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The bold words of the tag lines in the manual page's CONFIGURATION section.
std::vector<std::string> ManPageKeys(const std::string& text) {
  std::vector<std::string> keys;
  bool in_section = false, tag = false;
  for (const std::string& line : Lines(text)) {
    // A section heading switches reading on or off; other lines leave it as it was.
    if (line.starts_with(".SH")) in_section = line == ".SH CONFIGURATION";
    if (!in_section) continue;
    if (line == ".TP") {
      tag = true;
      continue;
    }
    // Only the line right after ".TP" is the tag. The flag is cleared at once, so the description
    // below it is not searched for keys.
    if (!tag) continue;
    tag = false;
    std::vector<std::string> words;
    // Starting at the first blank skips the macro's own name, such as ".BI".
    for (std::size_t at = line.find(' '); at != std::string::npos && at < line.size();) {
      while (at < line.size() && line[at] == ' ') ++at;
      if (at >= line.size()) break;
      // A quoted word runs through its closing quote. When that is missing, find returns npos and
      // adding 1 wraps it to 0, which the next line turns into the rest of the line. The quotes
      // stay on the word, so LooksLikeKey refuses it.
      std::size_t end = line[at] == '"' ? line.find('"', at + 1) + 1 : line.find(' ', at);
      if (end == 0 || end == std::string::npos) end = line.size();
      words.push_back(line.substr(at, end - at));
      at = end;
    }
    const bool alternating = line.starts_with(".BI ") || line.starts_with(".BR ");
    // ".BI" and ".BR" switch fonts from word to word, starting with bold, so only words 0, 2, 4
    // and so on are bold. ".BI Threads= number" gives "Threads=" and skips "number".
    for (std::size_t i = 0; i < words.size(); i += alternating ? 2 : 1) {
      if (const std::string key = KeyPart(words[i]); LooksLikeKey(key)) keys.push_back(key);
    }
  }
  return keys;
}

// The words in backticks in the first column of the README's table of keys.
std::vector<std::string> ReadmeKeys(const std::string& text) {
  std::vector<std::string> keys;
  bool in_table = false;
  for (const std::string& line : Lines(text)) {
    if (line.starts_with("| Key | Use |")) {
      in_table = true;
      continue;
    }
    if (!in_table) continue;
    // The first line without a bar ends the table. The rule under the heading starts with a bar
    // but holds no backticks, so it adds nothing.
    if (!line.starts_with("|")) break;
    const std::string cell = line.substr(1, line.find('|', 1) - 1);
    // Takes the backticks in pairs: a cell with `Title=` and `Sort` gives Title and Sort. A
    // backtick without a partner ends the search.
    for (std::size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
      const std::size_t end = cell.find('`', at + 1);
      if (end == std::string::npos) break;
      if (const std::string key = KeyPart(cell.substr(at + 1, end - at - 1)); LooksLikeKey(key)) keys.push_back(key);
      at = end + 1;
    }
  }
  return keys;
}

// The keys of the example configuration's lines, and of its examples that a ";" alone turns off.
std::vector<std::string> ExampleKeys(const std::string& text) {
  std::vector<std::string> keys;
  for (std::string line : Lines(text)) {
    // Just one ";" is removed. In a remark such as "; Sort=Name" a blank is left in front, so
    // LooksLikeKey refuses it and prose is not mistaken for a key.
    if (line.starts_with(';')) line.erase(0, 1);
    // KeyPart returns the whole word when there is no "=", so without this test a remark of a
    // single word would pass as a key.
    if (line.find('=') == std::string::npos) continue;
    if (const std::string key = KeyPart(line); LooksLikeKey(key)) keys.push_back(key);
  }
  return keys;
}

// The table's key that a document's name is, its number included; none for another name.
const ConfigKey* TableKeyOf(const std::string& name) {
  for (const ConfigKey& key : ConfigKeys()) {
    if (!name.starts_with(key.name)) continue;
    const std::string number = name.substr(key.name.size());
    // An empty number passes this test, so a kHexRun key also matches by its bare name, while a
    // kHexDigit key insists on one digit. If Header takes one digit, "HeaderF" matches it, but
    // "HeaderFile" leaves "File" and the search goes on to later keys.
    const bool hex =
        std::all_of(number.begin(), number.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if ((key.number == ConfigKey::Number::kNone && number.empty()) ||
        (key.number == ConfigKey::Number::kHexDigit && number.size() == 1 && hex) ||
        (key.number == ConfigKey::Number::kHexRun && hex)) {
      return &key;
    }
  }
  return nullptr;
}

TEST(ConfigKeysTest, EveryDocumentNamesTheKeysOfTheTableAndNoOther) {
  struct Document {
    const char* file;
    std::vector<std::string> (*keys)(const std::string&);
  };
  for (const Document& document : {Document{"man/vitrine.1", ManPageKeys}, Document{"README.md", ReadmeKeys},
                                   Document{"dist/vitrine.ini", ExampleKeys}}) {
    const std::string text = SourceFile(document.file);
    // Stops here when a document can not be read, instead of reporting every key as missing from
    // it.
    ASSERT_FALSE(text.empty()) << document.file;
    std::vector<const ConfigKey*> named;
    for (const std::string& name : document.keys(text)) {
      const ConfigKey* key = TableKeyOf(name);
      // An unknown name does not stop the test, so one run reports them all. The null pointer that
      // is then stored equals no table entry's address.
      EXPECT_NE(key, nullptr) << document.file << " names " << name << ", which vitrine does not read";
      named.push_back(key);
    }
    for (const ConfigKey& key : ConfigKeys()) {
      // Keys are compared by address, which works only while ConfigKeys() refers to the same table
      // at each call.
      EXPECT_NE(std::find(named.begin(), named.end(), &key), named.end()) << document.file << " lacks " << key.name;
    }
  }
}

// The first column of the key lines of `vitrine --help`.
std::vector<std::string> HelpKeys(const std::string& text) {
  std::vector<std::string> keys;
  bool in_keys = false;
  for (const std::string& line : Lines(text)) {
    if (line.ends_with("Keys:")) {
      in_keys = true;
      continue;
    }
    if (!in_keys) continue;
    // The first line not indented by two blanks, an empty one included, ends the list of keys.
    if (!line.starts_with("  ")) break;
    // A deeper indent marks the continuation of a description, which holds no keys.
    if (line.size() < 3 || line[2] == ' ') continue;
    // The column ends at the next two blanks in a row: "  Title=text  The heading" gives
    // "Title=text". Single blanks separate several keys within the column, so a bare word there
    // would be taken for a key too.
    std::string column = line.substr(2, line.find("  ", 2) - 2);
    for (std::size_t at = 0; at < column.size();) {
      std::size_t end = column.find(' ', at);
      if (end == std::string::npos) end = column.size();
      if (const std::string key = KeyPart(column.substr(at, end - at)); LooksLikeKey(key)) keys.push_back(key);
      at = end + 1;
    }
  }
  return keys;
}

TEST(ConfigKeysTest, TheHelpTextNamesTheKeysOfTheTableAndNoOther) {
  std::string out, errors;
  {
    // The inner block ends the capture before `out` is read.
    platform::ConsoleCapture capture(&out, &errors);
    ASSERT_TRUE(AnswerInfoRequest({"vitrine", "--help"}));
  }
  std::vector<const ConfigKey*> named;
  for (const std::string& name : HelpKeys(out)) {
    const ConfigKey* key = TableKeyOf(name);
    EXPECT_NE(key, nullptr) << "--help names " << name << ", which vitrine does not read";
    named.push_back(key);
  }
  for (const ConfigKey& key : ConfigKeys()) {
    EXPECT_NE(std::find(named.begin(), named.end(), &key), named.end()) << "--help lacks " << key.name;
  }
}
// clang-format on
