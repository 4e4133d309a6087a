/*
 * Checks how a configuration file becomes settings and how entry names are tested against
 * exclusions. The first test writes a small file, reads it through TConfigFile and ReadSettings,
 * and compares the resulting values, trimming and key numbering included. The second fills an
 * Exclusions by hand and runs a table of names through IsExcluded, so it needs no file.
 */
#include "vitrine/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The keys are numbered in hexadecimal: the fiftieth is Exclude32.
TEST(SettingsTest, ReadsTheConfiguredValuesOnce) {
  // The process id in the name keeps test processes running at the same time apart.
  const fs::path path = fs::temp_directory_path() / ("settings-test-" + std::to_string(getpid()) + ".ini");
  // The temporary stream closes at the end of this statement, so the file is complete before Init
  // reads it.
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
  PConfigFile configuration = TConfigFile::Init(path.string(), "vitrine", "vitrine");
  const VitrineSettings settings = ReadSettings(VitrineOptions{}, *configuration, path.string());
  fs::remove(path);

  // The names come in key order, and Exclude33 is number 51, one past the last key read.
  EXPECT_EQ(settings.exclusions.ExcludedNames, (std::vector<std::string>{"SECRET.TXT", "TENTH", "FIFTIETH"}));
  EXPECT_EQ(settings.page_name, "Index.html");
  EXPECT_EQ(settings.exclusions.page_name, "INDEX.HTML");
  EXPECT_EQ(settings.exclusions.config_path, path.string());
  EXPECT_FALSE(settings.cached);
  EXPECT_EQ(settings.threads, 3);
  EXPECT_EQ(settings.order, ListingOrder::kDate);
  EXPECT_EQ(settings.header[15], "  <b>");  // leading blanks go only where the line is written
  EXPECT_EQ(settings.header[0], "");
}

TEST(SettingsTest, ExclusionsMatchWholeNamesWithoutRegardToCase) {
  Exclusions exclusions;
  // The literal is split after \x9A because B and E are hexadecimal digits and would be taken into
  // the escape.
  exclusions.ExcludedNames = {"SECRET.TXT",
                              "\x9A"
                              "BER"};  // upper-cased as the exclusions are read
  exclusions.page_name = "INDEX.HTML";
  exclusions.config_path = "/etc/vitrine.ini";
  struct Case {
    const char* name;
    bool excluded;
  };
  const Case cases[] = {
      {"secret.txt", true},
      {"Secret.Txt", true},
      {"index.html", true},
      {"\x81"
       "ber",
       true},
      {"secret.txt.bak", false},
      {"secret.tx", false},
      {"SECRET.TXT ", false},
      {"vitrine.ini", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsExcluded(exclusions, c.name), c.excluded) << c.name;
}

}  // namespace
