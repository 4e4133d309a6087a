// vitrine, the folder page generator: writes an HTML page listing the current folder.
#include <optional>
#include <string>

#include "lib/descript/descript.h"
#include "lib/kommando/kommando.h"
#include "lib/pd_ini/pd_ini.h"
#include "lib/platform/platform.h"
#include "lib/support/support.h"
#include "lib/text/text.h"
#include "vitrine/checksum_list.h"
#include "vitrine/entry_digests.h"
#include "vitrine/entry_line.h"
#include "vitrine/listing.h"
#include "vitrine/listing_order.h"
#include "vitrine/page_text.h"
#include "vitrine/text_blocks.h"

namespace {

constexpr std::string_view kConfigName = "vitrine.ini";
constexpr std::string_view kApplication = "vitrine";
constexpr std::string_view kHomePage = "https://vitrine-tools.example/";
constexpr std::string_view kSourceRevision = "$Header: vitrine/main.cpp,v 1.0 vitrine tools $";
constexpr std::size_t kExclusions = 50;

// Folders are listed only on request; hidden entries never are.
constexpr std::uint8_t kFileSearch = kAttrReadOnly | kAttrSystem | kAttrArchive;
constexpr std::uint8_t kFolderSearch = kFileSearch | kAttrFolder;

void ShowHelp() {
  platform::ConsoleWriteLine("");
  platform::ConsoleWriteLine(GuruHeadline("Options").view());
  platform::ConsoleWriteLine("");
  platform::ConsoleWriteLine("-?  -h             This help screen :)");
  platform::ConsoleWriteLine("-Dir               Add also subdirectories");
  platform::ConsoleWriteLine("-NoLastUpdate      Do NOT include \"last updated\" in output");
  platform::ConsoleWriteLine("-NoJava            Do NOT include JavaScript remark in output");
  platform::ConsoleWriteLine("-NoMD5             Do NOT calculate and add MD5 checksums + icons");
  platform::ConsoleWriteLine("-NoTotal           Do NOT include total files and size count in output");
  platform::ConsoleWriteLine("-md5sum            Create an additionally MD5 checksum file (md5sums.md5)");
}

void WriteBanner(PageFile& page) {
  page.Write(kBannerName);
  page.Write("\r\n");
  page.Write(kBannerCopyright);
}

void ReadConfiguration(ListingRun& run, const Str255& config_path) {
  int error = 0;
  run.configuration = TConfigFile::Init(config_path, kApplication, kApplication, &error);
  // A page made without its settings would go elsewhere and list what is to stay unlisted.
  if (error != 0) {
    FatalError(run, Join(config_path, ": INI file cannot be read (", platform::ErrorText(error), "), aborting!"));
  }
  for (std::size_t i = 1; i <= kExclusions; ++i) {
    Str255 key = Join("Exclude", HexText(static_cast<std::uint32_t>(i), 2));
    run.ExcludedNames[i] = TrimTrailing(UpperText(run.configuration->GetItem(key)));
  }
  run.page_name = TrimTrailing(run.configuration->GetItem("output"));
  run.ExcludedNames[kExclusions + 1] = UpperText(run.page_name);
}

// The page is put in place only when it is complete, so the search meets an old page only. A new
// page in the listed folder counts as seen all the same, as it would if it were created before the
// listing; under a name that starts with "." it would be hidden, and not met.
bool NewPageInFolder(const ListingRun& run) {
  const Str255& page = run.page_name;
  Str255 name = FileNameSplit(page);
  return !page.empty() && !name.StartsWith(".") && DirSplit(page) == DirSplit(name) && !Exists(page);
}

// The entries are all gathered before the first is listed, so that they can be put in the
// publisher's order; their sizes and dates are those the search saw.
void ListFolder(ListingRun& run) {
  ListingEntries entries;
  {
    platform::FolderSearch search = MaskSearch("*.*", run.command_line->IsOption("Dir") ? kFolderSearch : kFileSearch);
    platform::FolderEntry found;
    while (search.Next(found)) {
      if (found.name == "." || found.name == "..") continue;
      ++run.entries_seen;
      entries.Add(found);
    }
  }
  if (NewPageInFolder(run)) ++run.entries_seen;
  entries.Sort(ListingOrderOf(run.configuration->GetItem("Sort")));
  // The files are read ahead on worker threads while the lines are written here, in order.
  StartEntryDigests(run, entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    run.current_entry = entries[i];
    AddEntry(run);
  }
  FinishEntryDigests(run);
}

void WritePage(ListingRun& run) {
  const TKommandoZeile& options = *run.command_line;
  PageFile& page = run.page;
  page.WriteLine("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\r\n");
  page.WriteLine("<html><head>");
  page.WriteLine("\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">");
  page.Write("\t<meta name=\"GENERATOR\" content=\"");
  WriteBanner(page);
  page.WriteLine("\">");
  page.Write("\t<meta name=\"Author\" content=\"");
  page.Write(kSourceRevision);
  page.WriteLine("\">");
  WriteConfigBlock(run, "Header");
  page.Write("\t<title>");
  page.Write(PageText(run.configuration->GetItem("Title")));
  page.WriteLine("</title>");
  page.WriteLine("</head>");
  page.WriteLine(
      "<body text=\"#F0F0F0\" bgcolor=\"#000000\" link=\"#FFFF00\" vlink=\"#C0C0C0\" alink=\"#C0FFC0\" "
      "background=\"background.gif\">");
  if (!options.IsOption("NoLastUpdate")) {
    // One reading of the clock, so that date and time belong together across midnight.
    platform::LocalTime now = platform::Now();
    std::optional<std::string> zone = platform::GetEnv("TZ");
    page.WriteLine("<hr><center><font face=\"Arial, Helvetica, sans-serif\">");
    page.Write("<h3>Last Updated: ");
    page.Write(Datum(now).view());
    page.Write(" ");
    page.Write(zone ? *zone : std::string());
    page.Write("  (");
    page.Write(Time(now).view());
    page.WriteLine(")</h3>");
    page.WriteLine("</font></center><hr>");
  }
  WriteConfigBlock(run, "TextBefore");
  page.WriteLine("<pre>");
  ListFolder(run);
  if (!options.IsOption("NoTotal")) {
    // Totals are 64-bit; one beyond the 15 columns is written in full rather than cut.
    Str255 total = ThousandsText(run.total_bytes);
    page.Write("<hr><br>Total: <b>");
    page.Write(total.size() < 15 ? AlignRight(total, 15).view() : total.view());
    page.Write("</b>  ");
    page.Write(ThousandsText(run.entries_added).view());
    page.WriteLine(" Files");
  }
  page.WriteLine("");
  page.WriteLine("</pre><hr><font size=\"-1\">");
  page.Write("Web page created with <b> <a href=\"");
  page.Write(kHomePage);
  page.Write("\">");
  WriteBanner(page);
  page.WriteLine("</a></b>");
  if (!options.IsOption("NoJava")) {
    page.WriteLine("<SCRIPT language=\"JavaScript\" type=\"text/javascript\">");
    page.WriteLine("<!--");
    page.WriteLine("    document.write(\"<br>This web page is located @ \" + document.location);");
    page.WriteLine("// -->");
    page.WriteLine("</SCRIPT>");
    page.WriteLine(" - This site requires Java Script enabled! ");
  }
  WriteConfigBlock(run, "TextAtEnd");
  page.WriteLine("</font></body></html>");
  page.WriteLine("");
}

[[noreturn]] void CanNotCreatePage(const ListingRun& run, int error) {
  platform::ConsoleWriteLine(
      Join("ERROR: Can not create ", run.page_name, ", aborting! (", platform::ErrorText(error), ")").view());
  Halt(1);
}

}  // namespace

int main() {
  // Process-wide, so that every way out, the run-time error stop included, drops an unfinished
  // page and checksum list.
  static ListingRun run;

  if (!SupportStartup()) Halt(1);
  platform::ConsoleWriteLine(kBannerName);
  platform::ConsoleWriteLine(kBannerCopyright);
  platform::ConsoleWriteLine("vitrine -? for help about commandline options");

  Str255 config_path;
  if (!ExistOnPath(kConfigName, &config_path)) {
    FatalError(run, Join(kConfigName, ": INI file not found, aborting!"));
  }
  platform::ConsoleWriteLine(Join("Using config file: ", config_path).view());
  run.ExcludedNames[0] = config_path;

  run.command_line = TKommandoZeile::Init();
  if (!run.command_line) Halt(1);
  // The piece -h is in -help and --help too.
  if (run.command_line->IsOption("?") || run.command_line->IsOption("h")) {
    ShowHelp();
    Halt(0);
  }
  // Read before the checksum list prologue, whose notes already go where the console lines of a
  // page on standard output belong.
  ReadConfiguration(run, config_path);
  if (run.page_name.empty()) platform::ConsoleToStandardError();
  if (run.command_line->IsOption("MD5Sum")) ChecksumListPrologue(run);
  // Read before the page is started, and after the prologue has described the list in it.
  int descriptions_error = 0;
  StoreFailure descriptions_failure;
  run.descriptions = DescriptionIndex::Load("", &descriptions_error, &descriptions_failure);
  if (descriptions_failure.Failed()) {
    platform::ErrorWriteLine(FileNameSplit(szParam0).str() + ": " + descriptions_failure.Text());
    RunError(descriptions_failure.error, descriptions_failure.location);
  }
  if (descriptions_error != 0) {
    platform::ConsoleWriteLine(
        Join("Note: descript.ion cannot be read (", platform::ErrorText(descriptions_error),
             "); the page is made without descriptions.")
            .view());
  }

  int page_error = run.page.Create(run.page_name);
  if (page_error != 0) CanNotCreatePage(run, page_error);
  WritePage(run);
  // A page that could not be completed or put in place is no page: the old one stays, and the
  // run ends as when the page cannot be created.
  page_error = run.page.Close();
  if (page_error != 0) CanNotCreatePage(run, page_error);

  // The last progress text still stands on this line.
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWriteLine(Join(run.page_name, ": ", DecimalText(run.entries_added), " from ",
                                  DecimalText(run.entries_seen), " files processed! ",
                                  ThousandsText(run.total_bytes), " bytes. Good Bye!")
                                 .view());
  platform::ConsoleFlush();
  ChecksumListEnd(run);

  run.configuration->SetItem("LastRun", Datum());
  run.configuration->Done(false);
  run.command_line->Done();
  Halt(0);
}
