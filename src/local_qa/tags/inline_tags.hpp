#pragma once
// The inline tag rule: compares the tags of a segment's source and target mark-up.
// Offsets in its highlights count UTF-16 units of the raw mark-up text, not the plain text.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa {

enum class TagType { open, close, standalone };

struct TagToken {
  std::u16string raw;   // the whole tag text
  std::u16string name;  // element name as written
  std::u16string id;    // first id / mid / rid / xid / cid attribute value, or empty
  TagType type = TagType::open;
  std::size_t index = 0;  // position in the raw text
};

struct TagScanOptions {
  bool ignore_cf_style = true;
  bool ignore_comments = true;
  const TagDefinitions* tag_defs = nullptr;
  // The run's record of what each tag text says (null: worked out for every tag). It must
  // have been made for `tag_defs`.
  TagFactsCache* facts_cache = nullptr;
};

// What the tag rule works out about a tag depends on its text and the document's tag
// definitions only, and most segments of a document repeat the same few tags: a run keeps
// it per tag text. Safe to use from the run's threads at once.
std::shared_ptr<TagFactsCache> make_tag_facts_cache();

// Pre-pass: the run's tag facts record (DocumentMaps::tag_facts).
void prepare_tag_facts(RunContext& run, std::vector<QAIssue>& issues);

// `scanInlineTags`: the tags of a raw text in order, without ignored ones.
std::vector<TagToken> scan_inline_tags(std::u16string_view raw, const TagScanOptions& options);

// `findMalformedTag`: the text of a tag that never closes, "<...>" when one is missing but
// cannot be located, nothing when every tag start is complete.
std::optional<std::u16string> find_malformed_tag(std::u16string_view raw);

// `checkInlineTags`: the tag issues of one segment (origin left unset).
std::vector<QAIssue> check_inline_tags(const std::string& segment_id, std::u16string_view raw_source,
                                       std::u16string_view raw_target, const Texts& texts,
                                       const TagScanOptions& options);

// Step 4 of the pass table.
void check_tags_step(SegmentCheck& check);

}  // namespace sorvantide::local_qa
