#pragma once
// Page commands for opening, re-syncing and closing the translation file the review
// workspace works on (described in docs/document-commands.md). The core reads and
// parses the file and keeps it in the document store; the pages receive the parsed
// document once per parse.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "document/document_store.hpp"
#include "lib/command.hpp"

namespace sorvantide::qa {

inline constexpr char kParsingCancelled[] = "Parsing cancelled";

// Cancel flags of the parses in flight, by the request id the page chose.
class ParseRequests {
 public:
  // The flag for a starting request; already set when its cancel arrived first.
  std::shared_ptr<std::atomic<bool>> begin(const std::string& request_id);
  void end(const std::string& request_id);
  void cancel(const std::string& request_id);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> flags_;
};

void register_document_commands(lib::CommandTable& table,
                                document::DocumentStore& store = document::DocumentStore::shared());

}  // namespace sorvantide::qa
