#include "document/document_store.hpp"

namespace sorvantide::document {

OpenDocument::OpenDocument(std::uint64_t version, std::string path, std::string text_digest,
                           std::shared_ptr<const ParsedDocument> document)
    : version_(version),
      path_(std::move(path)),
      text_digest_(std::move(text_digest)),
      document_(std::move(document)) {
  const auto& segments = document_->segments;
  index_.reserve(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    index_.emplace(segments[i].id, i);
  }
}

const Segment* OpenDocument::find_segment(std::string_view id) const {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &document_->segments[it->second];
}

DocumentStore& DocumentStore::shared() {
  static DocumentStore store;
  return store;
}

std::shared_ptr<const OpenDocument> DocumentStore::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::shared_ptr<const OpenDocument> DocumentStore::publish(std::string path, std::string text_digest,
                                                           ParsedDocument document) {
  auto parsed = std::make_shared<const ParsedDocument>(std::move(document));
  std::unique_lock lock(mutex_);
  const std::uint64_t version = ++last_version_;
  lock.unlock();
  // The index is built outside the lock; a later publish may overtake this one, and
  // then the higher version wins.
  auto opened = std::make_shared<const OpenDocument>(version, std::move(path), std::move(text_digest),
                                                     std::move(parsed));
  lock.lock();
  if (version > cleared_through_ && (!current_ || current_->version() < version)) current_ = opened;
  return opened;
}

bool DocumentStore::clear(std::uint64_t version) {
  std::lock_guard lock(mutex_);
  if (version == 0) cleared_through_ = last_version_;
  if (!current_ || (version != 0 && current_->version() != version)) return false;
  current_.reset();
  return true;
}

}  // namespace sorvantide::document
