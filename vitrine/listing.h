// The run state of vitrine, the folder page generator, and its fatal error report.
//
// One process makes one run over the current folder: it writes the page that lists the folder's
// entries and, on request, the checksum list md5sums.md5. The state lives from start-up to exit.
#ifndef VITRINE_LISTING_H_
#define VITRINE_LISTING_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "lib/descript/descript.h"
#include "lib/digests/folder_digests.h"
#include "lib/kommando/kommando.h"
#include "lib/pd_ini/pd_ini.h"
#include "lib/platform/platform.h"
#include "lib/text/text.h"
#include "vitrine/page_file.h"

// The banner: on the console at start-up, and in the page's GENERATOR meta line and its footer,
// where its two lines are joined by CR LF.
inline constexpr std::string_view kBannerName = "vitrine 1.00 - the folder page generator";
inline constexpr std::string_view kBannerCopyright = "Copyright (c) the vitrine tools authors, free software";

// The entry being listed, as the folder search delivers it.
struct SearchRecord {
  Str255 name;
  std::uint64_t size = 0;
  std::uint8_t attributes = 0;
  PackedDateTime time = 0;
};

struct ListingRun {
  PConfigFile configuration;
  PKommandoZeile command_line;
  PageFile page;
  // Open only with the option -md5sum, and only when it could be created. Written like the page:
  // it replaces the old list only when the run is complete.
  std::unique_ptr<PageFile> checksum_list;
  // The blanks between digest and name on every line of the list, chosen with its first line.
  std::string_view checksum_separator;
  // 0: the configuration file's full path; 1 to 50: the configured exclusions; 51: the page
  // file name. Entries 1 to 51 are upper-cased.
  std::array<Str255, 52> ExcludedNames;
  Str255 page_name;
  std::int32_t entries_seen = 0;
  std::int32_t entries_added = 0;
  std::int64_t total_bytes = 0;
  SearchRecord current_entry;
  // The folder's descriptions, read once: nothing writes descript.ion while the folder is listed.
  DescriptionIndex descriptions;
  // The listed folder, held open for the checksums, which read through it.
  platform::Folder folder;
  // The checksums of the listed entries, read ahead in the listing's order (entry_digests.h);
  // none with -NoMD5.
  std::unique_ptr<FolderDigests> digests;
};

// The fatal error report; ends the run with exit code 1. An unfinished page and checksum list are
// dropped, so the old ones stay in place.
[[noreturn]] void FatalError(ListingRun& run, const Str255& reason);

#endif  // VITRINE_LISTING_H_
