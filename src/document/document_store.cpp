#include "document/document_store.hpp"

#include <functional>

namespace sorvantide::document {

OpenDocument::OpenDocument(std::uint64_t version, std::string workspace, std::string path, std::string text_digest,
                           std::shared_ptr<const ParsedDocument> document)
    : version_(version),
      workspace_(std::move(workspace)),
      path_(std::move(path)),
      text_digest_(std::move(text_digest)),
      document_(std::move(document)) {
  const auto& segments = document_->segments;
  // At most half full, so that a probe ends after a slot or two.
  std::size_t size = 16;
  while (size < 2 * segments.size()) size *= 2;
  index_.assign(size, 0);
  index_mask_ = size - 1;
  // Each segment takes the first free slot from its hash on, without comparing ids:
  // the reader makes them unique, and should one repeat, its first segment lies earlier
  // on the probe line and is the one found.
  const std::hash<std::string_view> hash;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    std::size_t slot = hash(segments[i].id) & index_mask_;
    while (index_[slot] != 0) slot = (slot + 1) & index_mask_;
    index_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

const Segment* OpenDocument::find_segment(std::string_view id) const {
  const auto& segments = document_->segments;
  for (std::size_t slot = std::hash<std::string_view>()(id) & index_mask_; index_[slot] != 0;
       slot = (slot + 1) & index_mask_) {
    const Segment& segment = segments[index_[slot] - 1];
    if (segment.id == id) return &segment;
  }
  return nullptr;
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
