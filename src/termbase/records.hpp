#pragma once
// The termbase import's records and limits: what a reader writes, what the page gets.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.hpp"

namespace sorvantide::termbase {

inline constexpr std::uintmax_t kMaxTermbaseBytes = 536'870'912;  // the .sdltb file
inline constexpr std::uintmax_t kMaxTermsBytes = 104'857'600;     // terms.jsonl, the converter's XML
inline constexpr std::uint64_t kMaxConcepts = 100'000;

// Every failure of an import is a message for the user; the two the page acts on are
// told apart by `kind`.
class TermbaseFailure : public std::runtime_error {
 public:
  enum class Kind { Plain, Cancelled, ConverterNotFound };
  explicit TermbaseFailure(const std::string& message, Kind kind = Kind::Plain)
      : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

inline constexpr const char* kCancelledMessage = "Import cancelled.";
inline constexpr const char* kConverterNotFoundMessage = "GLOSSARY_CONVERTER_NOT_FOUND";
inline constexpr const char* kTermsTooLargeMessage = "Imported terminology exceeds the 100 MB limit.";

[[noreturn]] inline void fail(const std::string& message) { throw TermbaseFailure(message); }
[[noreturn]] inline void fail_cancelled() {
  throw TermbaseFailure(kCancelledMessage, TermbaseFailure::Kind::Cancelled);
}

// One concept with its terms in the two chosen languages: one line of terms.jsonl.
struct Concept {
  std::string concept_id;
  std::vector<std::string> source_terms;
  std::vector<std::string> target_terms;

  OrderedJson to_json() const;
  bool operator==(const Concept&) const = default;
};
// One line of terms.jsonl; throws Json::exception (the JSON reader's message) when the
// line is no concept.
Concept parse_concept_line(std::string_view line);

struct ImportProgress {
  std::uint64_t completed = 0;
  std::uint64_t total = 0;

  OrderedJson to_json() const;
};
// progress.json; false when it is not a progress record (being rewritten, malformed).
bool parse_import_progress(std::string_view text, ImportProgress& progress);

struct TermbaseImportResult {
  std::vector<Concept> concepts;
  std::uint64_t total = 0;
  std::uint64_t skipped = 0;
  std::uint64_t size = 0;

  OrderedJson to_json() const;
};

}  // namespace sorvantide::termbase
