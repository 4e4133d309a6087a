/*
 * Checks the MD5 code against two outside measures, libcrypto and the published example digests.
 * Reproducible pseudo-random input goes through the code under test and through libcrypto, and
 * both results are compared as hexadecimal text. The first tests vary length and piece size to
 * reach the padding and pending-byte paths; later ones look straight into the context for clearing
 * and carry. The file tests work in a temporary folder of their own and cover block sizes, a
 * failing read, long paths and things that cannot be opened.
 */
#include "lib/md5/md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lib/platform/faulty_file_system.h"

// clang-format off: the cases below are tables laid out by hand, a case a line.

namespace {

namespace fs = std::filesystem;

// The MD5 digest of zero bytes, which DigestOfFile also gives for whatever it cannot open.
constexpr const char* kEmptyDigest = "d41d8cd98f00b204e9800998ecf8427e";

std::string Hex(const Md5Digest& digest) { return DigestText(digest).str(); }

// The digest as libcrypto computes it: an implementation that shares no code, and no mistake,
// with ours.
std::string Reference(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr), 1);
  Md5Digest ours{};
  // The copy below takes 16 bytes from a buffer sized for the longest digest libcrypto has, so the
  // reported length has to be 16 for the comparison to mean anything.
  EXPECT_EQ(length, ours.size());
  std::copy_n(digest, ours.size(), ours.begin());
  return Hex(ours);
}

// The same pseudo-random bytes in every run (the engine's sequence is fixed by the standard).
std::string Message(std::size_t size, unsigned seed = 1321) {
  std::string bytes(size, '\0');
  std::mt19937 random(seed);
  // Each call yields 32 bits and the cast keeps the low 8, so one engine step makes one byte.
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Every length up to here leaves every possible number of bytes in the last block, before and
// after the padding needs a block of its own, over more than one block.
constexpr std::size_t kLongestMessage = 1100;

TEST(Digest, AgreesWithTheReferenceForEveryLengthOfTheLastBlock) {
  const std::string message = Message(kLongestMessage);
  for (std::size_t length = 0; length <= kLongestMessage; ++length) {
    const std::string_view bytes(message.data(), length);
    // ASSERT stops at the first wrong length, the shortest one that fails, instead of reporting up
    // to 1101 of them.
    ASSERT_EQ(Hex(DigestOfText(bytes)), Reference(bytes)) << "length " << length;
  }
}

TEST(Digest, DoesNotDependOnHowTheInputIsCutIntoPieces) {
  const std::string message = Message(kLongestMessage);
  std::mt19937 random(64);
  std::vector<std::uint32_t> mixed(kLongestMessage);
  for (std::uint32_t& piece : mixed) piece = random() % 130;  // 0 to 129: across two blocks
  // (name, the sizes of the pieces in turn, repeated)
  const std::pair<const char*, std::vector<std::uint32_t>> plans[] = {
      {"1", {1}}, {"63", {63}}, {"64", {64}}, {"65", {65}}, {"mixed", mixed}};
  for (const auto& [plan, pieces] : plans) {
    for (std::size_t length = 0; length <= kLongestMessage; ++length) {
      // A fresh context for each length, since DigestFinish leaves the old one all zeros, without
      // the initial chaining words.
      Md5Context context;
      DigestStart(context);
      for (std::size_t done = 0, i = 0; done < length; ++i) {
        // The last piece is cut to what is left. With pieces of 63 and a length of 100 the calls
        // add 63 and 37 bytes: the second fills the one free byte, compresses that block and
        // leaves 36 pending. The mixed plan can also give a piece of 0, where only i moves on.
        const std::uint32_t piece =
            static_cast<std::uint32_t>(std::min<std::size_t>(pieces[i % pieces.size()], length - done));
        DigestAdd(context, message.data() + done, piece);
        done += piece;
      }
      ASSERT_EQ(Hex(DigestFinish(context)), Reference(std::string_view(message.data(), length)))
          << "pieces " << plan << ", length " << length;
    }
  }
}

TEST(DigestOfText, GivesThePublishedDigests) {
  struct Case {
    std::string text;
    const char* digest;
  };
  // The 62-character text leaves more than 55 bytes pending, so its padding runs into a second
  // block (62 + 58 + 8 = 128). The million letters are exactly 15625 blocks, so their padding
  // forms a block of its own.
  const Case cases[] = {
      {"", kEmptyDigest},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // Many whole blocks compressed in place in one call.
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Case& c : cases) {
    // Cut to 80 characters so that a failure does not print the million-letter text.
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(Hex(DigestOfText(c.text)), c.digest);
  }
}

TEST(DigestText, IsThirtyTwoLowerCaseHexDigitsHighHalfFirst) {
  Md5Digest digest;
  // Byte 0 is 0x0a and each next one is 0x11 more, up to 265 for byte 15, which the cast wraps to
  // 0x09. The two halves differ in every byte, so swapped halves would show, and the first and
  // last bytes need their leading zero.
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(i * 17 + 0x0a);
  EXPECT_EQ(Hex(digest), "0a1b2c3d4e5f708192a3b4c5d6e7f809");

  for (const char* text : {"", "x", "every byte shows as two digits"}) {
    const Str255 shown = DigestText(DigestOfText(text));
    ASSERT_EQ(shown.size(), 32u);
    for (char c : shown.view()) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
  }
}

TEST(DigestsEqual, ComparesAllSixteenBytes) {
  const Md5Digest a = DigestOfText("abc");
  Md5Digest b = a;
  EXPECT_TRUE(DigestsEqual(a, b));
  // One bit of the last byte, which a comparison ending early would miss.
  b[15] ^= 1;
  EXPECT_FALSE(DigestsEqual(a, b));
}

TEST(DigestContext, IsAllZerosAfterFinish) {
  Md5Context context;
  DigestStart(context);
  DigestAdd(context, "some pending bytes", 18);
  DigestFinish(context);
  EXPECT_EQ(context.state, (Md5State{}));
  EXPECT_EQ(context.count, (Md5Count{}));
  EXPECT_EQ(context.buffer, (Md5Buffer{}));
}

TEST(DigestContext, BitCountCarriesIntoTheHighWord) {
  Md5Context context;
  DigestStart(context);
  // Set by hand to 8 bits below 2^32, which would otherwise take almost 512 MiB of input. Two more
  // bytes add 16 bits, giving 2^32 + 8: low word 8, high word 1.
  context.count = {0xfffffff8u, 0};
  DigestAdd(context, "ab", 2);
  EXPECT_EQ(context.count, (Md5Count{8, 1}));
}

TEST(DigestContext, LengthZeroChangesNothing) {
  Md5Context context;
  DigestStart(context);
  DigestAdd(context, "abc", 3);
  // The null pointer is fine here because DigestAdd returns on length 0 before it uses the
  // pointer.
  DigestAdd(context, nullptr, 0);
  EXPECT_EQ(Hex(DigestFinish(context)), "900150983cd24fb0d6963f7d28e17f72");
}

class DigestOfFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    folder_ = fs::temp_directory_path() / ("md5_test_" + std::to_string(seed()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    // With the error_code overload a failed removal does not throw out of the teardown.
    fs::remove_all(folder_, ignored);
  }

  std::string PathOf(const char* name) const { return (folder_ / name).string(); }

  std::string WriteFile(const char* name, std::size_t size) const {
    // Seeding with the size gives files of different lengths different contents, the same in every
    // run.
    const std::string bytes = Message(size, static_cast<unsigned>(size));
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before a caller reads it.
    std::ofstream(folder_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return bytes;
  }

  fs::path folder_;
};

// The lengths around each block boundary, and around the read steps.
constexpr std::size_t kBoundaryLengths[] = {0,   1,   55,   56,   57,   63,    64,    65,    119,   120,   121,  127,
                                            128, 129, 8191, 8192, 8193, 16383, 16384, 16385, 24575, 24576, 24577};

TEST_F(DigestOfFileTest, AgreesWithTheReferenceInAnyBlockSize) {
  const std::uint32_t block_sizes[] = {1, 7, 63, 64, 65, 1000, 4096, 8192, 8193, 65536};
  for (std::size_t size : kBoundaryLengths) {
    SCOPED_TRACE(size);
    const std::string expected = Reference(WriteFile("data.bin", size));
    EXPECT_EQ(Hex(DigestOfFile(PathOf("data.bin"))), expected);
    EXPECT_EQ(Hex(DigestOfFile(PathOf("data.bin"), 0)), expected);
    for (std::uint32_t block_size : block_sizes) {
      EXPECT_EQ(Hex(DigestOfFile(PathOf("data.bin"), block_size)), expected) << "block " << block_size;
    }
  }
}

TEST_F(DigestOfFileTest, ReadErrorPartWayEndsTheDigest) {
  const std::string bytes = WriteFile("big.bin", 3 << 20);
  platform::testing::FaultyFileSystem faults;
  // The first read brings 8192 bytes and the second fails, so the digest expected below covers
  // just that first step of the 3 MiB file.
  faults.FailRead(2, EIO);
  EXPECT_EQ(Hex(DigestOfFile(PathOf("big.bin"))), Reference(std::string_view(bytes).substr(0, DefaultDigestBlockSize)));
}

TEST_F(DigestOfFileTest, WhatCannotBeOpenedGivesTheEmptyDigestAsAnEmptyFileDoes) {
  WriteFile("empty", 0);
  EXPECT_EQ(Hex(DigestOfFile(PathOf("empty"))), kEmptyDigest);
  EXPECT_EQ(Hex(DigestOfFile(PathOf("missing"))), kEmptyDigest);
  EXPECT_EQ(Hex(DigestOfFile(folder_.string())), kEmptyDigest);
}

// A path has no bound: a file deeper than 255 bytes is read, not a cut name that names nothing.
TEST_F(DigestOfFileTest, PathOfAnyLength) {
  // Each round adds 51 bytes, a separator and a 50-letter name, so the path gets long while each
  // added name stays short enough for the file system.
  fs::path deep = folder_;
  while (deep.string().size() < 300) deep /= std::string(50, 'd');
  fs::create_directories(deep);
  std::ofstream(deep / "abc.txt", std::ios::binary) << "abc";
  EXPECT_EQ(Hex(DigestOfFile((deep / "abc.txt").string())), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(DigestOfFileTest, ReadOnlyFileIsRead) {
  const std::string bytes = WriteFile("locked.txt", 300);
  fs::permissions(folder_ / "locked.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Hex(DigestOfFile(PathOf("locked.txt"))), Reference(bytes));
}

TEST_F(DigestOfFileTest, FifoWithoutWriterDoesNotBlock) {
  const fs::path fifo = folder_ / "pipe";
  ASSERT_EQ(std::system(("mkfifo '" + fifo.string() + "'").c_str()), 0);
  // Run on another thread so that a blocked open fails the test after five seconds instead of
  // hanging it.
  auto digest = std::async(std::launch::async, [&] { return Hex(DigestOfFile(fifo.string())); });
  if (digest.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "DigestOfFile blocked on a FIFO";
    std::ofstream release(fifo);  // a writer lets the blocked open return
  }
  // This waits for the thread, so a blocked open must have been released above or the test would
  // never end.
  EXPECT_EQ(digest.get(), kEmptyDigest);
}

}  // namespace
// clang-format on
