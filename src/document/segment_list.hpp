#pragma once
// Appends segments to the document's list in order and keeps their ids unique: an id
// seen before (a unit id used again, often in a later `file` element) gets "_f" and the
// number of its `file` element, then "_2", "_3", ... while that is taken too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/segment.hpp"

namespace sorvantide::document {

class SegmentList {
 public:
  // Appends to `segments`, which may already hold segments with unique ids.
  explicit SegmentList(std::vector<Segment>& segments);
  SegmentList(const SegmentList&) = delete;
  SegmentList& operator=(const SegmentList&) = delete;

  void add(Segment segment, int file_index);
  // The same, with `id_hash` = hash_id(segment.id) worked out beforehand (by a reading
  // thread, so that the thread keeping the list does not).
  void add(Segment segment, int file_index, std::size_t id_hash);
  std::size_t size() const { return segments_.size(); }

  static std::size_t hash_id(std::string_view id);

  // Ids compared while placing segments so far; grows with the list, not with the
  // number of times one id repeats.
  std::size_t id_comparisons() const { return id_comparisons_; }

 private:
  // An open-addressing table of positions in the list, hashed by the id found there:
  // eight bytes a slot and no second copy of any id, for lists of a million segments.
  // A slot holds the position + 1 (0: free) in its low half and the high half of the
  // id's hash in its high half, so that a probe reads another segment's id only when
  // the hashes agree.
  bool insert(std::size_t position, std::size_t id_hash);
  void grow();

  std::vector<Segment>& segments_;
  std::vector<std::uint64_t> slots_;
  std::size_t used_ = 0;
  // For each "<id>_f<n>" taken, the next "_<k>" to try: a file where thousands of units
  // share one id would otherwise try every taken suffix again for each of them.
  std::unordered_map<std::string, int> next_suffix_;
  std::size_t id_comparisons_ = 0;
};

}  // namespace sorvantide::document
