// md5_file FILE [BLOCK_SIZE]: prints the digest of FILE as DigestOfFile reads it, in the form
// of md5sum's output line, so that the two can be compared directly.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "lib/md5/md5.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: md5_file FILE [BLOCK_SIZE]\n");
    return 2;
  }
  const std::string_view name(argv[1]);
  Md5Digest digest;
  if (argc == 3) {
    char* end = nullptr;
    const unsigned long block_size = std::strtoul(argv[2], &end, 10);
    if (*end != '\0' || block_size == 0 || block_size > 0xffffffffUL) {
      std::fprintf(stderr, "md5_file: block size must be a number from 1 to 4294967295\n");
      return 2;
    }
    digest = DigestOfFile(name, static_cast<std::uint32_t>(block_size));
  } else {
    digest = DigestOfFile(name);
  }
  std::printf("%s  %s\n", DigestText(digest).str().c_str(), argv[1]);
  return 0;
}
