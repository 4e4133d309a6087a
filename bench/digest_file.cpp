// digest_file ALGORITHMS FILE...: prints the digests of the files in every algorithm of
// ALGORITHMS (md5, sha256, sha512, joined by ","), each file read once through a one-thread
// DigestPool as the programs read it, in the form of md5sum's and sha256sum's output lines: one
// line for each algorithm of each file, in table order. sha2.sh times it against those tools.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "lib/digests/pool.h"

namespace {

bool ParseAlgorithms(std::string_view text, DigestSet* set) {
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view word = text.substr(0, comma);
    if (word == "md5") {
      *set = set->With(DigestAlgorithm::kMD5);
    } else if (word == "sha256") {
      *set = set->With(DigestAlgorithm::kSHA256);
    } else if (word == "sha512") {
      *set = set->With(DigestAlgorithm::kSHA512);
    } else {
      return false;
    }
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return !set->Empty();
}

}  // namespace

int main(int argc, char** argv) {
  DigestSet algorithms;
  if (argc < 3 || !ParseAlgorithms(argv[1], &algorithms)) {
    std::fprintf(stderr, "usage: digest_file md5|sha256|sha512[,...] FILE...\n");
    return 2;
  }
  int error = 0;
  const platform::Folder folder = platform::Folder::OpenCurrent(&error);
  if (!folder.IsOpen()) {
    std::fprintf(stderr, "digest_file: cannot open the current folder (errno %d)\n", error);
    return 1;
  }
  DigestPool pool(folder, std::vector<std::string>(argv + 2, argv + argc), algorithms, 1);
  int status = 0;
  for (std::size_t i = 0; i < pool.Size(); ++i) {
    const FileDigest result = pool.Take(i);
    if (result.error != 0) {
      std::fprintf(stderr, "digest_file: %s: %s\n", std::string(pool.Name(i)).c_str(),
                   DigestReasonText(result.error).str().c_str());
      status = 1;
      continue;
    }
    for (DigestAlgorithm algorithm : kDigestAlgorithms) {
      if (!algorithms.Has(algorithm)) continue;
      std::printf("%s  %s\n", DigestText(result.digests.Of(algorithm)).str().c_str(),
                  std::string(pool.Name(i)).c_str());
    }
  }
  return status;
}
