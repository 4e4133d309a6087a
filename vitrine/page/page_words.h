// The fixed words of the pages vitrine writes for visitors (the modern page, and any other file
// that speaks to them), in each language it knows: one table, so that a language is added in one
// place and every page and file takes it from there.
#ifndef VITRINE_PAGE_WORDS_H_
#define VITRINE_PAGE_WORDS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The kinds of file the modern page tells by an icon, in the order of PageWords::kinds.
enum class FileKind : std::uint8_t {
  kFolder,
  kArchive,
  kDiscImage,
  kPackage,
  kText,
  kDocument,
  kImage,
  kAudio,
  kVideo,
  kSourceCode,
  kChecksum,  // a checksum list or a signature
  kOther,
};
inline constexpr std::size_t kFileKinds = 12;

// How a language picks the form of a counted word.
enum class PluralRule : std::uint8_t {
  kOneOther,      // "one" for 1 (English, German, Dutch, Spanish, Italian)
  kZeroOneOther,  // "one" for 0 and 1 (French, Portuguese)
  kPolish,        // one for 1; few for 2-4, 22-24, ... but not 12-14; many for the rest
  kRussian,       // one for 1, 21, 31, ... but not 11; few as Polish; many for the rest
  kNone,          // one form for every number (Japanese)
};

// A counted word in its forms; "{n}" stands for the number. Languages with two forms leave few
// empty and put the plural in many.
struct CountedWord {
  std::string_view one;
  std::string_view few;
  std::string_view many;
};

struct PageWords {
  std::string_view language;  // the primary language subtag: "en", "de"
  PluralRule plural;
  char decimal_point;  // of sizes: "1.4 MiB", "1,4 MiB"
  // The column headers.
  std::string_view name, size, date, description;
  std::string_view filter;         // the label of the filter box
  std::string_view shown;          // "{m} of {n} shown"
  std::string_view copy, copied;   // the copy button, before and after
  std::string_view copy_label;     // "Copy the checksum of {name}"
  std::string_view last_updated;   // "Last updated:"
  std::string_view folders_label;  // the breadcrumb's label
  std::string_view checksums;      // "Checksums:"
  std::string_view check_with;     // "check downloaded files with"
  std::string_view created_with;   // "Web page created with"
  std::string_view updated;        // the badge of a file whose archive bit is set
  std::string_view total;          // "Total"
  std::string_view parent;         // the text alternative of the way up
  CountedWord folders, files, entries;
  std::array<std::string_view, kFileKinds> kinds;  // the icons' text alternatives
  std::string_view signed_as;                      // "signed:", before a list's signature
};

// The words of `language`, a tag such as "de", "de-CH" or "pt_BR" whose primary subtag is taken
// without regard to case; null for a language the table lacks.
const PageWords* FindPageWords(std::string_view language);

// The English words: the page's default and its words for a language the table lacks.
const PageWords& EnglishPageWords();

// `count` with its word in the form the language takes for it: "1 file", "3 Dateien".
std::string Counted(const PageWords& words, const CountedWord& word, std::int64_t count);

// `text` with every "{key}" replaced by `value`.
std::string Filled(std::string_view text, std::string_view key, std::string_view value);

#endif  // VITRINE_PAGE_WORDS_H_
