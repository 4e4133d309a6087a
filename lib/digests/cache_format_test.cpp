/*
 * Checks the cache file's byte format from both sides: what the writer builds must parse back the
 * same, whether built in one piece or several, and altered bytes must be refused. Record and
 * RecordOfEveryAlgorithm make records whose digests are taken from their own names, and Parsed
 * reads records back at the offsets ParseCache gave. The refusal cases patch one sound file at
 * offsets counted from its layout and mostly seal it again, so that the parser's other checks are
 * reached and not just the seal's.
 */
#include "lib/digests/cache_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr DigestSet kMD5(DigestAlgorithm::kMD5);
// The folder's device, which every record shares.
constexpr std::uint64_t kDevice = 0x0801;

CacheRecord Record(std::string_view name, std::uint64_t inode) {
  CacheRecord record;
  // The record views the name without owning it, so the text must outlive the record.
  record.name = name;
  // The device is the constant one because a record's bytes do not hold it: CacheRecordAt puts in
  // what it is given. The negative time checks that the signed fields keep their sign.
  record.identity = {kDevice, inode, 12345, 1'700'000'000'123'456'789, -5, true};
  record.digests = DigestsOfText(name, kMD5);
  return record;
}

// A record with a digest of every algorithm of the table.
CacheRecord RecordOfEveryAlgorithm(std::string_view name, std::uint64_t inode) {
  CacheRecord record = Record(name, inode);
  DigestSet all;
  for (DigestAlgorithm algorithm : kDigestAlgorithms) all = all.With(algorithm);
  record.digests = DigestsOfText(name, all);
  return record;
}

// The names in the result view `bytes`, which must outlive it.
std::vector<CacheRecord> Parsed(std::string_view bytes, const ParsedCache& parsed) {
  std::vector<CacheRecord> records;
  for (std::uint32_t offset : parsed.offsets) records.push_back(CacheRecordAt(bytes, offset, kDevice));
  return records;
}

TEST(CacheFormat, WhatIsWrittenParsesBackTheSame) {
  // 65535 bytes, the largest number the u16 length field can hold.
  const std::string long_name(kMaxCacheName, 'n');
  // In the order they were written, a name that comes again included.
  const std::vector<CacheRecord> records = {Record("a b/c", 4),
                                            Record("", 1),
                                            Record(std::string_view("\0\xff", 2), 2),
                                            Record("a", 3),
                                            RecordOfEveryAlgorithm("a c", 6),
                                            Record(long_name, 5),
                                            Record("a", 7)};
  struct Case {
    const char* what;
    CacheHeader header;
    std::vector<CacheRecord> records;
  };
  const Case cases[] = {
      {"empty, no path", {7, 8, ""}, {}},
      {"records and a path", {0xfd01, 0x1234567890, "/home/user/site"}, records},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = WriteCache(c.header, c.records);
    ParsedCache parsed;
    ASSERT_TRUE(ParseCache(bytes, &parsed));
    EXPECT_EQ(parsed.header, c.header);
    EXPECT_EQ(Parsed(bytes, parsed), c.records);
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_EQ(CacheRecordName(bytes, parsed.offsets[i]), c.records[i].name);
    }
  }
}

TEST(CacheFormat, WriterInPiecesGivesTheSameBytes) {
  const CacheHeader header{1, 2, "/x"};
  const std::vector<CacheRecord> records = {Record("a", 1), Record("b", 2), Record("c", 3)};
  CacheWriter writer(header);
  // Takes the header out before a record comes, so the seal must cover bytes already handed over.
  std::string pieces = writer.TakeBytes();
  for (const CacheRecord& record : records) {
    writer.Add(record);
    pieces += writer.TakeBytes();
  }
  // Records already in the file's form go in as they are.
  std::string encoded;
  AppendCacheRecord(Record("d", 4), &encoded);
  writer.AddEncoded(encoded);
  writer.Finish();
  pieces += writer.TakeBytes();
  EXPECT_EQ(pieces, WriteCache(header, {Record("a", 1), Record("b", 2), Record("c", 3), Record("d", 4)}));
}

TEST(CacheFormat, SealTakenInPiecesIsTheSameAndEveryBitTells) {
  std::string content;
  // 37 is odd, so i * 37 + 11 gives 200 different bytes modulo 256.
  for (int i = 0; i < 200; ++i) content.push_back(static_cast<char>(i * 37 + 11));
  const std::string whole = CacheSeal(content);
  ASSERT_EQ(whole.size(), kCacheSealSize);
  // Pieces that fall before, on and across the sum's blocks.
  for (std::size_t piece : {1u, 7u, 31u, 32u, 33u, 64u, 199u}) {
    SCOPED_TRACE(piece);
    SealSum sum;
    // substr shortens the last piece: with 199 the second Add gets a single byte.
    for (std::size_t at = 0; at < content.size(); at += piece) sum.Add(std::string_view(content).substr(at, piece));
    EXPECT_EQ(sum.Finish(), whole);
  }
  for (std::size_t bit = 0; bit < 8 * content.size(); ++bit) {
    std::string changed = content;
    changed[bit / 8] = static_cast<char>(changed[bit / 8] ^ (1 << (bit % 8)));
    ASSERT_NE(CacheSeal(changed), whole) << "bit " << bit;
  }
  // A cut file, or one with zeros added, is another content.
  EXPECT_NE(CacheSeal(std::string_view(content).substr(0, 199)), whole);
  EXPECT_NE(CacheSeal(content + std::string(1, '\0')), whole);
  EXPECT_NE(CacheSeal(""), CacheSeal(std::string(1, '\0')));
}

TEST(CacheFormat, AnythingButASoundCacheIsRefused) {
  const std::string sound = WriteCache({1, 2, "/p"}, {Record("a", 1), Record("b", 2)});
  // The content with its closing digest made right again, so that only the change itself tells.
  auto resealed = [](std::string content) {
    content.resize(content.size() - kCacheSealSize);
    return content + CacheSeal(content);
  };
  // Magic 8, version 4, device 8, inode 8, path length 4 and the two bytes of "/p": the first
  // record starts at 34.
  const std::size_t first_record = 8 + 4 + 8 + 8 + 4 + 2;
  // Past four 8-byte fields and the u16 name length lies the number of digests, at 34 + 32 + 2 =
  // 68. The name "a" follows at 69 and the tag at 70, which is count_at + 1 + 1.
  const std::size_t count_at = first_record + 4 * 8 + 2;
  auto with = [&](std::size_t at, char value) {
    std::string bytes = sound;
    bytes[at] = value;
    return resealed(bytes);
  };
  // A record whose name runs past the end of the records.
  std::string long_name = sound;
  // The low byte of the name's length, at 66. The name would run from 69 to 169, while the two
  // records of 53 bytes end at 140.
  long_name[first_record + 4 * 8] = 100;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"a flipped bit", std::string(sound).replace(first_record, 1, 1, static_cast<char>(sound[first_record] ^ 1))},
      {"cut short", sound.substr(0, sound.size() - 1)},
      {"the first version", with(8, 1)},
      {"the version before, sealed as this one is", with(8, 3)},
      {"a path past the end", with(28, 100)},
      {"a record without digests", with(count_at, 0)},
      {"an unknown algorithm tag", with(count_at + 1 + 1, 0x7f)},
      {"a name past the records", resealed(long_name)},
      {"a record cut in its digest", resealed(sound.substr(0, sound.size() - kCacheSealSize - 1) + "\0\0\0\0\0\0\0\0")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParsedCache parsed;
    EXPECT_FALSE(ParseCache(c.bytes, &parsed));
  }
}

}  // namespace
