#pragma once
// Sending text to the grammar server's check endpoint. The answer body comes back
// unparsed; the pages read it.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "languagetool/discovery.hpp"
#include "languagetool/server.hpp"
#include "util/http_client.hpp"

namespace sorvantide::languagetool {

inline constexpr const char* kDefaultDisabledCategories = "STYLE,REPETITIONS_STYLE";

// A check that failed, with the text the user sees.
class LtCheckFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LtSegmentItem {
  std::string id;
  std::string text;
};

struct LtBatchResult {
  std::string id;
  std::string response;
};

struct CheckTimeouts {
  std::chrono::milliseconds text{45'000};
  std::chrono::milliseconds batch_item{12'000};
};

// The form body of one check request (text, language, disabledCategories in that order).
std::string lt_check_form(const std::string& text, const std::string& lang,
                          const std::optional<std::string>& disabled_categories);

// The user's message for a request that could not be sent or answered.
std::string describe_lt_request_error(const util::HttpError& error);

// Throws LtCheckFailure.
std::string check_lt_text(const LtSearchBases& bases, const std::string& text, const std::string& lang,
                          const std::optional<std::string>& disabled_categories, const CheckTimeouts& timeouts = {});

// One answer per item, in input order; at most ten requests in flight. Throws
// LtCheckFailure with the first failure in input order; later items run on unobserved.
std::vector<LtBatchResult> check_lt_batch(const LtSearchBases& bases, const std::vector<LtSegmentItem>& segments,
                                          const std::string& lang,
                                          const std::optional<std::string>& disabled_categories,
                                          const CheckTimeouts& timeouts = {});

}  // namespace sorvantide::languagetool
