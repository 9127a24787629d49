#pragma once
// The documents the workspaces have open, kept by the core between runs. Each workspace
// (the user's check page, the guide's practice workspace) has at most one open document;
// a parse publishes it under the next version, replacing the workspace's previous one.
// Commands name the document they mean by its version, so a run never checks another
// workspace's document or one that was replaced. Readers keep the snapshot they took for
// as long as they hold it. Every member is safe to call from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "document/segment.hpp"

namespace sorvantide::document {

// One parsed file, immutable once published.
class OpenDocument {
 public:
  OpenDocument(std::uint64_t version, std::string workspace, std::string path, std::string text_digest,
               std::shared_ptr<const ParsedDocument> document);

  // Counts up from 1 with every document the store publishes; never reused.
  std::uint64_t version() const { return version_; }
  // The workspace whose document it is.
  const std::string& workspace() const { return workspace_; }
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
  std::string workspace_;
  std::string path_;
  std::string text_digest_;
  std::shared_ptr<const ParsedDocument> document_;
  // Segments by id: open addressing over a power-of-two table whose slots hold a
  // segment's position + 1 (0: empty). A map of one node per id took most of a second
  // to build for a million segments, on the way to the page's first sight of them.
  std::vector<std::uint32_t> index_;
  std::size_t index_mask_ = 0;
};

// The workspaces of the pages.
inline constexpr const char* kCheckWorkspace = "check";
inline constexpr const char* kPracticeWorkspace = "practice";

class DocumentStore {
 public:
  // The application's one store (the command layer and the rule engine share it).
  static DocumentStore& shared();

  // The open document with this version, or nullptr when it is not open (closed,
  // replaced by a newer one of its workspace, or never published).
  std::shared_ptr<const OpenDocument> find(std::uint64_t version) const;
  // The workspace's open document, or nullptr.
  std::shared_ptr<const OpenDocument> current(std::string_view workspace) const;
  bool any_open() const;
  // Publishes `document` as the workspace's open document under the next version and
  // returns it. It replaces the workspace's document unless a newer one was published
  // meanwhile or the workspace was closed after this publish began.
  std::shared_ptr<const OpenDocument> publish(std::string workspace, std::string path, std::string text_digest,
                                              ParsedDocument document);
  // Closes the workspace's document when it is still `version` (0: whatever it has, and
  // a parse still running for it will not open it afterwards). Returns true when a
  // document was closed.
  bool clear(std::string_view workspace, std::uint64_t version = 0);

 private:
  struct Slot {
    std::shared_ptr<const OpenDocument> open;
    std::uint64_t cleared_through = 0;  // a publish at or below this version came too late
  };
  Slot& slot(std::string_view workspace);

  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Slot>> workspaces_;
  std::uint64_t last_version_ = 0;
};

}  // namespace sorvantide::document
