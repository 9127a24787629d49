#include "document/document_store.hpp"

namespace sorvantide::document {

OpenDocument::OpenDocument(std::uint64_t version, std::string workspace, std::string path, std::string text_digest,
                           std::shared_ptr<const ParsedDocument> document)
    : version_(version),
      workspace_(std::move(workspace)),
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

DocumentStore::Slot& DocumentStore::slot(std::string_view workspace) {
  for (auto& [name, slot] : workspaces_) {
    if (name == workspace) return slot;
  }
  return workspaces_.emplace_back(std::string(workspace), Slot{}).second;
}

std::shared_ptr<const OpenDocument> DocumentStore::find(std::uint64_t version) const {
  std::lock_guard lock(mutex_);
  for (const auto& [name, slot] : workspaces_) {
    if (slot.open && slot.open->version() == version) return slot.open;
  }
  return nullptr;
}

std::shared_ptr<const OpenDocument> DocumentStore::current(std::string_view workspace) const {
  std::lock_guard lock(mutex_);
  for (const auto& [name, slot] : workspaces_) {
    if (name == workspace) return slot.open;
  }
  return nullptr;
}

bool DocumentStore::any_open() const {
  std::lock_guard lock(mutex_);
  for (const auto& [name, slot] : workspaces_) {
    if (slot.open) return true;
  }
  return false;
}

std::shared_ptr<const OpenDocument> DocumentStore::publish(std::string workspace, std::string path,
                                                           std::string text_digest, ParsedDocument document) {
  auto parsed = std::make_shared<const ParsedDocument>(std::move(document));
  std::unique_lock lock(mutex_);
  const std::uint64_t version = ++last_version_;
  lock.unlock();
  // The index is built outside the lock; a later publish may overtake this one, and
  // then the higher version wins.
  auto opened = std::make_shared<const OpenDocument>(version, std::move(workspace), std::move(path),
                                                     std::move(text_digest), std::move(parsed));
  lock.lock();
  Slot& target = slot(opened->workspace());
  if (version > target.cleared_through && (!target.open || target.open->version() < version)) target.open = opened;
  return opened;
}

bool DocumentStore::clear(std::string_view workspace, std::uint64_t version) {
  std::lock_guard lock(mutex_);
  Slot& target = slot(workspace);
  if (version == 0) target.cleared_through = last_version_;
  if (!target.open || (version != 0 && target.open->version() != version)) return false;
  target.open.reset();
  return true;
}

}  // namespace sorvantide::document
