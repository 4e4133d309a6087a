#include "lib/digests/checked_read.h"

#include <algorithm>
#include <array>
#include <cerrno>

int ReadDigestsInto(platform::File& file, const platform::FileIdentity& at_open,
                    std::span<const DigestFunctions* const> functions, std::span<std::uint8_t> buffer,
                    std::span<Digest> digests, platform::FileIdentity* identity_after) {
  std::array<DigestContext, kMaxDigestsPerRead> contexts;
  if (functions.size() > contexts.size() || digests.size() != functions.size()) return EINVAL;
  for (std::size_t i = 0; i < functions.size(); ++i) functions[i]->start(contexts[i]);
  int error = 0;
  std::uint64_t total = 0;
  for (;;) {
    // A short read is not the end: only a read that brings nothing is.
    const long got = file.Read(buffer.data(), buffer.size(), &error);
    if (got <= 0) break;
    for (std::size_t i = 0; i < functions.size(); ++i) {
      functions[i]->add(contexts[i], buffer.data(), static_cast<std::size_t>(got));
    }
    total += static_cast<std::uint64_t>(got);
  }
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
