/*
 * Checks the word table and the functions that read it, and the sorting of file names into kinds
 * by KindOfFile. The tests lean on real rows of the table, so a changed translation of "file" can
 * need a change here too. Each loop adds the language, count or name to its message, since a bare
 * failure would not tell which case it was.
 */
#include "vitrine/page/page_words.h"

#include <gtest/gtest.h>

#include "vitrine/page/file_kinds.h"

// clang-format off: the cases below are tables laid out by hand, a case a line.

namespace {

TEST(PageWords, LanguagesByTheirPrimarySubtag) {
  const std::pair<const char*, const char*> cases[] = {
      {"de", "de"}, {"DE-ch", "de"}, {"pt_BR", "pt"}, {"ja", "ja"}, {"en-GB", "en"}, {"ru", "ru"},
  };
  for (const auto& [tag, language] : cases) {
    const PageWords* words = FindPageWords(tag);
    // Stops the test on a missing row, as the next line reads through the pointer.
    ASSERT_NE(words, nullptr) << tag;
    EXPECT_EQ(words->language, language) << tag;
  }
  // "eo" has no row; "d" and "deu" differ from "de" in length; the empty tag and "-de" have an
  // empty first part.
  for (const char* tag : {"eo", "", "d", "deu", "-de"}) EXPECT_EQ(FindPageWords(tag), nullptr) << tag;
}

TEST(PageWords, EveryLanguageHasEveryWord) {
  // The tags are listed by hand, so a new language is checked only once its tag is added here.
  // Each must have a row, because the pointer is dereferenced at once.
  for (const char* tag : {"en", "de", "fr", "es", "it", "nl", "pl", "pt", "ru", "ja"}) {
    const PageWords& words = *FindPageWords(tag);
    for (std::string_view word : {words.name, words.size, words.date, words.description, words.filter, words.copy,
                                  words.copied, words.last_updated, words.folders_label, words.checksums,
                                  words.check_with, words.created_with, words.updated, words.total, words.parent}) {
      EXPECT_FALSE(word.empty()) << tag;
    }
    for (std::string_view kind : words.kinds) EXPECT_FALSE(kind.empty()) << tag;
    // The script fills these in: a translation that drops one shows the braces.
    EXPECT_NE(words.shown.find("{m}"), std::string_view::npos) << tag;
    EXPECT_NE(words.shown.find("{n}"), std::string_view::npos) << tag;
    EXPECT_NE(words.copy_label.find("{name}"), std::string_view::npos) << tag;
    // The counts reach each form of each rule, with the exceptions: in Polish 1 is one, 2 and 22
    // are few and the others many, while in Russian 21 is one as well. A form left empty by
    // mistake shows as a text without its number.
    for (std::int64_t n : {0, 1, 2, 5, 11, 21, 22, 112}) {
      EXPECT_NE(Counted(words, words.files, n).find(std::to_string(n)), std::string::npos) << tag << " " << n;
    }
  }
}

TEST(PageWords, CountedWordsTakeTheFormOfTheirLanguage) {
  struct Case {
    const char* language;
    std::int64_t n;
    const char* text;
  };
  // The pairs to watch are those where languages part: 0 is plural in English but singular in
  // French, and 21 is many in Polish but singular in Russian.
  const Case cases[] = {
      {"en", 0, "0 files"},    {"en", 1, "1 file"},     {"en", 2, "2 files"},    {"fr", 0, "0 fichier"},
      {"fr", 1, "1 fichier"},  {"fr", 2, "2 fichiers"}, {"de", 1, "1 Datei"},    {"de", 21, "21 Dateien"},
      {"pl", 1, "1 plik"},     {"pl", 2, "2 pliki"},    {"pl", 5, "5 plików"},   {"pl", 12, "12 plików"},
      {"pl", 22, "22 pliki"},  {"pl", 21, "21 plików"}, {"ru", 1, "1 файл"},     {"ru", 21, "21 файл"},
      {"ru", 11, "11 файлов"}, {"ru", 3, "3 файла"},    {"ru", 13, "13 файлов"}, {"ru", 104, "104 файла"},
      {"ja", 1, "1 ファイル"}, {"ja", 7, "7 ファイル"},
  };
  for (const Case& c : cases) {
    const PageWords& words = *FindPageWords(c.language);
    EXPECT_EQ(Counted(words, words.files, c.n), c.text) << c.language << " " << c.n;
  }
}

TEST(PageWords, Filled) {
  // Only the key that is asked for is replaced; other placeholders stay for a later call.
  EXPECT_EQ(Filled("{m} of {n} shown", "{m}", "3"), "3 of {n} shown");
  EXPECT_EQ(Filled("{n}{n}", "{n}", "12"), "1212");
  EXPECT_EQ(Filled("none", "{n}", "1"), "none");
}

// The last extension decides, so "release.tar.xz.asc" is a signature and not an archive.
// "SHA256SUMS" is known without an extension, whereas "zip" with no dot, a leading dot alone and a
// trailing dot all give kOther.
TEST(FileKinds, ByTheLastExtensionWithoutRegardToCase) {
  const std::pair<const char*, FileKind> cases[] = {
      {"tool-1.1.tar.gz", FileKind::kArchive},
      {"PHOTO.JPG", FileKind::kImage},
      {"debian-12.iso", FileKind::kDiscImage},
      {"vitrine_1.0_amd64.deb", FileKind::kPackage},
      {"SHA256SUMS", FileKind::kChecksum},
      {"md5sums.md5", FileKind::kChecksum},
      {"release.tar.xz.asc", FileKind::kChecksum},
      {"readme.txt", FileKind::kText},
      {"manual.pdf", FileKind::kDocument},
      {"song.flac", FileKind::kAudio},
      {"clip.webm", FileKind::kVideo},
      {"main.cpp", FileKind::kSourceCode},
      {"changelog", FileKind::kOther},
      {".profile", FileKind::kOther},
      {"name.", FileKind::kOther},
      {"data.unknownext", FileKind::kOther},
      {"zip", FileKind::kOther},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(KindOfFile(name), kind) << name;
}

}  // namespace
// clang-format on
