#include "document_commands/document_json.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "document/text_codec.hpp"
#include "util/json_writer.hpp"
#include "util/large_buffer.hpp"
#include "util/log.hpp"
#include "util/threads.hpp"
#include "util/utf8.hpp"

namespace sorvantide::document_commands {
namespace {

// A hand-written writer: a document of a million segments would cost a JSON tree of
// several times its size, and the records here are flat.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void string(std::string_view s) { util::append_json_string(out_, s); }

  // Writes `"key":`, preceded by a comma unless it is the first member.
  void key(std::string_view k, bool& first) {
    if (!first) out_.push_back(',');
    first = false;
    string(k);
    out_.push_back(':');
  }

  void member(std::string_view k, std::string_view value, bool& first) {
    key(k, first);
    string(value);
  }

  void optional_member(std::string_view k, const std::optional<std::string>& value, bool& first) {
    if (value) member(k, *value, first);
  }

  void number(std::size_t n) { out_.append(std::to_string(n)); }
  void raw(std::string_view s) { out_.append(s); }

 private:
  std::string& out_;
};

// Texts by segment index, for the members that hold only the segments whose value
// differs from what the page derives.
using Exceptions = std::vector<std::pair<std::size_t, const std::string*>>;

void write_exceptions(Writer& w, std::string_view k, const Exceptions& exceptions, bool& first) {
  if (exceptions.empty()) return;
  w.key(k, first);
  w.raw("{");
  bool inner = true;
  for (const auto& [index, text] : exceptions) w.member(std::to_string(index), *text, inner);
  w.raw("}");
}

// Whether `markup` stands for `plain` by plain_from_markup's rule; `scratch` is reused
// so that the check costs no allocation per text.
bool plain_follows(std::string_view markup, std::string_view plain, std::string& scratch);

// The id and display id the page derives when none is sent: from the paragraph id and,
// for a segment marker, its mid (the first marker of that mid in the unit).
bool has_default_id(const document::Segment& s) {
  if (!s.trados_segment_id) return s.id == s.paragraph_id;
  const std::string& mid = *s.trados_segment_id;
  const std::string_view id = s.id;
  return id.size() == s.paragraph_id.size() + mid.size() + 3 && id.starts_with(s.paragraph_id) &&
         id[s.paragraph_id.size()] == '_' && id.substr(s.paragraph_id.size() + 1, mid.size()) == mid &&
         id.ends_with("_0");
}

bool has_default_display_id(const document::Segment& s) {
  return s.display_id == (s.trados_segment_id ? *s.trados_segment_id : s.paragraph_id);
}

// `"key":[value,...]`.
template <typename Items, typename WriteItem>
void write_array(Writer& w, std::string_view k, const Items& items, WriteItem write_item, bool& first) {
  w.key(k, first);
  w.raw("[");
  bool first_item = true;
  for (const auto& item : items) {
    if (!first_item) w.raw(",");
    first_item = false;
    write_item(item);
  }
  w.raw("]");
}

// `"key":{"id":value,...}` for a file-wide table; an empty table is left out.
template <typename Table, typename WriteValue>
void write_table(Writer& w, std::string_view k, const Table& table, WriteValue write_value, bool& first) {
  if (table.empty()) return;
  w.key(k, first);
  w.raw("{");
  bool first_entry = true;
  for (const auto& [id, value] : table) {
    w.key(id, first_entry);
    write_value(value);
  }
  w.raw("}");
}

void write_tables(Writer& w, const document::ParsedDocument& doc, bool& first) {
  write_table(
      w, "tagDefs", doc.tag_defs,
      [&w](const document::TagDefinition& def) {
        bool inner = true;
        w.raw("{");
        w.optional_member("bpt", def.bpt, inner);
        w.optional_member("ept", def.ept, inner);
        w.optional_member("ph", def.ph, inner);
        w.raw("}");
      },
      first);
  write_table(w, "tagFormulas", doc.tag_formulas, [&w](const std::string& formula) { w.string(formula); }, first);
  write_table(
      w, "comments", doc.comments,
      [&w](const document::SegmentComment& comment) {
        bool inner = true;
        w.raw("{");
        w.member("text", comment.text, inner);
        w.optional_member("user", comment.user, inner);
        w.optional_member("date", comment.date, inner);
        w.optional_member("severity", comment.severity, inner);
        w.raw("}");
      },
      first);
}

// Both reply forms open alike: the version, the file-wide members and tables, then the
// "segments" key, whose value each form writes its own way.
void write_document_head(Writer& w, std::uint64_t version, const document::ParsedDocument& doc,
                         const std::string& file_name) {
  bool first = true;
  w.raw("{\"version\":" + std::to_string(version) + ",\"document\":{");
  w.member("fileName", file_name, first);
  w.optional_member("sourceLang", doc.source_lang, first);
  w.optional_member("targetLang", doc.target_lang, first);
  write_tables(w, doc, first);
  w.key("segments", first);
}

// What one range of segments contributes to the columns: the per-segment columns as
// comma-separated JSON values, and the exceptions and locked indexes in that range.
struct ColumnChunk {
  std::string mids;
  std::string raw_sources;
  std::string raw_targets;
  Exceptions sources, targets, ids, display_ids;
  std::vector<std::size_t> locked;
};

void write_chunk(const std::vector<document::Segment>& segments, std::size_t begin, std::size_t end,
                 ColumnChunk& chunk) {
  // Room for the texts, their quotes and commas, and some escapes.
  std::size_t source_bytes = 0, target_bytes = 0;
  for (std::size_t i = begin; i < end; ++i) {
    source_bytes += segments[i].raw_source.size();
    target_bytes += segments[i].raw_target.size();
  }
  util::reserve_large(chunk.raw_sources, source_bytes + source_bytes / 8 + 3 * (end - begin));
  util::reserve_large(chunk.raw_targets, target_bytes + target_bytes / 8 + 3 * (end - begin));
  Writer mids(chunk.mids), raw_sources(chunk.raw_sources), raw_targets(chunk.raw_targets);
  std::string scratch;
  for (std::size_t i = begin; i < end; ++i) {
    const auto& s = segments[i];
    if (i != begin) {
      mids.raw(",");
      raw_sources.raw(",");
      raw_targets.raw(",");
    }
    if (s.trados_segment_id) {
      mids.string(*s.trados_segment_id);
    } else {
      mids.raw("null");
    }
    raw_sources.string(s.raw_source);
    raw_targets.string(s.raw_target);
    if (!plain_follows(s.raw_source, s.source, scratch)) chunk.sources.emplace_back(i, &s.source);
    if (!plain_follows(s.raw_target, s.target, scratch)) chunk.targets.emplace_back(i, &s.target);
    if (!has_default_id(s)) chunk.ids.emplace_back(i, &s.id);
    if (!has_default_display_id(s)) chunk.display_ids.emplace_back(i, &s.display_id);
    if (s.locked) chunk.locked.push_back(i);
  }
}

// How many ranges a document of `count` segments is written in: one per core, none
// smaller than a few thousand segments.
std::size_t range_count(std::size_t count) {
  constexpr std::size_t kMinRange = 2048;
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(count / kMinRange, 1, cores);
}

// Calls `work(k, begin, end)` for the `ranges` even ranges of [0, count), each on a
// thread of its own (the first on the caller's).
void for_each_range(std::size_t count, std::size_t ranges,
                    const std::function<void(std::size_t, std::size_t, std::size_t)>& work) {
  const auto bound = [&](std::size_t k) { return count * k / ranges; };
  util::on_threads(ranges, [&](std::size_t k) { work(k, bound(k), bound(k + 1)); });
}

// Large documents are written in ranges on the machine's cores (the escaping and the plain-text
// checks are most of the cost); the ranges are then joined in order.
std::vector<ColumnChunk> write_chunks(const std::vector<document::Segment>& segments) {
  std::vector<ColumnChunk> chunks(range_count(segments.size()));
  for_each_range(segments.size(), chunks.size(), [&](std::size_t k, std::size_t begin, std::size_t end) {
    write_chunk(segments, begin, end, chunks[k]);
  });
  return chunks;
}

// One text member of every chunk (JSON values), joined into one array in order.
template <typename Chunk, typename Member>
void join_column(Writer& w, std::string_view k, const std::vector<Chunk>& chunks, Member member, bool& first) {
  w.key(k, first);
  w.raw("[");
  bool first_value = true;
  for (const auto& chunk : chunks) {
    const std::string& values = chunk.*member;
    if (values.empty()) continue;
    if (!first_value) w.raw(",");
    first_value = false;
    w.raw(values);
  }
  w.raw("]");
}

// One member of every chunk, concatenated in order.
template <typename Chunk, typename Member>
auto joined(const std::vector<Chunk>& chunks, Member member) {
  std::remove_cvref_t<decltype(chunks.front().*member)> all;
  for (const auto& chunk : chunks) all.insert(all.end(), (chunk.*member).begin(), (chunk.*member).end());
  return all;
}

void write_segments(Writer& w, const std::vector<document::Segment>& segments, const std::vector<ColumnChunk>& chunks) {
  // Paragraph ids once per run of consecutive segments that share one.
  std::vector<const std::string*> paragraphs;
  std::vector<std::size_t> sizes;
  for (const auto& s : segments) {
    if (paragraphs.empty() || *paragraphs.back() != s.paragraph_id) {
      paragraphs.push_back(&s.paragraph_id);
      sizes.push_back(0);
    }
    ++sizes.back();
  }

  bool first = true;
  w.raw("{");
  write_array(w, "paragraphIds", paragraphs, [&w](const std::string* id) { w.string(*id); }, first);
  write_array(w, "paragraphSizes", sizes, [&w](std::size_t size) { w.number(size); }, first);
  join_column(w, "tradosSegmentIds", chunks, &ColumnChunk::mids, first);
  join_column(w, "rawSources", chunks, &ColumnChunk::raw_sources, first);
  join_column(w, "rawTargets", chunks, &ColumnChunk::raw_targets, first);
  write_exceptions(w, "sources", joined(chunks, &ColumnChunk::sources), first);
  write_exceptions(w, "targets", joined(chunks, &ColumnChunk::targets), first);
  write_exceptions(w, "ids", joined(chunks, &ColumnChunk::ids), first);
  write_exceptions(w, "displayIds", joined(chunks, &ColumnChunk::display_ids), first);
  const std::vector<std::size_t> locked = joined(chunks, &ColumnChunk::locked);
  if (!locked.empty()) write_array(w, "locked", locked, [&w](std::size_t index) { w.number(index); }, first);
  w.raw("}");
}

// Appends to `out` the plain text of `markup` before trimming.
void append_untrimmed_plain(std::string_view markup, std::string& out) {
  std::size_t i = 0;
  while (i < markup.size()) {
    const std::size_t special = markup.find_first_of("<&", i);
    if (special == std::string_view::npos) {
      out.append(markup.substr(i));
      return;
    }
    out.append(markup.substr(i, special - i));
    i = special;
    if (markup[i] == '<') {
      // Skip the tag; a '>' inside a quoted attribute value does not end it.
      bool quoted = false;
      while (i < markup.size() && (quoted || markup[i] != '>')) {
        if (markup[i] == '"') quoted = !quoted;
        ++i;
      }
      ++i;
      continue;
    }
    const std::string_view rest = markup.substr(i);
    if (rest.starts_with("&amp;")) {
      out.push_back('&');
      i += 5;
    } else if (rest.starts_with("&lt;")) {
      out.push_back('<');
      i += 4;
    } else if (rest.starts_with("&gt;")) {
      out.push_back('>');
      i += 4;
    } else {
      out.push_back('&');
      ++i;
    }
  }
}

bool plain_follows(std::string_view markup, std::string_view plain, std::string& scratch) {
  // Without tags or references the rule only trims.
  if (markup.find_first_of("<&") == std::string_view::npos) return document::text::trim(markup) == plain;
  scratch.clear();
  append_untrimmed_plain(markup, scratch);
  return document::text::trim(scratch) == plain;
}

// ---- The text-block form ----

// Where one text goes in the block: its bytes there (the text itself, or a well-formed
// copy of an ill-formed one, so that the page's UTF-8 decoding cannot merge it with its
// neighbour) and its length in UTF-16 code units, the unit the page slices by.
class BlockTexts {
 public:
  std::size_t measure(const std::string& text) {
    if (auto units = util::utf16_length(text)) {
      bytes_ += text.size();
      units_ += *units;
      return *units;
    }
    std::string repaired = util::replace_invalid_utf8(text);
    const std::size_t units = util::utf16_length(repaired).value_or(0);
    bytes_ += repaired.size();
    units_ += units;
    repaired_.emplace(&text, std::move(repaired));
    return units;
  }

  // The text's bytes as measured: the text itself, or its well-formed copy.
  std::string_view bytes_of(const std::string& text) const {
    if (!repaired_.empty()) {
      if (auto found = repaired_.find(&text); found != repaired_.end()) return found->second;
    }
    return text;
  }

  std::size_t bytes() const { return bytes_; }
  std::size_t units() const { return units_; }

 private:
  std::size_t bytes_ = 0;
  std::size_t units_ = 0;
  std::unordered_map<const std::string*, std::string> repaired_;
};

// What one range of segments contributes: the length columns, the exceptions and locked
// indexes in that range, and where its texts go.
struct BlockChunk {
  std::string mid_lengths;  // comma-separated JSON numbers, -1 for a segment without a mid
  std::string source_lengths;
  std::string target_lengths;
  std::string plain_source_lengths;  // of `source` and `target`, the plain texts
  std::string plain_target_lengths;
  Exceptions sources, targets, ids, display_ids;
  std::vector<std::size_t> locked;
  BlockTexts texts;
};

// Whether the caller gave up on the reply; polled every few thousand segments.
bool stopped(const std::atomic<bool>* cancel, std::size_t i) {
  return (i & 4095) == 0 && cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// The length of a plain text in UTF-16 code units, as the page holds it (an ill-formed
// sequence counts as the U+FFFD it becomes there).
std::size_t plain_length(const std::string& text) {
  if (auto units = util::utf16_length(text)) return *units;
  return util::utf16_length(util::replace_invalid_utf8(text)).value_or(0);
}

void measure_chunk(const std::vector<document::Segment>& segments, std::size_t begin, std::size_t end,
                   BlockChunk& chunk, const std::atomic<bool>* cancel) {
  Writer mids(chunk.mid_lengths), sources(chunk.source_lengths), targets(chunk.target_lengths);
  Writer plain_sources(chunk.plain_source_lengths), plain_targets(chunk.plain_target_lengths);
  std::string scratch;
  for (std::size_t i = begin; i < end; ++i) {
    if (stopped(cancel, i)) return;
    const auto& s = segments[i];
    if (i != begin) {
      mids.raw(",");
      sources.raw(",");
      targets.raw(",");
      plain_sources.raw(",");
      plain_targets.raw(",");
    }
    if (s.trados_segment_id) {
      mids.number(chunk.texts.measure(*s.trados_segment_id));
    } else {
      mids.raw("-1");
    }
    sources.number(chunk.texts.measure(s.raw_source));
    targets.number(chunk.texts.measure(s.raw_target));
    plain_sources.number(plain_length(s.source));
    plain_targets.number(plain_length(s.target));
    if (!plain_follows(s.raw_source, s.source, scratch)) chunk.sources.emplace_back(i, &s.source);
    if (!plain_follows(s.raw_target, s.target, scratch)) chunk.targets.emplace_back(i, &s.target);
    if (!has_default_id(s)) chunk.ids.emplace_back(i, &s.id);
    if (!has_default_display_id(s)) chunk.display_ids.emplace_back(i, &s.display_id);
    if (s.locked) chunk.locked.push_back(i);
  }
}

// Hands the texts of segments [begin, end) to `put` in block order; false when
// cancelled or when `put` fails.
template <typename Put>
bool put_chunk_texts(const std::vector<document::Segment>& segments, std::size_t begin, std::size_t end,
                     const BlockTexts& texts, Put&& put, const std::atomic<bool>* cancel) {
  for (std::size_t i = begin; i < end; ++i) {
    if (stopped(cancel, i)) return false;
    const auto& s = segments[i];
    if (s.trados_segment_id && !put(texts.bytes_of(*s.trados_segment_id))) return false;
    if (!put(texts.bytes_of(s.raw_source)) || !put(texts.bytes_of(s.raw_target))) return false;
  }
  return true;
}

// Everything the block form needs before its texts are copied: the header line, the
// paragraph ids that open the block and every range's measured texts.
struct BlockPlan {
  std::string header;
  std::vector<const std::string*> paragraphs;
  BlockTexts paragraph_texts;
  std::vector<BlockChunk> chunks;
  std::size_t block_bytes = 0;

  // Where range `k`'s texts start in the block.
  std::vector<std::size_t> range_starts() const {
    std::vector<std::size_t> starts(chunks.size());
    std::size_t at = paragraph_texts.bytes();
    for (std::size_t k = 0; k < chunks.size(); ++k) {
      starts[k] = at;
      at += chunks[k].texts.bytes();
    }
    return starts;
  }
};

// Measures every text and writes the header; nullopt when cancelled meanwhile.
std::optional<BlockPlan> plan_block(std::uint64_t version, const document::ParsedDocument& doc,
                                    const std::string& file_name, const std::atomic<bool>* cancel) {
  const auto& segments = doc.segments;
  BlockPlan plan;
  // Pass one, on the cores: every text measured, the exceptions found.
  plan.chunks.resize(range_count(segments.size()));
  for_each_range(segments.size(), plan.chunks.size(), [&](std::size_t k, std::size_t begin, std::size_t end) {
    measure_chunk(segments, begin, end, plan.chunks[k], cancel);
  });
  if (cancel != nullptr && cancel->load()) return std::nullopt;

  // Paragraph ids once per run of consecutive segments that share one; they open the block.
  std::vector<std::size_t> sizes;
  for (const auto& s : segments) {
    if (plan.paragraphs.empty() || *plan.paragraphs.back() != s.paragraph_id) {
      plan.paragraphs.push_back(&s.paragraph_id);
      sizes.push_back(0);
    }
    ++sizes.back();
  }
  std::vector<std::size_t> paragraph_lengths;
  paragraph_lengths.reserve(plan.paragraphs.size());
  for (const std::string* id : plan.paragraphs) paragraph_lengths.push_back(plan.paragraph_texts.measure(*id));
  std::size_t units = plan.paragraph_texts.units();
  plan.block_bytes = plan.paragraph_texts.bytes();
  for (const auto& chunk : plan.chunks) {
    plan.block_bytes += chunk.texts.bytes();
    units += chunk.texts.units();
  }

  std::string& out = plan.header;
  std::size_t estimate = 65536 + 16 * plan.paragraphs.size();
  for (const auto& chunk : plan.chunks) {
    estimate += chunk.mid_lengths.size() + chunk.source_lengths.size() + chunk.target_lengths.size() +
                chunk.plain_source_lengths.size() + chunk.plain_target_lengths.size() + 5;
  }
  util::reserve_large(out, estimate);
  Writer w(out);
  write_document_head(w, version, doc, file_name);
  bool inner = true;
  w.raw("{");
  w.key("textLength", inner);
  w.number(units);
  write_array(w, "paragraphIdLengths", paragraph_lengths, [&w](std::size_t n) { w.number(n); }, inner);
  write_array(w, "paragraphSizes", sizes, [&w](std::size_t n) { w.number(n); }, inner);
  join_column(w, "tradosSegmentIdLengths", plan.chunks, &BlockChunk::mid_lengths, inner);
  join_column(w, "rawSourceLengths", plan.chunks, &BlockChunk::source_lengths, inner);
  join_column(w, "rawTargetLengths", plan.chunks, &BlockChunk::target_lengths, inner);
  join_column(w, "sourceLengths", plan.chunks, &BlockChunk::plain_source_lengths, inner);
  join_column(w, "targetLengths", plan.chunks, &BlockChunk::plain_target_lengths, inner);
  write_exceptions(w, "sources", joined(plan.chunks, &BlockChunk::sources), inner);
  write_exceptions(w, "targets", joined(plan.chunks, &BlockChunk::targets), inner);
  write_exceptions(w, "ids", joined(plan.chunks, &BlockChunk::ids), inner);
  write_exceptions(w, "displayIds", joined(plan.chunks, &BlockChunk::display_ids), inner);
  const std::vector<std::size_t> locked = joined(plan.chunks, &BlockChunk::locked);
  if (!locked.empty()) write_array(w, "locked", locked, [&w](std::size_t index) { w.number(index); }, inner);
  w.raw("}}}\n");
  return plan;
}

// Collects texts in a small buffer and writes them to a memory file in large pieces, so
// that the block never exists as one string in this process.
class MemoryFileAppender {
 public:
  MemoryFileAppender(util::SealedText& file, std::size_t offset) : file_(file), offset_(offset) {
    buffer_.reserve(kBufferBytes);
  }

  bool operator()(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > kBufferBytes && !flush()) return false;
    if (bytes.size() >= kBufferBytes) return write(bytes);
    buffer_.append(bytes);
    return true;
  }

  bool flush() {
    const bool ok = write(buffer_);
    buffer_.clear();
    return ok;
  }

 private:
  static constexpr std::size_t kBufferBytes = 4 * 1024 * 1024;

  bool write(std::string_view bytes) {
    if (bytes.empty()) return true;
    if (file_.write_at(offset_, bytes)) return false;
    offset_ += bytes.size();
    return true;
  }

  util::SealedText& file_;
  std::size_t offset_;
  std::string buffer_;
};

}  // namespace

std::string plain_from_markup(std::string_view markup) {
  std::string out;
  out.reserve(markup.size());
  append_untrimmed_plain(markup, out);
  return std::string(document::text::trim(out));
}

std::string opened_document_json(std::uint64_t version, const document::ParsedDocument& doc,
                                 const std::string& file_name) {
  const std::vector<ColumnChunk> chunks = write_chunks(doc.segments);
  std::string out;
  // Room for the columns and the paragraph ids (at most one per segment), so that the
  // reply is not copied while it grows; tables and exceptions are small beside them.
  std::size_t estimate = 65536;
  for (const auto& chunk : chunks) estimate += chunk.mids.size() + chunk.raw_sources.size() + chunk.raw_targets.size();
  for (const auto& s : doc.segments) estimate += s.paragraph_id.size() + 4;
  util::reserve_large(out, estimate);
  Writer w(out);
  write_document_head(w, version, doc, file_name);
  write_segments(w, doc.segments, chunks);
  w.raw("}}");
  return out;
}

std::string opened_document_block(std::uint64_t version, const document::ParsedDocument& doc,
                                  const std::string& file_name, const std::atomic<bool>* cancel) {
  auto plan = plan_block(version, doc, file_name, cancel);
  if (!plan) return {};
  std::string out = std::move(plan->header);
  const std::size_t header = out.size();
  util::reserve_large(out, header + plan->block_bytes);
  out.resize(header + plan->block_bytes);
  char* const block = out.data() + header;
  const auto copy_to = [](char*& at) {
    return [&at](std::string_view bytes) {
      std::memcpy(at, bytes.data(), bytes.size());
      at += bytes.size();
      return true;
    };
  };
  char* at = block;
  for (const std::string* id : plan->paragraphs) copy_to(at)(plan->paragraph_texts.bytes_of(*id));
  // Pass two, on the cores: every text copied into its place in the block.
  const auto starts = plan->range_starts();
  for_each_range(doc.segments.size(), plan->chunks.size(), [&](std::size_t k, std::size_t begin, std::size_t end) {
    char* range_at = block + starts[k];
    put_chunk_texts(doc.segments, begin, end, plan->chunks[k].texts, copy_to(range_at), cancel);
  });
  if (cancel != nullptr && cancel->load()) return {};
  return out;
}

std::variant<util::SealedText, std::string> opened_document_block_in_memory(std::uint64_t version,
                                                                            const document::ParsedDocument& doc,
                                                                            const std::string& file_name,
                                                                            const std::atomic<bool>* cancel) {
  auto plan = plan_block(version, doc, file_name, cancel);
  if (!plan) return std::string(kReplyCancelled);
  const std::size_t header = plan->header.size();
  auto made = util::SealedText::create(header + plan->block_bytes);
  auto* file = std::get_if<util::SealedText>(&made);
  if (file == nullptr) return made;
  if (auto failure = file->write_at(0, plan->header)) return *failure;
  plan->header = std::string();
  {
    MemoryFileAppender paragraphs(*file, header);
    for (const std::string* id : plan->paragraphs) {
      if (!paragraphs(plan->paragraph_texts.bytes_of(*id))) return std::string("cannot write the memory file");
    }
    if (!paragraphs.flush()) return std::string("cannot write the memory file");
  }
  // Pass two, on the cores: every range's texts written at their place in the file.
  const auto starts = plan->range_starts();
  std::atomic<bool> failed{false};
  for_each_range(doc.segments.size(), plan->chunks.size(), [&](std::size_t k, std::size_t begin, std::size_t end) {
    MemoryFileAppender out(*file, header + starts[k]);
    if (!put_chunk_texts(doc.segments, begin, end, plan->chunks[k].texts, out, cancel) || !out.flush()) failed = true;
  });
  if (cancel != nullptr && cancel->load()) return std::string(kReplyCancelled);
  if (failed) return std::string("cannot write the memory file");
  if (auto failure = file->seal()) return *failure;
  return made;
}

namespace {

// Whether a document is large enough for the block form.
bool wants_block(const document::ParsedDocument& doc) {
  std::size_t text_bytes = 0;
  for (const auto& s : doc.segments) {
    text_bytes += s.raw_source.size() + s.raw_target.size();
    if (text_bytes >= kTextBlockFrom) return true;
  }
  return false;
}

}  // namespace

std::string opened_document_reply(std::uint64_t version, const document::ParsedDocument& doc,
                                  const std::string& file_name, const std::atomic<bool>* cancel) {
  if (wants_block(doc)) return opened_document_block(version, doc, file_name, cancel);
  return opened_document_json(version, doc, file_name);
}

lib::TextReply opened_document_text_reply(std::uint64_t version, const document::ParsedDocument& doc,
                                          const std::string& file_name, const std::atomic<bool>* cancel) {
  if (!wants_block(doc)) return lib::TextReply{opened_document_json(version, doc, file_name), nullptr};
  auto written = opened_document_block_in_memory(version, doc, file_name, cancel);
  if (auto* file = std::get_if<util::SealedText>(&written)) {
    return lib::TextReply{std::string(), std::make_shared<const util::SealedText>(std::move(*file))};
  }
  if (std::get<std::string>(written) == kReplyCancelled) return lib::TextReply{};
  util::logger("sorvantide_qa")
      ->warn("The document reply is written as a string instead: {}", std::get<std::string>(written));
  return lib::TextReply{opened_document_block(version, doc, file_name, cancel), nullptr};
}

}  // namespace sorvantide::document_commands
