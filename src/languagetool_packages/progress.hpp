#pragma once
// The last progress report of the package operation that runs now, kept so that the
// grammar-engine status can show it even when no page listens to the progress events.
#include <cstdint>
#include <optional>
#include <string>

#include "util/json.hpp"

namespace sorvantide::languagetool_packages {

struct LtQueuePosition {
  std::uint32_t queue_index = 0;
  std::uint32_t queue_length = 0;
  std::uint64_t overall_downloaded_bytes = 0;
  std::uint64_t overall_total_bytes = 0;
};

struct LtPackageProgress {
  std::string package_id;
  std::string phase;
  std::uint64_t downloaded_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::optional<std::string> message;
  // Only inside the install queue; the four keys are left out otherwise.
  std::optional<LtQueuePosition> queue;

  OrderedJson to_json() const;
};

// Replaces the kept report (the package operations call this for every report they send).
void store_progress_snapshot(const LtPackageProgress& progress);
// Forgets the kept report (when an operation ends).
void clear_progress_snapshot();
// A copy of the kept report; nullopt when no operation runs.
std::optional<LtPackageProgress> operation_progress_snapshot();

}  // namespace sorvantide::languagetool_packages
