#include "document/segment_list.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace sorvantide::document {
namespace {

constexpr std::uint64_t kPositionMask = 0xFFFFFFFFu;

std::uint64_t tag_of(std::size_t id_hash) { return static_cast<std::uint64_t>(id_hash) & ~kPositionMask; }

}  // namespace

std::size_t SegmentList::hash_id(std::string_view id) { return std::hash<std::string_view>()(id); }

SegmentList::SegmentList(std::vector<Segment>& segments) : segments_(segments) {
  std::size_t size = 1024;
  while (size < 2 * segments.capacity()) size *= 2;
  slots_.assign(size, 0);
  for (std::size_t i = 0; i < segments_.size(); ++i) insert(i, hash_id(segments_[i].id));
}

void SegmentList::add(Segment segment, int file_index) {
  const std::size_t id_hash = hash_id(segment.id);
  add(std::move(segment), file_index, id_hash);
}

void SegmentList::add(Segment segment, int file_index, std::size_t id_hash) {
  segments_.push_back(std::move(segment));
  const std::size_t position = segments_.size() - 1;
  if (insert(position, id_hash)) return;
  std::string& id = segments_.back().id;
  std::string with_file = id + "_f" + std::to_string(file_index);
  auto counter = next_suffix_.find(with_file);
  if (counter == next_suffix_.end()) {
    id = with_file;
    if (insert(position, hash_id(id))) return;
    counter = next_suffix_.emplace(with_file, 2).first;
  }
  // Every suffix below the counter was taken when it was last tried, and ids are never
  // given back, so the search goes on from there.
  int& k = counter->second;
  do {
    id = with_file + "_" + std::to_string(k++);
  } while (!insert(position, hash_id(id)));
}

// False (and nothing stored) when another position already holds the same id.
bool SegmentList::insert(std::size_t position, std::size_t id_hash) {
  if (2 * (used_ + 1) > slots_.size()) grow();
  const std::string& id = segments_[position].id;
  const std::uint64_t tag = tag_of(id_hash);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = id_hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t entry = slots_[slot];
    if (entry == 0) {
      slots_[slot] = tag | static_cast<std::uint64_t>(position + 1);
      ++used_;
      return true;
    }
    if ((entry & ~kPositionMask) != tag) continue;
    ++id_comparisons_;
    if (segments_[(entry & kPositionMask) - 1].id == id) return false;
  }
}

void SegmentList::grow() {
  std::vector<std::uint64_t> old(slots_.size() * 2, 0);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (std::uint64_t entry : old) {
    if (entry == 0) continue;
    // The slot is found again from the hash: its low half is not kept, so it is
    // worked out once more from the id.
    std::size_t slot = hash_id(segments_[(entry & kPositionMask) - 1].id) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = entry;
  }
}

}  // namespace sorvantide::document
