#pragma once
#include <string>
#include <variant>

namespace sorvantide::trados {

// What a jump to a segment achieved.
struct GotoSegmentResult {
  bool activated = false;      // the segment became Trados Studio's active segment
  bool filter_cleared = false;  // a display filter that hid it was reset
};

// The result, or an error text (some begin with NOT_RUNNING:, DOC_NOT_OPEN: or
// SEGMENT_NOT_FOUND: for the pages to recognise).
using GotoOutcome = std::variant<GotoSegmentResult, std::string>;

}  // namespace sorvantide::trados
