#pragma once
// Appends segments to the document's list in order and keeps their ids unique: an id
// seen before (a unit id used again, often in a later `file` element) gets "_f" and the
// number of its `file` element, then "_2", "_3", ... while that is taken too.
#include <cstddef>
#include <cstdint>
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

 private:
  // An open-addressing table of positions in the list, hashed by the id found there:
  // four bytes a slot and no second copy of any id, for lists of a million segments.
  bool insert(std::size_t position);
  void grow();

  std::vector<Segment>& segments_;
  std::vector<std::uint32_t> slots_;  // position + 1; 0 is free
  std::size_t used_ = 0;
};

}  // namespace sorvantide::document
