/*
 * Joins one cache and one pool over a fixed list of names and hands out the digests in list order.
 * The constructors open the cache first, since the pool keeps a plain pointer to it, and the
 * destructor takes them down in reverse. Next and TakeNext share one position, which only TakeNext
 * moves.
 */
#include "lib/digests/folder_digests.h"

#include <utility>

void FolderDigests::OpenCache(std::string_view folder_path, std::size_t files, std::size_t name_bytes,
                              DigestSet algorithms, bool cached) {
  // A run that reads nothing leaves the cache alone.
  if (!cached || files == 0) return;
  cache_ = DigestCache::Open(folder_, folder_path);
  cache_->Reserve(files, name_bytes, algorithms);
}

FolderDigests::FolderDigests(const platform::Folder& folder, std::string_view folder_path,
                             std::vector<std::string> names, DigestSet algorithms, unsigned threads, bool cached,
                             std::vector<platform::FileIdentity> listed)
    : folder_(folder) {
  std::size_t name_bytes = 0;
  for (const std::string& name : names) name_bytes += name.size();
  // The names are counted and measured here because the next statement moves them into the pool.
  OpenCache(folder_path, names.size(), name_bytes, algorithms, cached);
  pool_ = std::make_unique<DigestPool>(folder_, std::move(names), algorithms, threads, cache_.get(), nullptr,
                                       std::move(listed));
}

FolderDigests::FolderDigests(const platform::Folder& folder, std::string_view folder_path, const DigestNames& names,
                             DigestSet algorithms, unsigned threads, bool cached)
    : folder_(folder) {
  std::size_t name_bytes = 0;
  for (std::size_t i = 0; i < names.Size(); ++i) name_bytes += names.Name(i).size();
  OpenCache(folder_path, names.Size(), name_bytes, algorithms, cached);
  // A null cache makes the pool start its workers at once; with a cache they wait for a Take that
  // the cache cannot answer.
  pool_ = std::make_unique<DigestPool>(folder_, names, algorithms, threads, cache_.get());
}

FolderDigests::~FolderDigests() {
  // The workers end before the cache they ask is saved.
  pool_.reset();
  if (cache_) cache_->Save(folder_);
}

std::string_view FolderDigests::Next() const {
  return taken_ < pool_->Size() ? std::string_view(pool_->Name(taken_)) : std::string_view();
}

// The position advances even past the end: with three names, a fourth call asks for index 3 and
// gets EINVAL, and Next stays empty.
FileDigest FolderDigests::TakeNext() { return pool_->Take(taken_++); }

std::string_view FolderDigests::CacheNote() const { return cache_ ? cache_->FileNote() : std::string_view(); }
