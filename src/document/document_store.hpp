#pragma once
// The document the user has open, kept by the core between runs. A parse publishes a
// new OpenDocument under the next version; readers (the command layer, the rule engine)
// take a snapshot with current() and keep using it for as long as they hold it, even
// when another file is opened meanwhile. Every member is safe to call from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "document/segment.hpp"

namespace sorvantide::document {

// One parsed file, immutable once published.
class OpenDocument {
 public:
  OpenDocument(std::uint64_t version, std::string path, std::string text_digest,
               std::shared_ptr<const ParsedDocument> document);

  // Counts up from 1 with every document the store publishes; never reused.
  std::uint64_t version() const { return version_; }
  // The canonical path the text was read from.
  const std::string& path() const { return path_; }
  // SHA-256 of the file text (lower-case hex): tells a re-read whether the text changed.
  const std::string& text_digest() const { return text_digest_; }
  const ParsedDocument& parsed() const { return *document_; }
  const std::shared_ptr<const ParsedDocument>& shared_parsed() const { return document_; }
  // The segment with this id, or nullptr.
  const Segment* find_segment(std::string_view id) const;

 private:
  std::uint64_t version_;
  std::string path_;
  std::string text_digest_;
  std::shared_ptr<const ParsedDocument> document_;
  std::unordered_map<std::string_view, std::size_t> index_;  // views into document_'s ids
};

class DocumentStore {
 public:
  // The application's one store (the command layer and the rule engine share it).
  static DocumentStore& shared();

  // The open document, or nullptr when none is open.
  std::shared_ptr<const OpenDocument> current() const;
  // Publishes `document` as the open document under the next version and returns it.
  std::shared_ptr<const OpenDocument> publish(std::string path, std::string text_digest,
                                              ParsedDocument document);
  // Forgets the open document when it is still `version` (0: whatever is open).
  // Returns true when something was forgotten.
  bool clear(std::uint64_t version = 0);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const OpenDocument> current_;
  std::uint64_t last_version_ = 0;
  std::uint64_t cleared_through_ = 0;  // a publish at or below this version came too late
};

}  // namespace sorvantide::document
