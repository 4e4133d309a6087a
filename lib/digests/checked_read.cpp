#include "lib/digests/checked_read.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>

#include "lib/platform/process.h"
#include "lib/platform/thread.h"

namespace {

// A big file is read ahead (kReadAheadFrom): the copy out of the page cache took a fifth of its
// time beside MD5 and two fifths beside SHA-256 when it came before each block's digest.
// Blocks of the reader's own, large enough that handing one over costs next to nothing beside its
// digest, few enough to stay in the processor's cache.
constexpr std::size_t kAheadBlock = 256 * 1024;
constexpr std::size_t kAheadBlocks = 4;

// A block copied on one processor and read on another costs the copy some five times its time on
// the one processor that reads it too: with many big files at once, every processor busy with a
// digest, the copy beside them costs more than it saves. So only a few are read ahead at once:
// a lone big file always is.
std::atomic<unsigned> reads_ahead{0};

bool TakeReadAhead() {
  const unsigned most = std::max(1u, platform::UsableProcessors() / 4);
  unsigned running = reads_ahead.load(std::memory_order_relaxed);
  while (running < most) {
    if (reads_ahead.compare_exchange_weak(running, running + 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

// Feeds every function each block `next` reads, until a read brings nothing; the bytes fed.
template <typename Next>
std::uint64_t FeedAll(std::span<const DigestFunctions* const> functions, std::span<DigestContext> contexts, Next next) {
  std::uint64_t total = 0;
  for (;;) {
    const std::uint8_t* data = nullptr;
    const long got = next(&data);
    if (got <= 0) return total;
    for (std::size_t i = 0; i < functions.size(); ++i) {
      functions[i]->add(contexts[i], data, static_cast<std::size_t>(got));
    }
    total += static_cast<std::uint64_t>(got);
  }
}

// The file read on a thread ahead of the digests, through a ring of blocks: the reader fills the
// block after the last filled one while a block is free, the digests take them in turn. Only two
// counters pass between the threads, and a thread sleeps only when the other is behind.
class ReadAhead {
 public:
  explicit ReadAhead(platform::File& file)
      : file_(file), blocks_(std::make_unique_for_overwrite<std::uint8_t[]>(kAheadBlock * kAheadBlocks)) {}
  ~ReadAhead() { reader_.Join(); }

  // False when no thread can be had: then nothing was read.
  bool Start() {
    return reader_.Start([this] { Read(); });
  }

  // The next block into *data and its length; 0 at the end, -1 after a failed read (Error).
  long Next(const std::uint8_t** data) {
    const std::size_t at = taken_;
    std::size_t filled = filled_.load(std::memory_order_acquire);
    while (filled == at) {
      filled_.wait(filled, std::memory_order_acquire);
      filled = filled_.load(std::memory_order_acquire);
    }
    const long got = lengths_[at % kAheadBlocks];
    if (got <= 0) return got;
    *data = blocks_.get() + (at % kAheadBlocks) * kAheadBlock;
    // The block before this one is free again: the digests are done with it.
    if (at > 0) Release(at);
    ++taken_;
    return got;
  }
  int Error() const { return error_; }

 private:
  void Release(std::size_t freed) {
    freed_.store(freed, std::memory_order_release);
    freed_.notify_one();
  }
  void Read() {
    for (std::size_t at = 0;; ++at) {
      // A block may be filled once the digests have left it: kAheadBlocks - 1 ahead of the one
      // they are reading at most, which stays as it is.
      std::size_t freed = freed_.load(std::memory_order_acquire);
      while (at >= freed + kAheadBlocks) {
        freed_.wait(freed, std::memory_order_acquire);
        freed = freed_.load(std::memory_order_acquire);
      }
      std::uint8_t* block = blocks_.get() + (at % kAheadBlocks) * kAheadBlock;
      int error = 0;
      const long got = file_.Read(block, kAheadBlock, &error);
      if (got <= 0) error_ = error;
      lengths_[at % kAheadBlocks] = got;
      filled_.store(at + 1, std::memory_order_release);
      filled_.notify_one();
      if (got <= 0) return;
    }
  }

  platform::File& file_;
  const std::unique_ptr<std::uint8_t[]> blocks_;
  long lengths_[kAheadBlocks] = {};
  int error_ = 0;                       // written before the last block is handed over
  std::size_t taken_ = 0;               // the digests' own
  std::atomic<std::size_t> filled_{0};  // the blocks filled so far
  std::atomic<std::size_t> freed_{0};   // the blocks the digests are done with
  platform::Thread reader_;
};

}  // namespace

int ReadDigestsInto(platform::File& file, const platform::FileIdentity& at_open,
                    std::span<const DigestFunctions* const> functions, std::span<std::uint8_t> buffer,
                    std::span<Digest> digests, platform::FileIdentity* identity_after) {
  std::array<DigestContext, kMaxDigestsPerRead> contexts;
  if (functions.size() > contexts.size() || digests.size() != functions.size()) return EINVAL;
  for (std::size_t i = 0; i < functions.size(); ++i) functions[i]->start(contexts[i]);
  const std::span<DigestContext> used(contexts.data(), functions.size());
  int error = 0;
  std::uint64_t total = 0;
  std::optional<ReadAhead> ahead;
  const bool read_ahead = at_open.size >= kReadAheadFrom && TakeReadAhead();
  if (read_ahead) ahead.emplace(file);
  if (ahead && ahead->Start()) {
    total = FeedAll(functions, used, [&](const std::uint8_t** data) { return ahead->Next(data); });
    error = ahead->Error();
  } else {
    // A short read is not the end: only a read that brings nothing is.
    total = FeedAll(functions, used, [&](const std::uint8_t** data) {
      *data = buffer.data();
      return file.Read(buffer.data(), buffer.size(), &error);
    });
  }
  ahead.reset();
  if (read_ahead) reads_ahead.fetch_sub(1, std::memory_order_relaxed);
  for (std::size_t i = 0; i < functions.size(); ++i) {
    digests[i].algorithm = functions[i]->algorithm;
    digests[i].size = static_cast<std::uint8_t>(functions[i]->digest_size);
    functions[i]->finish(contexts[i], digests[i].bytes.data());
  }
  if (error != 0) return error;
  platform::FileIdentity after;
  error = platform::Identify(file, &after);
  if (error != 0) return error;
  if (identity_after != nullptr) *identity_after = after;
  if (total != at_open.size || after.size != at_open.size) return kFileSizeChanged;
  // Another file under the name: one put in the place of the file looked at before it was opened.
  if (after.modified_ns != at_open.modified_ns || after.inode != at_open.inode || after.device != at_open.device) {
    return kFileChangedWhileRead;
  }
  return 0;
}

FileDigest ReadDigests(platform::File& file, const platform::FileIdentity& at_open, DigestSet algorithms,
                       std::span<std::uint8_t> buffer, platform::FileIdentity* after) {
  static_assert(kDigestAlgorithmCount <= kMaxDigestsPerRead);
  std::array<const DigestFunctions*, kDigestAlgorithmCount> functions;
  std::size_t count = 0;
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    if (algorithms.Has(algorithm)) functions[count++] = &FunctionsOf(algorithm);
  }
  std::array<Digest, kDigestAlgorithmCount> digests;
  FileDigest result;
  result.error = ReadDigestsInto(file, at_open, std::span(functions.data(), count), buffer,
                                 std::span(digests.data(), count), after);
  for (std::size_t i = 0; i < count; ++i) result.digests.Set(digests[i]);
  return result;
}

Str255 DigestReasonText(int error) {
  if (error == kFileSizeChanged) return "its size changed while it was read";
  if (error == kFileChangedWhileRead) return "it changed while it was read";
  return Str255(platform::ErrorText(error));
}
