// The digest cache parser on any bytes: it reads a file of the user's cache folder, which anything
// may have left there. Bytes that parse are a cache whose records, written again, parse to the
// same header and the same records. Each input is tried as it is and given its closing
// seal, so that mutations reach the records and not only the seal that refuses them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lib/digests/cache_format.h"

namespace {

void Check(std::string_view bytes) {
  ParsedCache parsed;
  if (!ParseCache(bytes, &parsed)) return;
  std::vector<CacheRecord> records;
  for (std::uint32_t offset : parsed.offsets)
    records.push_back(CacheRecordAt(bytes, offset, parsed.header.folder_device));

  const std::string written = WriteCache(parsed.header, records);
  ParsedCache again;
  if (!ParseCache(written, &again) || !(again.header == parsed.header)) std::abort();
  if (again.offsets.size() != records.size()) std::abort();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!(CacheRecordAt(written, again.offsets[i], again.header.folder_device) == records[i])) std::abort();
  }
  // One form for one content: the bytes written are the bytes read.
  if (written != bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes);
  Check(std::string(bytes) + CacheSeal(bytes));
  return 0;
}
