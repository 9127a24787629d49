#include "document/sdlxliff_reader.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "document/file_tables.hpp"
#include "document/layout_scan.hpp"
#include "document/segment_list.hpp"
#include "document/text_codec.hpp"
#include "document/tree_budget.hpp"
#include "document/unit_reader.hpp"

namespace sorvantide::document {
namespace {

// Attributes read, text kept as written (no trimming, no reference decoding), line ends
// normalised.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_eol | pugi::parse_ws_pcdata;

// Units are read in batches of about this much text: large enough that handing them
// out costs nothing, small enough to spread a file evenly over the cores.
constexpr std::size_t kBatchBytes = 256 * 1024;
constexpr std::size_t kBatchUnits = 2048;

// A unit larger than this is measured before it is parsed: smaller ones cannot make a
// tree big enough to matter, even on every thread at once.
constexpr std::size_t kUnitMeasuredFrom = 1024 * 1024;

// From this size the file-wide tables are read on a thread of their own while the
// layout is scanned.
constexpr std::size_t kTablesAlongsideFrom = 256 * 1024;

void throw_if_cancelled(const std::atomic<bool>* cancel) {
  if (cancel && cancel->load(std::memory_order_relaxed)) throw ParseCancelled();
}

std::string language_code(std::string_view value) {
  std::string code(value.substr(0, value.find('-')));
  for (char& c : code) c = text::ascii_lower(c);
  return code;
}

// A `file` element's languages; a later file that names one overrides an earlier one.
void read_languages(pugi::xml_node file, ParsedDocument& doc) {
  if (auto lang = attribute_text(file, "source-language"); lang && !lang->empty()) {
    doc.source_lang = language_code(*lang);
  }
  if (auto lang = attribute_text(file, "target-language"); lang && !lang->empty()) {
    doc.target_lang = language_code(*lang);
  }
}

void move_tables(FileTables& tables, ParsedDocument& doc) {
  doc.tag_defs = std::move(tables.tag_defs);
  doc.tag_formulas = std::move(tables.tag_formulas);
  doc.comments = std::move(tables.comments);
}

// The parser's message with the offset of the defect in the file: `shift` maps offsets
// in a text that stands for the file from some point on (see read_rest).
std::string describe(const pugi::xml_parse_result& result, std::ptrdiff_t shift = 0) {
  return std::string(result.description()) + " at offset " + std::to_string(result.offset + shift);
}

// Hands the pages wholly inside [begin, end) back to the system; they read as zeros
// afterwards. Used on the parts of an in-place buffer the reader is done with, so that
// the text and the segments made from it are not both resident at the end.
void release_pages(const char* begin, const char* end) {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

// The reference reading: one tree of the whole document (or of the rest of it), walked
// in order. It is the way taken when the document cannot be read unit by unit, and the
// one that reports the parser's own message for a defective document.
class WholeDocumentReader {
 public:
  WholeDocumentReader(std::string_view file_name, FileTables& tables, const std::atomic<bool>* cancel)
      : tables_(tables), units_(file_name, tables.tag_formats), cancel_(cancel) {}

  // `doc` may already hold the segments of the first `units_read` units; the tree then
  // holds those units as empty stand-ins, and `shift` maps its offsets to the file's.
  ParsedDocument read(char* text, std::size_t size, ParsedDocument doc = {}, std::size_t units_read = 0,
                      std::ptrdiff_t shift = 0) {
    check_tree_cost(std::string_view(text, size), kMaxNestingDepth, tree_budget(size));
    pugi::xml_document xml;
    const pugi::xml_parse_result parsed = xml.load_buffer_inplace(text, size, kParseOptions, pugi::encoding_utf8);
    if (!parsed) throw ParseError(describe(parsed, shift));
    if (nested_deeper_than(xml, kMaxNestingDepth)) throw ParseError("Maximum nested tags exceeded");
    throw_if_cancelled(cancel_);
    doc_ = std::move(doc);
    doc_.source_lang.reset();
    doc_.target_lang.reset();
    // A rough guess from typical files; reserved but untouched memory is not resident.
    doc_.segments.reserve(std::max(doc_.segments.size(), size / 256));
    SegmentList list(doc_.segments);
    list_ = &list;
    units_read_ = units_read;
    walk(xml);
    move_tables(tables_, doc_);
    return std::move(doc_);
  }

 private:
  void walk(pugi::xml_node parent) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
      if (n.type() != pugi::node_element) continue;
      const std::string_view local = local_name(n.name());
      if (local == "trans-unit") {
        read_unit(n);
        continue;
      }
      if (local == "file") {
        ++file_index_;
        read_languages(n, doc_);
      }
      walk(n);
    }
  }

  void read_unit(pugi::xml_node unit) {
    ++unit_number_;
    if (static_cast<std::size_t>(unit_number_) <= units_read_) return;
    if ((unit_number_ & 255) == 0) throw_if_cancelled(cancel_);
    segments_.clear();
    units_.read(unit, file_index_, unit_number_, segments_);
    for (Segment& s : segments_) list_->add(std::move(s), file_index_);
  }

  FileTables& tables_;
  UnitReader units_;
  const std::atomic<bool>* cancel_;
  ParsedDocument doc_;
  SegmentList* list_ = nullptr;
  std::size_t units_read_ = 0;
  std::vector<Segment> segments_;
  int file_index_ = 0;
  int unit_number_ = 0;
};

// Everything around the units: the outline parsed as its own document gives the
// languages, and checks that the scan saw the units where the parser sees them.
bool read_outline(std::string outline, const std::vector<UnitSpan>& units, ParsedDocument& doc) {
  pugi::xml_document xml;
  if (!xml.load_buffer_inplace(outline.data(), outline.size(), kParseOptions, pugi::encoding_utf8)) return false;
  if (nested_deeper_than(xml, kMaxNestingDepth)) return false;
  std::size_t next_unit = 0;
  int file_index = 0;
  bool agrees = true;
  auto walk = [&](auto& self, pugi::xml_node parent, int depth) -> void {
    for (pugi::xml_node n = parent.first_child(); n && agrees; n = n.next_sibling()) {
      if (n.type() != pugi::node_element) continue;
      const std::string_view local = local_name(n.name());
      if (local == "trans-unit") {
        agrees = next_unit < units.size() && units[next_unit].file_index == file_index &&
                 units[next_unit].depth == depth && !n.first_child() && !n.first_attribute();
        ++next_unit;
        continue;
      }
      if (local == "file") {
        ++file_index;
        read_languages(n, doc);
      }
      self(self, n, depth + 1);
    }
  };
  walk(walk, xml, 1);
  return agrees && next_unit == units.size();
}

struct Batch {
  std::size_t first = 0;  // unit positions [first, last)
  std::size_t last = 0;
  std::vector<Segment> segments;
  std::vector<std::uint32_t> counts;  // segments per unit read
  std::vector<std::size_t> id_hashes;  // SegmentList::hash_id of each segment's id
  bool refused = false;  // the parser refused the unit after the last one counted
};

// How far a batch has come; the reader that finishes it publishes it with one store.
enum BatchState : std::uint8_t { kPending = 0, kDone = 1, kAbandoned = 2 };

// Reads the units batch by batch on a few threads, each unit parsed as its own small
// document, while the calling thread appends finished batches to the list in document
// order (so ids come out as a reading in one pass gives them).
class UnitBatchReader {
 public:
  UnitBatchReader(std::string_view text, const std::vector<UnitSpan>& units, std::string_view file_name,
                  const FileTables& tables, const ReadControl& control, std::function<void()> before_release)
      : before_release_(std::move(before_release)),
        text_(text),
        units_(units),
        file_name_(file_name),
        tables_(tables),
        cancel_(control.cancel),
        progress_(control.progress),
        threads_(control.threads) {
    for (std::size_t first = 0; first < units.size();) {
      std::size_t last = first;
      std::size_t bytes = 0;
      while (last < units.size() && bytes < kBatchBytes && last - first < kBatchUnits) {
        bytes += units[last].end - units[last].begin;
        ++last;
      }
      batches_.push_back(Batch{first, last, {}, {}, {}, false});
      first = last;
    }
    states_ = std::vector<std::atomic<std::uint8_t>>(batches_.size());
  }

  // Appends the units' segments to `list` and returns how many units were read: all of
  // them, or those before the first unit the parser refused. With `release`, the text
  // of every unit read is handed back to the system.
  std::size_t read_into(SegmentList& list, bool release) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // A thread for every megabyte: a small file gains little from more, and each thread's
    // malloc arena keeps some free space resident (at a megabyte a thread the peak stays
    // where it was with four).
    const std::size_t wanted = 1 + text_.size() / kBytesPerThread;
    const std::size_t helpers = batches_.size() > 1 ? std::min({thread_limit(cores), wanted, batches_.size()}) : 0;
    std::vector<std::thread> crew;
    crew.reserve(helpers);
    std::size_t units_read = 0;
    // Enough room that a reader held up on one batch (a large unit, or a busy machine)
    // does not stop the others; bounded, so that finished batches do not pile up.
    window_ = std::max<std::size_t>(kWindowBytes / kBatchBytes, 2 * std::max<std::size_t>(helpers, 1));
    try {
      for (std::size_t i = 0; i < helpers; ++i) crew.emplace_back([this] { work(); });
      if (helpers == 0) work();
      units_read = collect(list, release);
      stop();  // wakes helpers waiting for room after a refused unit or a cancel
    } catch (...) {
      stop();
      for (auto& t : crew) t.join();
      throw;
    }
    for (auto& t : crew) t.join();
    if (failure_) std::rethrow_exception(failure_);
    throw_if_cancelled(cancel_);
    return units_read;
  }

 private:
  static constexpr std::size_t kBytesPerThread = 1024 * 1024;
  // How much text the readers may be ahead of the collector.
  static constexpr std::size_t kWindowBytes = 16 * 1024 * 1024;

  // One thread per core unless the caller asked for fewer.
  std::size_t thread_limit(std::size_t cores) const { return threads_ > 0 ? std::min(cores, threads_) : cores; }

  // Wakes every reader waiting for room and ends their loops.
  void stop() {
    stopping_ = true;
    collected_.store(kStopped);
    collected_.notify_all();
  }

  // Batches after a refused one are left alone: the document is read whole from there.
  // The readers and the collector meet only through atomics (a batch's state, the count
  // of batches collected), so no thread ever waits for a lock another one holds.
  void work() {
    std::size_t current = SIZE_MAX;
    try {
      UnitReader reader(file_name_, tables_.tag_formats);
      pugi::xml_document xml;
      std::string piece;
      double segments_per_byte = 0;
      // Every batch taken is published, as read or as abandoned: the collector waits
      // for each one in turn.
      for (std::size_t i = next_batch_++; i < batches_.size(); i = next_batch_++) {
        current = i;
        // Not too far ahead of the collector: finished batches wait in memory.
        for (std::size_t seen = collected_.load(); i >= seen + window_; seen = collected_.load()) {
          collected_.wait(seen);
        }
        if (stopping_ || i > first_refused_) {
          publish(i, kAbandoned);
          break;
        }
        if (i >= window_) recycle(batches_[i - window_], batches_[i]);
        batches_[i].refused = !read_batch(batches_[i], reader, xml, piece, segments_per_byte);
        if (batches_[i].refused) lower_first_refused(i);
        publish(i, kDone);
        current = SIZE_MAX;
      }
    } catch (...) {
      {
        std::lock_guard lock(failure_mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
      stopping_ = true;
      if (current != SIZE_MAX) publish(current, kAbandoned);
    }
  }

  // The collector is done with `from` (it is a window behind): its emptied lists serve
  // `to`, so that the memory is neither given back nor asked for again batch by batch
  // (a free on the collector's thread of what a reader allocated costs both of them).
  static void recycle(Batch& from, Batch& to) {
    to.segments.swap(from.segments);
    to.counts.swap(from.counts);
    to.id_hashes.swap(from.id_hashes);
  }

  void publish(std::size_t batch, BatchState state) {
    states_[batch].store(state);
    states_[batch].notify_one();
  }

  void lower_first_refused(std::size_t batch) {
    std::size_t seen = first_refused_.load();
    while (batch < seen && !first_refused_.compare_exchange_weak(seen, batch)) {
    }
  }

  // False when the parser refuses a unit, or the unit is not the one element the scan
  // took it for (the scan cut it short): the units read before it stay counted.
  bool read_batch(Batch& batch, UnitReader& reader, pugi::xml_document& xml, std::string& piece,
                  double& segments_per_byte) {
    // Sized from the thread's last batch, so the list is rarely moved while it grows.
    const std::size_t bytes = units_[batch.last - 1].end - units_[batch.first].begin;
    batch.segments.reserve(static_cast<std::size_t>(static_cast<double>(bytes) * segments_per_byte * 1.1) + 8);
    batch.counts.reserve(batch.last - batch.first);
    batch.id_hashes.reserve(batch.segments.capacity());
    for (std::size_t u = batch.first; u < batch.last; ++u) {
      if (cancel_ && cancel_->load(std::memory_order_relaxed)) return true;  // seen after the join
      const UnitSpan& unit = units_[u];
      piece.assign(text_.substr(unit.begin, unit.end - unit.begin));
      if (piece.size() >= kUnitMeasuredFrom) check_tree_cost(piece, INT_MAX, tree_budget(piece.size()));
      if (!xml.load_buffer_inplace(piece.data(), piece.size(), kParseOptions, pugi::encoding_utf8)) return false;
      const pugi::xml_node root = xml.first_child();
      if (!root || root != xml.last_child() || root.type() != pugi::node_element) return false;
      if (nested_deeper_than(xml, kMaxNestingDepth - (unit.depth - 1))) return false;
      const std::size_t before = batch.segments.size();
      batch.counts.push_back(
          static_cast<std::uint32_t>(reader.read(root, unit.file_index, unit.unit_number, batch.segments)));
      for (std::size_t k = before; k < batch.segments.size(); ++k) {
        batch.id_hashes.push_back(SegmentList::hash_id(batch.segments[k].id));
      }
    }
    segments_per_byte = static_cast<double>(batch.segments.size()) / static_cast<double>(bytes);
    return true;
  }

  std::size_t collect(SegmentList& list, bool release) {
    std::size_t units_read = 0;
    for (Batch& batch : batches_) {
      const std::size_t index = static_cast<std::size_t>(&batch - batches_.data());
      // Batches are taken in order and each one taken is published: the one waited for
      // is always on its way.
      states_[index].wait(kPending);
      if (states_[index].load() != kDone) return units_read;
      if (cancel_ && cancel_->load(std::memory_order_relaxed)) return units_read;
      std::size_t s = 0;
      for (std::size_t k = 0; k < batch.counts.size(); ++k) {
        for (std::uint32_t n = 0; n < batch.counts[k]; ++n) {
          list.add(std::move(batch.segments[s]), units_[batch.first + k].file_index, batch.id_hashes[s]);
          ++s;
        }
      }
      units_read = batch.first + batch.counts.size();
      if (progress_ && units_read > 0) progress_(units_[units_read - 1].end, list.size());
      // Handed back in steps (see release_step_): each call costs the other threads a
      // flush of their address translations.
      if (release && units_read > 0 && units_[units_read - 1].end - released_to_ >= release_step_) {
        if (before_release_) std::exchange(before_release_, nullptr)();
        release_pages(text_.data() + released_to_, text_.data() + units_[units_read - 1].end);
        released_to_ = units_[units_read - 1].end;
      }
      batch.segments.clear();  // the lists are taken over by a later batch (see recycle)
      batch.counts.clear();
      batch.id_hashes.clear();
      if (batch.refused) return units_read;
      collected_.fetch_add(1);
      collected_.notify_all();
    }
    return units_read;
  }

  std::function<void()> before_release_;
  std::string_view text_;
  const std::vector<UnitSpan>& units_;
  std::string file_name_;
  const FileTables& tables_;
  const std::atomic<bool>* cancel_;
  const std::function<void(std::size_t, std::size_t)>& progress_;
  std::size_t threads_;
  std::vector<Batch> batches_;
  // About sixty calls for any file size, none smaller than a batch.
  const std::size_t release_step_ = std::max(kBatchBytes, text_.size() / 64);
  std::size_t released_to_ = 0;
  std::atomic<std::size_t> next_batch_{0};
  std::vector<std::atomic<std::uint8_t>> states_;  // a BatchState per batch
  // Batches appended to the list; kStopped once the readers are to stop.
  std::atomic<std::size_t> collected_{0};
  static constexpr std::size_t kStopped = SIZE_MAX / 2;
  std::size_t window_ = 1;  // how many batches may be read ahead of that
  std::atomic<std::size_t> first_refused_{SIZE_MAX};
  std::atomic<bool> stopping_{false};
  std::mutex failure_mutex_;
  std::exception_ptr failure_;
};

class DocumentReader {
 public:
  // `buffer`, when given, holds `text` and is the caller's to give up: the whole-document
  // parse works inside it, and pages of it already read are handed back to the system.
  DocumentReader(std::string_view text, std::string_view file_name, const ReadControl& control,
                 char* buffer = nullptr)
      : text_(text), file_name_(file_name), control_(control), cancel_(control.cancel), buffer_(buffer) {}

  ParsedDocument read() {
    // The tables come from the raw text, read meanwhile in a large text (a small one is
    // read before a thread would have started); units need them.
    auto read_tables = [this] {
      try {
        tables_ = read_file_tables(text_, cancel_);
      } catch (...) {
        tables_failure_ = std::current_exception();
      }
    };
    std::optional<std::thread> tables_reader;
    if (text_.size() >= kTablesAlongsideFrom) tables_reader.emplace(read_tables);
    std::optional<DocumentLayout> layout;
    ParsedDocument doc;
    bool outline_ok = false;
    try {
      layout = scan_layout(text_);
      if (layout) {
        // The outline's tree may take what the whole file's may; measured before it is
        // copied for the parser.
        check_tree_cost(layout->outline, kMaxNestingDepth, tree_budget(text_.size()));
        outline_ok = read_outline(layout->outline, layout->units, doc);
      }
    } catch (...) {
      if (tables_reader) tables_reader->join();
      throw;
    }
    if (tables_reader) {
      tables_reader->join();
    } else {
      read_tables();
    }
    if (tables_failure_) std::rethrow_exception(tables_failure_);
    throw_if_cancelled(cancel_);
    // A document the scan does not follow, or whose outline the parser refuses, is read
    // whole: that also gives the parser's message for a defect.
    if (!layout || !outline_ok) return read_whole();

    doc.segments.reserve(text_.size() / 256);
    std::size_t units_read = 0;
    {
      SegmentList list(doc.segments);
      UnitBatchReader units(text_, layout->units, file_name_, tables_, control_, [this] { before_change(); });
      units_read = units.read_into(list, buffer_ != nullptr);
    }
    if (units_read == layout->units.size()) {
      move_tables(tables_, doc);
      return doc;
    }
    if (units_read == 0) return read_whole();
    return read_rest(*layout, units_read, std::move(doc));
  }

 private:
  ParsedDocument read_whole() {
    std::string copy;
    if (!buffer_) copy.assign(text_);
    if (buffer_) before_change();
    char* text = buffer_ ? buffer_ : copy.data();
    return WholeDocumentReader(file_name_, tables_, cancel_).read(text, text_.size());
  }

  // The parser refused a unit after `units_read` good ones (whose text may be gone):
  // the rest is read whole, behind the outline up to that unit, which brings the parser
  // to the state it has at that point of the file.
  ParsedDocument read_rest(const DocumentLayout& layout, std::size_t units_read, ParsedDocument doc) {
    const UnitSpan& next = layout.units[units_read];
    std::string rest;
    rest.reserve(next.outline_at + text_.size() - next.begin);
    rest.append(layout.outline, 0, next.outline_at).append(text_.substr(next.begin));
    const std::ptrdiff_t shift =
        static_cast<std::ptrdiff_t>(next.begin) - static_cast<std::ptrdiff_t>(next.outline_at);
    return WholeDocumentReader(file_name_, tables_, cancel_)
        .read(rest.data(), rest.size(), std::move(doc), units_read, shift);
  }

  // Tells the caller, once, that the in-place buffer is about to change.
  void before_change() {
    if (!told_before_change_ && control_.before_changing_buffer) control_.before_changing_buffer();
    told_before_change_ = true;
  }

  std::string_view text_;
  std::string file_name_;
  const ReadControl& control_;
  bool told_before_change_ = false;
  const std::atomic<bool>* cancel_;
  char* buffer_;
  FileTables tables_;
  std::exception_ptr tables_failure_;
};

}  // namespace

ParseCancelled::ParseCancelled() : std::runtime_error("Parsing cancelled") {}

ParsedDocument parse_document_in_place(std::string& buffer, std::string_view file_name,
                                       const std::atomic<bool>* cancel) {
  return parse_document_in_place(buffer, file_name, ReadControl{cancel, {}, 0});
}

ParsedDocument parse_document_in_place(std::string& buffer, std::string_view file_name, const ReadControl& control) {
  return DocumentReader(buffer, file_name, control, buffer.data()).read();
}

ParsedDocument parse_document(std::string_view text, std::string_view file_name, const std::atomic<bool>* cancel) {
  return parse_document(text, file_name, ReadControl{cancel, {}, 0});
}

ParsedDocument parse_document(std::string_view text, std::string_view file_name, const ReadControl& control) {
  return DocumentReader(text, file_name, control).read();
}

ParsedDocument parse_document_as_one_tree(std::string_view text, std::string_view file_name) {
  FileTables tables = read_file_tables(text);
  std::string copy(text);
  return WholeDocumentReader(file_name, tables, nullptr).read(copy.data(), copy.size());
}

}  // namespace sorvantide::document
