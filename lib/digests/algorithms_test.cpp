/*
 * Checks the digest table against known answers, from the text handed in to the hexadecimal digits
 * that come out. Cases go through DigestsOfText, which runs start, add and finish for each
 * algorithm of a DigestSet; the test of a million bytes also drives those three functions itself,
 * to split the input. Names, tags and sizes are written out again here, so that a change made in
 * the table alone fails.
 */
#include "lib/digests/algorithms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 56 bytes: one byte of padding and SHA-256's 8 bytes of length make 65, one more than its 64-byte
// block, so the padding spills into a second one. The next text does the same to SHA-512: 112 + 1
// + 16 = 129 against 128.
constexpr const char* kTwoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
constexpr const char* kSHA512TwoBlocks =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

TEST(DigestAlgorithms, EveryEntryGivesItsKnownDigestInBothTexts) {
  struct Case {
    DigestAlgorithm algorithm;
    const char* text;
    const char* lower;
  };
  const Case cases[] = {
      {DigestAlgorithm::kMD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {DigestAlgorithm::kMD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      // The published SHA-2 examples: one block, two blocks (448 bits fill the first past its
      // length field), and SHA-512's own two-block text of 896 bits.
      {DigestAlgorithm::kSHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {DigestAlgorithm::kSHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {DigestAlgorithm::kSHA256, kTwoBlocks, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {DigestAlgorithm::kSHA512, "",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
       "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
      {DigestAlgorithm::kSHA512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {DigestAlgorithm::kSHA512, kSHA512TwoBlocks,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
       "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
      // BLAKE2b-512 as RFC 7693 and b2sum give it.
      {DigestAlgorithm::kBLAKE2b, "",
       "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
       "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce"},
      {DigestAlgorithm::kBLAKE2b, "abc",
       "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
       "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Of returns a reference into the temporary DigestValues, so the digest is copied out before
    // that temporary ends with the statement.
    const Digest digest = DigestsOfText(c.text, DigestSet(c.algorithm)).Of(c.algorithm);
    // DigestsOfText takes the size from the table entry, so this tells that the algorithm was run
    // at all (an absent digest has size 0); the sizes themselves are pinned by the next test.
    EXPECT_EQ(digest.size, FunctionsOf(c.algorithm).digest_size);
    EXPECT_EQ(DigestText(digest), c.lower);
    std::string upper = c.lower;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(DigestTextUpper(digest).str(), upper);
    // Addresses are compared: both lookups must lead to the same entry of the one table, not
    // merely to equal ones.
    EXPECT_EQ(FunctionsOfTag(FunctionsOf(c.algorithm).tag), &FunctionsOf(c.algorithm));
    EXPECT_EQ(FunctionsOf(c.algorithm).algorithm, c.algorithm);
  }
  EXPECT_EQ(FunctionsOfTag(0), nullptr);
}

TEST(DigestAlgorithms, NamesAndCacheTagsAreFixed) {
  // The tags are in every cache file on disk: a changed one would make old caches lie.
  struct Entry {
    DigestAlgorithm algorithm;
    const char* name;
    std::uint8_t tag;
    std::size_t size;
  };
  const Entry entries[] = {
      {DigestAlgorithm::kMD5, "MD5", 1, 16},
      {DigestAlgorithm::kSHA256, "SHA-256", 2, 32},
      {DigestAlgorithm::kSHA512, "SHA-512", 3, 64},
      {DigestAlgorithm::kBLAKE2b, "BLAKE2b", 4, 64},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    const DigestFunctions& functions = FunctionsOf(e.algorithm);
    EXPECT_EQ(functions.name, e.name);
    EXPECT_EQ(functions.tag, e.tag);
    EXPECT_EQ(functions.digest_size, e.size);
  }
}

TEST(DigestAlgorithms, AMillionBytesInOneAddAndInOddPieces) {
  const std::string million(1'000'000, 'a');
  struct Case {
    DigestAlgorithm algorithm;
    const char* lower;
  };
  const Case cases[] = {
      {DigestAlgorithm::kSHA256, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {DigestAlgorithm::kSHA512,
       "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
       "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
      {DigestAlgorithm::kBLAKE2b,
       "98fb3efb7206fd19ebf69b6f312cf7b64e3b94dbe1a17107913975a793f177e1"
       "d077609d7fba363cbba00d05f7aa4e4fa8715d6428104c0a75643b0ff3fd3eaf"},
  };
  for (const Case& c : cases) {
    const DigestFunctions& functions = FunctionsOf(c.algorithm);
    SCOPED_TRACE(functions.name);
    EXPECT_EQ(DigestText(DigestsOfText(million, DigestSet(c.algorithm)).Of(c.algorithm)), c.lower);
    // Pieces that end inside a block, on its last byte and past it.
    DigestContext context;
    functions.start(context);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(million.data());
    std::size_t at = 0;
    // The running totals are 1, 64, 128, 193, 320, 448 and 577, so later pieces start both on and
    // off the edges of 64-byte and 128-byte blocks. The add after the loop takes the remaining
    // 999,423 bytes.
    for (std::size_t step : {1, 63, 64, 65, 127, 128, 129}) {
      functions.add(context, bytes + at, step);
      at += step;
    }
    functions.add(context, bytes + at, million.size() - at);
    // finish writes only the bytes; algorithm and size are set by hand, since DigestText prints
    // just `size` bytes and would give an empty text for 0.
    Digest digest;
    digest.algorithm = c.algorithm;
    digest.size = static_cast<std::uint8_t>(functions.digest_size);
    functions.finish(context, digest.bytes.data());
    EXPECT_EQ(DigestText(digest), c.lower);
  }
}

TEST(DigestAlgorithms, ValuesHoldOnlyTheAlgorithmsAskedFor) {
  EXPECT_TRUE(DigestsOfText("abc", DigestSet()).Algorithms().Empty());
  const DigestValues md5 = DigestsOfText("abc", DigestSet(DigestAlgorithm::kMD5));
  EXPECT_EQ(md5.Algorithms(), DigestSet(DigestAlgorithm::kMD5));
  EXPECT_EQ(AsMD5(md5.Of(DigestAlgorithm::kMD5)), DigestOfText("abc"));
  const DigestSet sha2 = DigestSet(DigestAlgorithm::kSHA256).With(DigestAlgorithm::kSHA512);
  const DigestValues both = DigestsOfText("abc", sha2);
  EXPECT_EQ(both.Algorithms(), sha2);
  EXPECT_EQ(both.Of(DigestAlgorithm::kMD5).size, 0);
  // A SHA-256 digest gives zeros, not its first 16 bytes.
  EXPECT_EQ(AsMD5(both.Of(DigestAlgorithm::kSHA256)), Md5Digest{});
  // In bits: 6 with MD5 added is 7, and 7 without 6 leaves 1, MD5 alone.
  EXPECT_EQ(sha2.With(DigestAlgorithm::kMD5).Without(sha2), DigestSet(DigestAlgorithm::kMD5));
  // No digest is no text, and no MD5.
  EXPECT_EQ(DigestText(Digest()), "");
  // A default Digest names kMD5, so here it is the size, 0 instead of 16, that makes AsMD5 return
  // zeros.
  EXPECT_EQ(AsMD5(Digest()), Md5Digest{});
}

}  // namespace
