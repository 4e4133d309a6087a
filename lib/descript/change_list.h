// The changes of a batch not written yet, for the store's own files.
#ifndef LIB_DESCRIPT_CHANGE_LIST_H_
#define LIB_DESCRIPT_CHANGE_LIST_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace descript_detail {

// Changes not written yet, their texts side by side in blocks of a fixed size that are
// never copied to grow: a big run holds one for every file until a rewrite.
class ChangeList {
 public:
  struct Change {
    std::string_view name;
    std::string_view description;
  };
  void Add(std::string_view name, std::string_view description) {
    const std::size_t size = name.size() + description.size();
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < size) {
      blocks_.emplace_back().reserve(std::max(kBlockSize, size));
    }
    std::string& block = blocks_.back();
    places_.push_back(Place{static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.size()),
                            static_cast<std::uint32_t>(name.size()), static_cast<std::uint32_t>(description.size())});
    block += name;
    block += description;
  }
  Change operator[](std::size_t i) const {
    const Place& place = places_[i];
    const std::string_view text = std::string_view(blocks_[place.block]).substr(place.at);
    return {text.substr(0, place.name_size), text.substr(place.name_size, place.description_size)};
  }
  std::size_t size() const { return places_.size(); }
  bool empty() const { return places_.empty(); }
  void clear() {
    blocks_.clear();
    places_.clear();
  }

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  struct Place {
    std::uint32_t block;
    std::uint32_t at;  // in its block
    std::uint32_t name_size;
    std::uint32_t description_size;
  };
  std::vector<std::string> blocks_;
  std::vector<Place> places_;
};

}  // namespace descript_detail

#endif  // LIB_DESCRIPT_CHANGE_LIST_H_
