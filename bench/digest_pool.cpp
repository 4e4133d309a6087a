// digest_pool FOLDER THREADS [cache]: prints the digests of the regular files of FOLDER, taken from
// a DigestPool of THREADS threads in the folder's order, in the form of md5sum's output lines.
// With "cache" the folder's digest cache answers for unchanged files and is saved at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/digests/cache.h"
#include "lib/digests/pool.h"
#include "lib/platform/paths.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::string_view(argv[3]) != "cache")) {
    std::fprintf(stderr, "usage: digest_pool FOLDER THREADS [cache]\n");
    return 2;
  }
  const std::string folder_path = platform::FullPath(argv[1]);
  const unsigned threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  int error = 0;
  platform::Folder folder = platform::Folder::Open(folder_path, &error);
  if (!folder.IsOpen()) {
    std::fprintf(stderr, "digest_pool: cannot open %s (errno %d)\n", argv[1], error);
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> names;
  platform::FolderSearch search(folder, platform::NameFilter(),
                                kAttrHidden | kAttrSystem | kAttrReadOnly | kAttrArchive);
  platform::FolderEntry entry;
  while (search.Next(entry)) names.push_back(entry.name);

  const auto listed = std::chrono::steady_clock::now();
  std::unique_ptr<DigestCache> cache;
  if (argc == 4) cache = DigestCache::Open(folder, folder_path);
  DigestPool pool(folder, names, DigestSet(DigestAlgorithm::kMD5), threads, cache.get());
  for (std::size_t i = 0; i < pool.Size(); ++i) {
    const FileDigest result = pool.Take(i);
    if (result.error != 0) {
      std::printf("error %d  %s\n", result.error, names[i].c_str());
    } else {
      std::printf("%s  %s\n", DigestText(result.digests.Of(DigestAlgorithm::kMD5)).str().c_str(), names[i].c_str());
    }
  }
  if (cache) cache->Save(folder);
  const auto done = std::chrono::steady_clock::now();
  auto ms = [](auto d) { return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
  std::fprintf(stderr, "%zu files, %zu read; listing %ld ms, digests %ld ms\n", pool.Size(), pool.FilesRead(),
               ms(listed - start), ms(done - listed));
  return 0;
}
