/*
 * Holds the option table and the two help texts as fixed data, and writes them to the console on
 * request. A request for the version or the full usage is recognised from the arguments alone and
 * answered at once, with the result telling the caller whether anything was written. The shorter
 * help screen is a separate function that decides nothing and simply prints. The table and the
 * texts are kept by hand and none is built from another, so a new option has to be entered in each
 * of them; the usage test compares them, along with the manual page and the README.
 */
#include "vitrine/run/usage.h"

#include "generated/version.h"
#include "lib/command_line/known_options.h"
#include "lib/platform/console.h"
#include "lib/platform/process.h"
#include "lib/text/text.h"

namespace {

// "h" is a piece of "-help" and "--help", so those ask for the help screen as well.
constexpr std::string_view kKnownOptions[] = {
    "?",       "h",      "-help",     "-version",  "-init",  "Dir",     "NoLastUpdate", "NoJava", "NoMD5",
    "NoTotal", "md5sum", "sha256sum", "sha512sum", "b2sum",  "NoCache", "Tree",         "Watch",  "Force",
    "Check",   "Json",   "Strict",    "q",         "-quiet", "=n",      "-dry-run",
};

// Each element is one console line, and an empty string is a blank one. The array takes its size
// from the list, so lines can be added freely, but a forgotten comma silently joins two
// neighbouring literals into one line. Option texts start after 17 characters and setting texts
// after 32; a key too long for its column, such as Checksum=MD5|SHA256|SHA512|BLAKE2b, has its
// text on the next line. Defaults, limits, list names and exit codes are plain words here, tied to
// no constant, so a change to any of them in the code must be repeated by hand.
constexpr std::string_view kUsage[] = {
    "Usage: vitrine [option]... [folder]",
    "Writes an HTML page that lists the folder given, else the current folder: every entry's",
    "date, size, checksum, an \"updated\" marker for entries whose archive attribute is set, and",
    "its description from the folder's descript.ion. A folder given is listed as if vitrine had",
    "been started there: its configuration is looked for from there.",
    "",
    "Options (any letter case, \"/\" for \"-\", \"--\" as well, so --tree is -Tree; also from the",
    "environment variable VITRINE; a longer word is taken as the option it starts with, and told):",
    "  -?, -h         the help screen",
    "  -Dir           list folders too",
    "  -NoLastUpdate  no \"Last Updated\" block",
    "  -NoJava        no script remark",
    "  -NoMD5         no checksums on the page",
    "  -NoTotal       no totals line",
    "  -md5sum        also write the checksum list md5sums.md5 and describe it in descript.ion",
    "  -sha256sum     also write SHA256SUMS (check it with sha256sum -c) and describe it",
    "  -sha512sum     also write SHA512SUMS (check it with sha512sum -c) and describe it",
    "  -b2sum         also write B2SUMS, BLAKE2b-512 (check it with b2sum -c) and describe it",
    "  -NoCache       read every file for its checksum, without the digest cache",
    "  -Tree          the current folder and every folder below it, a page in each, linked",
    "  -Watch         a run, then another whenever a listed folder changes, until SIGTERM,",
    "                 SIGINT or SIGHUP (exit code 0)",
    "  -Force         replace a page, index or list under the run's names that vitrine did not",
    "                 write (without it such a file is left as it is, and the run says so)",
    "  -Check         verify every file that the folder's checksum lists name (with -Tree:",
    "                 every folder's), reading it whole; writes nothing into the folders",
    "  -Json          with -Check, the outcomes as JSON on standard output",
    "  -Strict        with -Check, files that no list names fail the check too",
    "  -q, --quiet    only errors, warnings and the summary line on the console",
    "  -n, --dry-run  write nothing: tell each file the run would write, replace or remove, and",
    "                 each it would leave unchanged (the digest cache is not used)",
    "  --init         write a commented vitrine.ini into the folder to start from (never over",
    "                 one that exists)",
    "  --help         this text",
    "  --version      the program's name and version",
    "",
    "Settings: the group [vitrine] of the first vitrine.ini found in the current folder, the",
    "program's own folder, each folder of PATH, $XDG_CONFIG_HOME (else ~/.config), /etc, and the",
    "folders named by windir and NWDOSCFG. Keys:",
    "  output=FILE                   the page file; empty or absent: standard output",
    "  Title=TEXT                    the page title",
    "  Style=Modern                  the modern page (HTML5, UTF-8); else the classic page",
    "  Language=TAG                  the modern page's language and words (default: en)",
    "  FolderLinks=Index|Slash       a tree's folder links: sub/index.html (default) or sub/",
    "  NoIndex=Yes                   ask search engines not to index the page",
    "  Json=FILE                     a file beside the page that lists the entries as data",
    "  Sign=openpgp:KEYID            sign every checksum list (LIST.asc, through GPGME);",
    "                                openpgp-clear:KEYID clearsigned, minisign:KEYFILE LIST.minisig",
    "  SignatureSuffix=.asc          the OpenPGP signature's suffix: .asc, .gpg or .sign",
    "  Sort=Name|Date|Size           the order of the listing; else the folder's own order",
    "  Readme=FILES                  shown below the modern page's listing, the first found",
    "                                (default: README.md README.txt README; empty: none)",
    "  HeaderFile=FILES              shown above it (default: HEADER.md); Markdown rendered safely",
    "  ListReadme=Yes|No             Yes: list the files shown as well (default: No)",
    "  Feed=FILE                     an Atom feed of the newest files beside the page",
    "  FeedEntries=N                 how many files the feed carries, 1 to 1000 (default: 50)",
    "  Search=FILE                   -Tree, modern page: the tree's search index at the top",
    "                                (default: vitrine-search.js; empty: none)",
    "  CodePage=N                    the code page of text that is not UTF-8 (default: 1252)",
    "  Header0 .. HeaderF            lines of the page head",
    "  TextBefore0 .. TextBeforeF    text above the listing; INCLUDE=file puts in a file's lines",
    "  TextAtEnd0 .. TextAtEndF      text at the end of the page; INCLUDE=file as well",
    "  Exclude01=MASK                a name or mask (* ?) not listed, a trailing / for folders;",
    "                                Exclude alone or with any hexadecimal number, no limit",
    "                                (a folder's .vitrineignore adds rules, gitignore form)",
    "  Threads=N                     files read at once for their checksums, 1 to 1024",
    "                                (default: one per usable processor)",
    "  Cache=Yes|No                  No: read every file for its checksum, as -NoCache",
    "  Checksum=MD5|SHA256|SHA512|BLAKE2b",
    "                                the checksum the page shows (default: MD5)",
    "  ChecksumFormat=BSD|GNU        BSD: every list in the tagged form, SHA256 (name) = digest,",
    "                                as --tag writes it and signify -C reads it (default: GNU)",
    "  TreeList=Yes|No               with -Tree, Yes: the top's lists name every file of the tree",
    "                                by its path from the top (default: No)",
    "  FolderLists=Yes|No            with TreeList=Yes, No: no lists in the folders below the top",
    "  ListMD5 ListSHA256 ListSHA512 ListBLAKE2b=NAME",
    "                                the name of a list (default: md5sums.md5, SHA256SUMS,",
    "                                SHA512SUMS, B2SUMS), such as ListBLAKE2b=b2sums.txt",
    "  CheckEvery=DAYS               with -Check, a rolling scrub: read about 1/DAYS of the bytes,",
    "                                the files verified longest ago first (default: all)",
    "  WatchDelay=SECONDS            with -Watch, the quiet time after a change before a run",
    "                                (default: 1; a fraction such as 0.5 allowed; at most 3600)",
    "  LastRun                       written by every complete run, with a stamp group",
    "Lines that start with ; or # are notes; an unknown key or a value out of range is told on",
    "standard error with its line, and the default is used.",
    "",
    "Exit codes: 0 after a run, the help screen or this text; 1 when the folder given is none, no",
    "vitrine.ini is found or it cannot be read, --init finds one there already, two outputs of",
    "the run would share a name, the page cannot be written, or an include file is missing or",
    "unreadable; the error number after a read failure on descript.ion; 2 when a complete file",
    "could not be put in place; 3 when a folder of a tree run could not be listed or its page",
    "written; 4 when -Watch reaches the kernel's limit of inotify watches",
    "(fs.inotify.max_user_watches).",
    "A check (-Check) ends with 0 when every listed file is OK; 5 when a file is CHANGED or",
    "MISSING or a list line MALFORMED (or a file NEW, with -Strict); 6 when a file or list is",
    "UNREADABLE; 7 when a file is CORRUPT: its bytes changed while its identity did not.",
};

}  // namespace

// The span looks into a constant array with static storage, so a caller may keep it for the life
// of the program and has nothing to free. The words stand without their first dash: "Tree" is
// -Tree, while "-version" is --version. Adding a word here does not make the option do anything;
// it makes the word known, and the usage test then fails until --help, the help screen, the manual
// page and the README name it too.
std::span<const std::string_view> KnownOptions() { return kKnownOptions; }

// At most one answer is written, even when the arguments ask for both, because InfoRequestOf gives
// a single value. With {"--help"}, for example, it gives kHelp, every line of kUsage is written
// and the result is true. The result says only that a request was answered; ending the program is
// left to the caller.
bool AnswerInfoRequest(const std::vector<std::string>& arguments) {
  // There is no default label: a kind of request added later without a case of its own would reach
  // the false at the end and count as no request.
  switch (InfoRequestOf(arguments)) {
    case InfoRequest::kVersion:
      // The view is used inside the same expression, while the temporary that Join returns is
      // still alive. Kept in a variable for a later statement, the view would outlast it.
      platform::ConsoleWriteLine(Join("vitrine ", kProjectVersion).view());
      return true;
    case InfoRequest::kHelp:
      // The entries carry no line ends of their own; the console call ends each line.
      for (std::string_view line : kUsage) platform::ConsoleWriteLine(line);
      return true;
    case InfoRequest::kNone:
      break;
  }
  return false;
}

// Wording and order are independent of kUsage, so editing one leaves the other as it was. The
// usage test looks here for every word of the option table except --version. It compares this
// screen in that direction only, so an option taken out of the table must be removed here by hand.
void ShowHelp() {
  platform::ConsoleWriteLine("");
  platform::ConsoleWriteLine(Headline("Options").view());
  platform::ConsoleWriteLine("");
  // Every row pads its option to 19 characters so that the descriptions line up; a longer option
  // would need all the rows moved.
  platform::ConsoleWriteLine("-?  -h             This help screen :)");
  platform::ConsoleWriteLine("-Dir               Add also subdirectories");
  platform::ConsoleWriteLine("-NoLastUpdate      Do NOT include \"last updated\" in output");
  platform::ConsoleWriteLine("-NoJava            Do NOT include JavaScript remark in output");
  platform::ConsoleWriteLine("-NoMD5             Do NOT calculate and add MD5 checksums + icons");
  platform::ConsoleWriteLine("-NoTotal           Do NOT include total files and size count in output");
  // The file name in this row and the next three is the default one, written out as text; it does
  // not follow a name set with ListMD5, ListSHA256, ListSHA512 or ListBLAKE2b.
  platform::ConsoleWriteLine("-md5sum            Create an additionally MD5 checksum file (md5sums.md5)");
  platform::ConsoleWriteLine("-sha256sum         Create an additionally SHA-256 checksum file (SHA256SUMS)");
  platform::ConsoleWriteLine("-sha512sum         Create an additionally SHA-512 checksum file (SHA512SUMS)");
  platform::ConsoleWriteLine("-b2sum             Create an additionally BLAKE2b checksum file (B2SUMS)");
  platform::ConsoleWriteLine("-NoCache           Read every file for its MD5 checksum, without the digest cache");
  platform::ConsoleWriteLine("-Tree              The folder and every folder below it, a page in each");
  platform::ConsoleWriteLine("-Watch             A run, then another whenever a listed folder changes");
  platform::ConsoleWriteLine("-Force             Replace also pages and checksum files vitrine did not write");
  platform::ConsoleWriteLine("-Check             Verify the files named by the checksum lists, write nothing");
  platform::ConsoleWriteLine("-Json              With -Check: the outcomes as JSON on standard output");
  platform::ConsoleWriteLine("-Strict            With -Check: files in no checksum list fail the check");
  // Both spellings share the row because "q" and "-quiet" are separate words of the option table,
  // and the usage test looks for each.
  platform::ConsoleWriteLine("-q  --quiet        Only errors, warnings and the summary line");
  platform::ConsoleWriteLine("-n  --dry-run      Write nothing, tell what would be written");
  platform::ConsoleWriteLine("--init             Write a commented vitrine.ini here to start from");
  // This row leads to the full text, since the settings and exit codes are not listed on this
  // screen.
  platform::ConsoleWriteLine("--help             All options, settings and exit codes");
}
