#include "lib/md5/md5.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char* kEmptyDigest = "d41d8cd98f00b204e9800998ecf8427e";

std::string Hex(const TMD5Digest& digest) { return DigestText(digest).str(); }

TEST(DigestOfText, GivesThePublishedDigests) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"", kEmptyDigest},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // Many whole blocks compressed in place in one call.
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(Hex(DigestOfText(c.text)), c.digest);
  }
}

TEST(DigestText, IsThirtyTwoLowerCaseHexDigitsHighHalfFirst) {
  TMD5Digest digest;
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(i * 17 + 0x0a);
  EXPECT_EQ(Hex(digest), "0a1b2c3d4e5f708192a3b4c5d6e7f809");

  for (const char* text : {"", "x", "every byte shows as two digits"}) {
    const Str255 shown = DigestText(DigestOfText(text));
    ASSERT_EQ(shown.size(), 32u);
    for (char c : shown.view()) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
  }
}

TEST(DigestsEqual, ComparesAllSixteenBytes) {
  const TMD5Digest a = DigestOfText("abc");
  TMD5Digest b = a;
  EXPECT_TRUE(DigestsEqual(a, b));
  b[15] ^= 1;
  EXPECT_FALSE(DigestsEqual(a, b));
}

TEST(DigestContext, IsAllZerosAfterFinish) {
  TMD5ContextX context;
  DigestStart(context);
  DigestAdd(context, "some pending bytes", 18);
  DigestFinish(context);
  EXPECT_EQ(context.State, (TMD5State{}));
  EXPECT_EQ(context.Count, (TMD5Count{}));
  EXPECT_EQ(context.Buffer, (TMD5Buffer{}));
}

TEST(DigestContext, BitCountCarriesIntoTheHighWord) {
  TMD5ContextX context;
  DigestStart(context);
  context.Count = {0xfffffff8u, 0};
  DigestAdd(context, "ab", 2);
  EXPECT_EQ(context.Count, (TMD5Count{8, 1}));
}

TEST(DigestContext, LengthZeroChangesNothing) {
  TMD5ContextX context;
  DigestStart(context);
  DigestAdd(context, "abc", 3);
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
    fs::remove_all(folder_, ignored);
  }

  Str255 PathOf(const char* name) const { return Str255((folder_ / name).string()); }

  std::string WriteFile(const char* name, std::size_t size) const {
    std::string bytes(size, '\0');
    std::mt19937 random(static_cast<unsigned>(size));
    for (char& c : bytes) c = static_cast<char>(random());
    std::ofstream(folder_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return bytes;
  }

  fs::path folder_;
};

TEST_F(DigestOfFileTest, EqualsTheDigestOfItsBytesInAnyBlockSize) {
  const std::size_t sizes[] = {0, 1, 55, 56, 63, 64, 65, 8191, 8192, 8193, 16384};
  const std::uint32_t block_sizes[] = {1, 7, 63, 64, 65, 1000, 4096, 8192, 8193, 65536};
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string bytes = WriteFile("data.bin", size);
    const std::string expected = Hex(DigestOfText(bytes));
    EXPECT_EQ(Hex(DigestOfFile(PathOf("data.bin"))), expected);
    for (std::uint32_t block_size : block_sizes) {
      EXPECT_EQ(Hex(DigestOfFile(PathOf("data.bin"), block_size)), expected) << "block " << block_size;
    }
  }
}

TEST_F(DigestOfFileTest, BlockSizeZeroReadsInDefaultSteps) {
  const std::string bytes = WriteFile("data.bin", 20000);
  EXPECT_EQ(Hex(DigestOfFile(PathOf("data.bin"), 0)), Hex(DigestOfText(bytes)));
}

TEST_F(DigestOfFileTest, WhatCannotBeOpenedGivesTheEmptyDigestAsAnEmptyFileDoes) {
  WriteFile("empty", 0);
  EXPECT_EQ(Hex(DigestOfFile(PathOf("empty"))), kEmptyDigest);
  EXPECT_EQ(Hex(DigestOfFile(PathOf("missing"))), kEmptyDigest);
  EXPECT_EQ(Hex(DigestOfFile(Str255(folder_.string()))), kEmptyDigest);
}

TEST_F(DigestOfFileTest, ReadOnlyFileIsRead) {
  const std::string bytes = WriteFile("locked.txt", 300);
  fs::permissions(folder_ / "locked.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Hex(DigestOfFile(PathOf("locked.txt"))), Hex(DigestOfText(bytes)));
}

TEST_F(DigestOfFileTest, FifoWithoutWriterDoesNotBlock) {
  const fs::path fifo = folder_ / "pipe";
  ASSERT_EQ(std::system(("mkfifo '" + fifo.string() + "'").c_str()), 0);
  auto digest = std::async(std::launch::async, [&] { return Hex(DigestOfFile(Str255(fifo.string()))); });
  if (digest.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    ADD_FAILURE() << "DigestOfFile blocked on a FIFO";
    std::ofstream release(fifo);  // a writer lets the blocked open return
  }
  EXPECT_EQ(digest.get(), kEmptyDigest);
}

}  // namespace
