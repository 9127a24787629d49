#include "document/segment_list.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace sorvantide::document {
namespace {

std::size_t hash_id(const std::string& id) { return std::hash<std::string_view>()(id); }

}  // namespace

SegmentList::SegmentList(std::vector<Segment>& segments) : segments_(segments) {
  std::size_t size = 1024;
  while (size < 2 * segments.capacity()) size *= 2;
  slots_.assign(size, 0);
  for (std::size_t i = 0; i < segments_.size(); ++i) insert(i);
}

void SegmentList::add(Segment segment, int file_index) {
  segments_.push_back(std::move(segment));
  const std::size_t position = segments_.size() - 1;
  if (insert(position)) return;
  std::string& id = segments_.back().id;
  std::string with_file = id + "_f" + std::to_string(file_index);
  auto counter = next_suffix_.find(with_file);
  if (counter == next_suffix_.end()) {
    id = with_file;
    if (insert(position)) return;
    counter = next_suffix_.emplace(with_file, 2).first;
  }
  // Every suffix below the counter was taken when it was last tried, and ids are never
  // given back, so the search goes on from there.
  int& k = counter->second;
  do {
    id = with_file + "_" + std::to_string(k++);
  } while (!insert(position));
}

// False (and nothing stored) when another position already holds the same id.
bool SegmentList::insert(std::size_t position) {
  if (2 * (used_ + 1) > slots_.size()) grow();
  const std::string& id = segments_[position].id;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash_id(id) & mask;; slot = (slot + 1) & mask) {
    if (slots_[slot] == 0) {
      slots_[slot] = static_cast<std::uint32_t>(position + 1);
      ++used_;
      return true;
    }
    ++id_comparisons_;
    if (segments_[slots_[slot] - 1].id == id) return false;
  }
}

void SegmentList::grow() {
  std::vector<std::uint32_t> old(slots_.size() * 2, 0);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (std::uint32_t entry : old) {
    if (entry == 0) continue;
    std::size_t slot = hash_id(segments_[entry - 1].id) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = entry;
  }
}

}  // namespace sorvantide::document
