#pragma once
// Appends segments to the document's list in order and keeps their ids unique: an id
// seen before (a unit id used again, often in a later `file` element) gets "_f" and the
// number of its `file` element, then "_2", "_3", ... while that is taken too.
#include <cstddef>
#include <cstdint>
#include <string>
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
  std::size_t size() const { return segments_.size(); }

  // Ids compared while placing segments so far; grows with the list, not with the
  // number of times one id repeats.
  std::size_t id_comparisons() const { return id_comparisons_; }

 private:
  // An open-addressing table of positions in the list, hashed by the id found there:
  // four bytes a slot and no second copy of any id, for lists of a million segments.
  bool insert(std::size_t position);
  void grow();

  std::vector<Segment>& segments_;
  std::vector<std::uint32_t> slots_;  // position + 1; 0 is free
  std::size_t used_ = 0;
  // For each "<id>_f<n>" taken, the next "_<k>" to try: a file where thousands of units
  // share one id would otherwise try every taken suffix again for each of them.
  std::unordered_map<std::string, int> next_suffix_;
  std::size_t id_comparisons_ = 0;
};

}  // namespace sorvantide::document
