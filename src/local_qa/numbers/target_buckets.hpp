#pragma once
// Pairing of source and target items in a long segment without a scan over every pair.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sorvantide::local_qa::numbers {

// Target numbers in buckets of numbers that may pair, each bucket in text order, so that
// "the first unused target number that may pair" is found without a scan over all of them
// (pairing stays linear in a long segment).
class TargetBuckets {
 public:
  void add(std::u16string bucket, std::size_t index) { buckets_[std::move(bucket)].indices.push_back(index); }
  // The first index of `bucket` not yet used, or nothing.
  std::optional<std::size_t> first_unused(const std::u16string& bucket, const std::vector<bool>& used) {
    const auto found = buckets_.find(bucket);
    if (found == buckets_.end()) return std::nullopt;
    Bucket& b = found->second;
    while (b.next < b.indices.size() && used[b.indices[b.next]]) ++b.next;
    if (b.next == b.indices.size()) return std::nullopt;
    return b.indices[b.next];
  }

 private:
  struct Bucket {
    std::vector<std::size_t> indices;
    std::size_t next = 0;
  };
  std::unordered_map<std::u16string, Bucket> buckets_;
};

}  // namespace sorvantide::local_qa::numbers
