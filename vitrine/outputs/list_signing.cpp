/*
 * Turns the Sign setting into a way of signing, and from it derives the signature's name, the
 * command that checks it and the signer that makes it. Parse reads the setting, and the
 * ListSigning it fills steers the other functions through its kind. A mark with the list's SHA-256
 * ties signature and list together: SignatureMark composes it, and SignatureCovers later compares
 * it with the one in a signature file, without any key. A setting that cannot be read still yields
 * a signer, one that refuses.
 */
#include "vitrine/outputs/list_signing.h"

#include <cctype>
#include <cerrno>
#include <vector>

#include "lib/digests/algorithms.h"
#include "lib/platform/process.h"
#include "lib/platform/spawn.h"

namespace {

constexpr std::string_view kOpenPgpMark = "Comment: vitrine list signature";
constexpr std::string_view kMinisignComment = "signature from vitrine";
// What kMinisignComment becomes in the file, where minisign puts "untrusted comment: " before it.
// The two must change together, or IsOwnSignature no longer knows the signatures made here.
constexpr std::string_view kMinisignMark = "untrusted comment: signature from vitrine";

// The line of a signature file that starts with `start` (its line end left out); empty for none.
std::string_view LineFrom(std::string_view content, std::size_t start) {
  // MarkAt's npos is passed straight in, and substr would throw on it.
  if (start == std::string_view::npos) return {};
  std::string_view line = content.substr(start);
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Where the mark stands in a signature file of `kind`: the first header of the OpenPGP armour,
// or minisign's first line.
std::size_t MarkAt(SignatureKind kind, std::string_view content) {
  if (kind == SignatureKind::kMinisign) return 0;
  // Searched from the end, because a clearsigned file has the list's own text before its signature
  // block.
  const std::size_t armour = content.rfind("-----BEGIN PGP SIGNATURE-----");
  if (armour == std::string_view::npos) return std::string_view::npos;
  const std::size_t end = content.find('\n', armour);
  return end == std::string_view::npos ? end : end + 1;
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: tolower is undefined for a negative char other than EOF.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

struct Way {
  std::string_view word;
  SignatureKind kind;
};
constexpr Way kWays[] = {
    {"openpgp", SignatureKind::kOpenPgp},
    {"openpgp-clear", SignatureKind::kOpenPgpClear},
    {"minisign", SignatureKind::kMinisign},
};

// The way and the key of a value of Sign; kUnknown with an empty key when it names none.
ListSigning Parse(std::string_view value) {
  ListSigning signing;
  signing.value = std::string(value);
  // An empty value keeps the kind a ListSigning starts with; only a value that is there but cannot
  // be read becomes kUnknown.
  if (value.empty()) return signing;
  signing.kind = SignatureKind::kUnknown;
  // The first colon divides, so a key may hold more of them: "minisign:a:b" has the key "a:b".
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos) return signing;
  for (const Way& way : kWays) {
    // Whole words are compared, so "openpgp" does not also match "openpgp-clear".
    if (SameLetters(value.substr(0, colon), way.word)) signing.kind = way.kind;
  }
  signing.key = std::string(value.substr(colon + 1));
  // A way without a key, such as "openpgp:", counts as unreadable.
  if (signing.key.empty()) signing.kind = SignatureKind::kUnknown;
  return signing;
}

// The last line of what a tool wrote to its standard error: what it says went wrong.
std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const std::size_t start = text.find_last_of('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

// Signs by running the minisign program with the configured key file. Any failure returns false
// with a reason for the user.
class MinisignSigner : public ListSigner {
 public:
  explicit MinisignSigner(std::string key_file) : key_file_(std::move(key_file)) {}

  bool Sign(std::string_view name, std::string_view content, std::string* signature,
            std::string* reason) const override {
    // The list is handed over in memory, and the signature taken back so: nothing of the pair is
    // under a name in any folder before both are complete.
    platform::MemoryFile list;
    platform::MemoryFile made;
    // Each step runs only if the one before it succeeded, so `error` is that of the first failure.
    int error = list.Create("list");
    if (error == 0) error = list.Assign(content);
    if (error == 0) error = made.Create("signature");
    if (error != 0) {
      *reason = "no memory file for minisign: " + std::to_string(error);
      return false;
    }
    // The trusted comment names the list, not the path it was handed under.
    const std::string trusted =
        "timestamp:" + std::to_string(platform::WallClockNanoseconds() / 1000000000) + "\tfile:" + std::string(name);
    // MemoryPath(0) and MemoryPath(1) go by the order of the files given to RunProgram below:
    // first the list to read, then the signature to write. The text after -c becomes the mark in
    // the signature's first line.
    const std::vector<std::string> arguments = {"minisign", "-S",
                                                "-s",       key_file_,
                                                "-m",       platform::MemoryPath(0),
                                                "-x",       platform::MemoryPath(1),
                                                "-c",       SignatureMark(SignatureKind::kMinisign, content),
                                                "-t",       trusted};
    const platform::ProgramResult result = platform::RunProgram(arguments, {&list, &made});
    // This is a program that could not be started; one that ran and failed is handled next.
    if (result.error != 0) {
      *reason = result.error == ENOENT ? "minisign is not installed" : "minisign cannot be started";
      return false;
    }
    if (!result.Succeeded()) {
      const std::string said = LastLine(result.error_output);
      *reason = result.signal != 0 ? "minisign was killed by signal " + std::to_string(result.signal)
                                   : "minisign exited with " + std::to_string(result.exit_code);
      if (!said.empty()) *reason += ": " + said;
      return false;
    }
    // A clean exit is not enough: the output must also begin with the mark. By then `signature`
    // may already be filled, so callers must go by the return value.
    if (made.ReadAll(signature) != 0 || !IsOwnSignature(SignatureKind::kMinisign, *signature)) {
      *reason = "minisign made no signature";
      return false;
    }
    return true;
  }

 private:
  std::string key_file_;
};

// Stands in when the setting names no way, so that the error appears as a failed Sign with a
// reason and callers need no case for a missing signer.
class RefusingSigner : public ListSigner {
 public:
  explicit RefusingSigner(std::string value) : value_(std::move(value)) {}
  bool Sign(std::string_view, std::string_view, std::string*, std::string* reason) const override {
    *reason = "Sign=" + value_ + " names no way of signing";
    return false;
  }

 private:
  std::string value_;
};

}  // namespace

ListSigning ReadListSigning(std::string_view sign, std::string_view suffix) {
  ListSigning signing = Parse(sign);
  // A suffix that is not accepted leaves the default in place. An accepted one is brought to one
  // form: "ASC" and ".Asc" both become ".asc".
  if (SignatureSuffixProblem(std::string(suffix)).empty() && !suffix.empty()) {
    signing.suffix = suffix.starts_with('.') ? std::string(suffix) : "." + std::string(suffix);
    for (char& c : signing.suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return signing;
}

std::string SignProblem(const std::string& value) {
  const ListSigning signing = Parse(value);
  if (signing.kind != SignatureKind::kUnknown) return std::string();
  return "not openpgp:KEYID, openpgp-clear:KEYID or minisign:KEYFILE; no list is replaced";
}

std::string SignatureSuffixProblem(const std::string& value) {
  std::string_view word = value;
  // The dot is optional, but only one is taken off: "..asc" is refused.
  if (word.starts_with('.')) word.remove_prefix(1);
  if (SameLetters(word, "asc") || SameLetters(word, "gpg") || SameLetters(word, "sign")) return std::string();
  return "not .asc, .gpg or .sign (.asc is used)";
}

// "SHA256SUMS" becomes "SHA256SUMS.asc" or, for minisign, "SHA256SUMS.minisig" whatever the
// suffix. Empty means that there is no signature file.
std::string SignatureName(const ListSigning& signing, std::string_view list) {
  switch (signing.kind) {
    case SignatureKind::kOpenPgp:
    case SignatureKind::kOpenPgpClear:
      return std::string(list) + signing.suffix;
    case SignatureKind::kMinisign:
      return std::string(list) + ".minisig";
    case SignatureKind::kNone:
    case SignatureKind::kUnknown:
      break;
  }
  return std::string();
}

std::string_view SignatureFormName(SignatureKind kind) {
  switch (kind) {
    case SignatureKind::kOpenPgp:
      return "OpenPGP";
    case SignatureKind::kOpenPgpClear:
      return "OpenPGP, clearsigned";
    case SignatureKind::kMinisign:
      return "minisign";
    case SignatureKind::kNone:
    case SignatureKind::kUnknown:
      break;
  }
  return "";
}

// Gives a shell line for the reader. Its parts are joined with "&&", so the checksums are checked
// only after the signature has held.
std::string CheckCommand(const ListSigning& signing, std::string_view list, std::string_view tool) {
  const std::string name(list);
  const std::string check = std::string(tool) + " -c " + name;
  const std::string signature = SignatureName(signing, list);
  switch (signing.kind) {
    case SignatureKind::kOpenPgp:
      // gpg takes the detached signature first and the signed file after it.
      return "gpg --verify " + signature + " " + name + " && " + check;
    case SignatureKind::kOpenPgpClear:
      // The lines the signature covers are the ones checked: those inside the signed file.
      return "gpg --verify " + signature + " && " + std::string(tool) + " -c " + signature;
    case SignatureKind::kMinisign:
      // KEY.pub is for the reader to replace with the public key's file. The signature goes
      // unnamed, as minisign looks for the list's name plus ".minisig", just what SignatureName
      // gives.
      return "minisign -V -p KEY.pub -m " + name + " && " + check;
    case SignatureKind::kNone:
    case SignatureKind::kUnknown:
      break;
  }
  return check;
}

// Tells by the mark's text alone whether a signature was made here. It does not verify the
// signature, nor say which list it belongs to.
bool IsOwnSignature(SignatureKind kind, std::string_view content) {
  switch (kind) {
    case SignatureKind::kOpenPgp:
    case SignatureKind::kOpenPgpClear:
      return LineFrom(content, MarkAt(kind, content)).starts_with(kOpenPgpMark);
    case SignatureKind::kMinisign:
      return content.starts_with(kMinisignMark);
    case SignatureKind::kNone:
    case SignatureKind::kUnknown:
      break;
  }
  return false;
}

std::string SignatureMark(SignatureKind kind, std::string_view list) {
  const std::string digest =
      ", SHA-256 " +
      DigestText(DigestsOfText(list, DigestSet(DigestAlgorithm::kSHA256)).Of(DigestAlgorithm::kSHA256)).str();
  // The minisign mark lacks "untrusted comment: ", since this text is what Sign hands to -c.
  return kind == SignatureKind::kMinisign ? std::string(kMinisignComment) + digest : std::string(kOpenPgpMark) + digest;
}

// True when the signature's mark names the digest of just this list. One changed byte in the list
// gives another digest, and so false.
bool SignatureCovers(SignatureKind kind, std::string_view signature, std::string_view list) {
  // Also turns away kNone and kUnknown, which have no mark to look for.
  if (!IsOwnSignature(kind, signature)) return false;
  const std::string_view line = LineFrom(signature, MarkAt(kind, signature));
  const std::string mark = SignatureMark(kind, list);
  // The whole line must match, not just its start as in IsOwnSignature, because the digest stands
  // at its end.
  return kind == SignatureKind::kMinisign ? line == "untrusted comment: " + mark : line == mark;
}

std::unique_ptr<ListSigner> MakeListSigner(const ListSigning& signing) {
  switch (signing.kind) {
    case SignatureKind::kOpenPgp:
      return MakeOpenPgpSigner(signing.key, false);
    case SignatureKind::kOpenPgpClear:
      // The flag is what tells a clearsigned list from a detached signature; the key is handled
      // alike.
      return MakeOpenPgpSigner(signing.key, true);
    case SignatureKind::kMinisign:
      return std::make_unique<MinisignSigner>(signing.key);
    case SignatureKind::kNone:
    case SignatureKind::kUnknown:
      break;
  }
  // kNone ends here as well: a signer asked for without a way fails on Sign instead of passing the
  // list as signed.
  return std::make_unique<RefusingSigner>(signing.value);
}
