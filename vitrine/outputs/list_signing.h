// Signed checksum lists: how the key Sign asks for them, what the signature beside a list is
// called, the command a visitor checks the pair with, and the signers behind one small interface.
//
//   Sign=openpgp:KEYID        a detached, ASCII-armoured OpenPGP signature beside each list, made
//                             through GPGME with the secret key KEYID (a fingerprint, key ID or
//                             user ID that names one key); LIST.asc, or the suffix of the key
//                             SignatureSuffix: .asc, .gpg or .sign, as release folders name them.
//   Sign=openpgp-clear:KEYID  the same key, but the signature file holds the list itself,
//                             clearsigned (gpg --verify needs no second file, and sha256sum -c
//                             reads the lines inside it); the plain list stays beside it.
//   Sign=minisign:KEYFILE     LIST.minisig, made by the minisign tool with that secret key file.
// A passphrase is asked by gpg-agent or by minisign's own prompt, never read from the command line
// or vitrine.ini. A signature carries vitrine's mark, so that a run tells its own signatures from
// an upstream one beside a list (an armour header "Comment: vitrine list signature", minisign's
// untrusted comment "signature from vitrine"); verifiers ignore both.
#ifndef VITRINE_LIST_SIGNING_H_
#define VITRINE_LIST_SIGNING_H_

#include <memory>
#include <string>
#include <string_view>

enum class SignatureKind {
  kNone,          // Sign absent or empty: lists are not signed
  kOpenPgp,       // detached, armoured
  kOpenPgpClear,  // clearsigned copy of the list
  kMinisign,
  kUnknown,  // a value that names no way of signing: every list fails to be signed
};

struct ListSigning {
  SignatureKind kind = SignatureKind::kNone;
  std::string key;              // the KEYID or KEYFILE after the colon
  std::string suffix = ".asc";  // of the OpenPGP signatures
  std::string value;            // the key Sign as configured, for the line that tells a failure
  bool On() const { return kind != SignatureKind::kNone; }
};

// The signing that the values of Sign and SignatureSuffix ask for (trailing blanks removed).
ListSigning ReadListSigning(std::string_view sign, std::string_view suffix);

// What is wrong with a value of Sign or SignatureSuffix, for the configuration's problem lines;
// empty when nothing is.
std::string SignProblem(const std::string& value);
std::string SignatureSuffixProblem(const std::string& value);

// The name of the signature beside the list `list`: "SHA256SUMS.asc", "md5sums.md5.minisig";
// empty when lists are not signed or the way is unknown.
std::string SignatureName(const ListSigning& signing, std::string_view list);

// How the page and the index name the signature's form: "OpenPGP", "OpenPGP, clearsigned",
// "minisign".
std::string_view SignatureFormName(SignatureKind kind);

// The command that checks a downloaded list and the files it names with `tool` (sha256sum):
// "gpg --verify SHA256SUMS.asc SHA256SUMS && sha256sum -c SHA256SUMS".
std::string CheckCommand(const ListSigning& signing, std::string_view list, std::string_view tool);

// True when `content`, the start of a signature file, carries vitrine's mark for `kind`.
bool IsOwnSignature(SignatureKind kind, std::string_view content);

// The mark a signature of `kind` carries for the list whose bytes are `list`: it names the list's
// SHA-256, so that a run tells whether a signature covers the list as it is now, whatever run
// made the one or the other. "Comment: vitrine list signature, SHA-256 HEX" as an armour header;
// "signature from vitrine, SHA-256 HEX" as minisign's untrusted comment.
std::string SignatureMark(SignatureKind kind, std::string_view list);

// True when the whole signature file `signature` is one of ours and covers `list`.
bool SignatureCovers(SignatureKind kind, std::string_view signature, std::string_view list);

// Makes the signature of one list. One signer serves one run and may be used from any thread.
class ListSigner {
 public:
  virtual ~ListSigner() = default;
  // The whole signature file for the list `name` whose bytes are `content`; false with *reason
  // (no such key, the agent refused, minisign failed and why) when there is none.
  virtual bool Sign(std::string_view name, std::string_view content, std::string* signature,
                    std::string* reason) const = 0;
};

// The signer of `signing`; for an unknown way, one that always fails and says why.
std::unique_ptr<ListSigner> MakeListSigner(const ListSigning& signing);

// The OpenPGP signer (GPGME), in openpgp_signer.cpp: the only file that sees GPGME.
std::unique_ptr<ListSigner> MakeOpenPgpSigner(std::string key, bool clear);

#endif  // VITRINE_LIST_SIGNING_H_
