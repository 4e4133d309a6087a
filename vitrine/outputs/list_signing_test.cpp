/*
 * Checks the text side of list signing, with no key, agent or signing tool. Values of Sign and
 * SignatureSuffix go through ReadListSigning, and its result feeds SignatureName, CheckCommand and
 * MakeListSigner. The marks come from SignatureMark and are set in hand-made signature files,
 * which the recognising functions then read back.
 */
#include "vitrine/outputs/list_signing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row is read once and then checked through three functions, so that kind, name and problem
// line agree. The way and the suffix are read without regard to case, and a suffix may lack its
// dot: "sign" gives SHA256SUMS.sign.
TEST(ListSigningTest, ReadsTheWayTheKeyAndTheSuffix) {
  struct Case {
    const char* sign;
    const char* suffix;
    SignatureKind kind;
    const char* key;
    const char* signature;  // of SHA256SUMS
  };
  const Case cases[] = {
      {"", "", SignatureKind::kNone, "", ""},
      {"openpgp:0xDEADBEEF", "", SignatureKind::kOpenPgp, "0xDEADBEEF", "SHA256SUMS.asc"},
      {"OpenPGP:a b <a@b>", ".GPG", SignatureKind::kOpenPgp, "a b <a@b>", "SHA256SUMS.gpg"},
      {"openpgp:k", "sign", SignatureKind::kOpenPgp, "k", "SHA256SUMS.sign"},
      {"openpgp:k", ".sig", SignatureKind::kOpenPgp, "k", "SHA256SUMS.asc"},  // not a suffix we take
      {"openpgp-clear:k", ".gpg", SignatureKind::kOpenPgpClear, "k", "SHA256SUMS.gpg"},
      // The key file may hold a colon of its own; only the first one ends the way.
      {"minisign:/keys/a:b.key", ".gpg", SignatureKind::kMinisign, "/keys/a:b.key", "SHA256SUMS.minisig"},
      {"minisign:", "", SignatureKind::kUnknown, "", ""},
      {"gpg:k", "", SignatureKind::kUnknown, "k", ""},
      {"openpgp", "", SignatureKind::kUnknown, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sign);
    const ListSigning signing = ReadListSigning(c.sign, c.suffix);
    EXPECT_EQ(signing.kind, c.kind);
    // The key of an unknown way is left open: the "k" of the row gpg:k is not compared.
    if (c.kind != SignatureKind::kUnknown) {
      EXPECT_EQ(signing.key, c.key);
    }
    EXPECT_EQ(SignatureName(signing, "SHA256SUMS"), c.signature);
    // An empty Sign is no problem, though it signs nothing; only an unknown way is one.
    EXPECT_EQ(SignProblem(c.sign).empty(), c.kind != SignatureKind::kUnknown);
  }
  EXPECT_TRUE(SignatureSuffixProblem(".sign").empty());
  // The same .sig that falls back to .asc above is still reported.
  EXPECT_FALSE(SignatureSuffixProblem(".sig").empty());
}

TEST(ListSigningTest, TheCheckCommandChecksWhatTheSignatureCovers) {
  EXPECT_EQ(CheckCommand(ReadListSigning("openpgp:k", ".gpg"), "SHA256SUMS", "sha256sum"),
            "gpg --verify SHA256SUMS.gpg SHA256SUMS && sha256sum -c SHA256SUMS");
  // The lines checked are those inside the clearsigned file, not a plain list beside it.
  EXPECT_EQ(CheckCommand(ReadListSigning("openpgp-clear:k", ""), "SHA512SUMS", "sha512sum"),
            "gpg --verify SHA512SUMS.asc && sha512sum -c SHA512SUMS.asc");
  // The configured k is the secret key's file and stays out of the command; KEY.pub is literal
  // text.
  EXPECT_EQ(CheckCommand(ReadListSigning("minisign:k", ""), "md5sums.md5", "md5sum"),
            "minisign -V -p KEY.pub -m md5sums.md5 && md5sum -c md5sums.md5");
  EXPECT_EQ(CheckCommand(ReadListSigning("", ""), "SHA256SUMS", "sha256sum"), "sha256sum -c SHA256SUMS");
}

TEST(ListSigningTest, TheMarkTellsOursAndWhichListItCovers) {
  // The two lists differ in the case of one letter and have the same length, so only a mark that
  // depends on the bytes tells them apart.
  const std::string list = "d41d8cd98f00b204e9800998ecf8427e  empty\n";
  const std::string other = "d41d8cd98f00b204e9800998ecf8427e  Empty\n";
  const std::string armour = "-----BEGIN PGP SIGNATURE-----\n" + SignatureMark(SignatureKind::kOpenPgp, list) +
                             "\n\niHUEABYIAB0WIQ\n-----END PGP SIGNATURE-----\n";
  EXPECT_TRUE(IsOwnSignature(SignatureKind::kOpenPgp, armour));
  EXPECT_TRUE(SignatureCovers(SignatureKind::kOpenPgp, armour, list));
  EXPECT_FALSE(SignatureCovers(SignatureKind::kOpenPgp, armour, other));
  // An upstream signature, its armour without our header, or our header elsewhere than first.
  EXPECT_FALSE(IsOwnSignature(SignatureKind::kOpenPgp, "-----BEGIN PGP SIGNATURE-----\n\niHUE\n"));
  // Here the mark is genuine and only its place is wrong, after a Version header.
  EXPECT_FALSE(IsOwnSignature(SignatureKind::kOpenPgp, "-----BEGIN PGP SIGNATURE-----\nVersion: x\n" +
                                                           SignatureMark(SignatureKind::kOpenPgp, list) + "\n"));
  // A clearsigned file: the list's own text may hold the header line; the mark is the armour's.
  const std::string clear = "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n" +
                            SignatureMark(SignatureKind::kOpenPgp, other) + "\n" + armour;
  // The line in the text names the hash of `other`, so a search from the front would turn both
  // results round.
  EXPECT_TRUE(SignatureCovers(SignatureKind::kOpenPgpClear, clear, list));
  EXPECT_FALSE(SignatureCovers(SignatureKind::kOpenPgpClear, clear, other));
  const std::string minisig = "untrusted comment: " + SignatureMark(SignatureKind::kMinisign, list) + "\nRUT\n";
  EXPECT_TRUE(SignatureCovers(SignatureKind::kMinisign, minisig, list));
  EXPECT_FALSE(SignatureCovers(SignatureKind::kMinisign, minisig, other));
  // This comment shares the words "signature from" with ours, so the match must reach as far as
  // "vitrine".
  EXPECT_FALSE(IsOwnSignature(SignatureKind::kMinisign, "untrusted comment: signature from minisign secret key\n"));
  // A signature of one way is not one of another.
  EXPECT_FALSE(IsOwnSignature(SignatureKind::kMinisign, armour));
}

TEST(ListSigningTest, AnUnknownWaySaysWhyItSignsNothing) {
  std::string signature;
  std::string reason;
  EXPECT_FALSE(MakeListSigner(ReadListSigning("gpg:k", ""))->Sign("SHA256SUMS", "x", &signature, &reason));
  // The reason quotes the value of Sign whole, not only the way before the colon.
  EXPECT_EQ(reason, "Sign=gpg:k names no way of signing");
}

}  // namespace
