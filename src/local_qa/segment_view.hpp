#pragma once
// The texts of one segment as the rules read them (all UTF-16, offsets in code units).
//
//   written  the plain text as the reader made it (full-width digits kept). Read by the
//            full-width digit rule, list numbering, the Chinese-text rules, the Han-residue
//            rule, the retained-element rule and full-width punctuation.
//   folded   `written` with full-width digits turned into ASCII (same length). Read by
//            most rules.
//   view     the superscript-aware view: `folded`, except that inside measurement spans
//            the characters written as superscript mark-up read as superscript characters
//            (m<sup>2</sup> reads "m²"). Read by the number, measurement, numeric sign and
//            alphanumeric rules. Equal to `folded` when the segment has no superscript or
//            the options do not ask for the view. Same length as `folded`.
//   raw      the inline mark-up text (`rawSource` / `rawTarget`), or `written` when the
//            segment has none. Read by the tag rule.
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "document/segment.hpp"
#include "local_qa/settings.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa {

struct SideTexts {
  std::u16string written;
  std::u16string folded;
  std::u16string view;
  std::u16string raw;
  bool has_raw = false;  // the segment carries mark-up for this side
};

struct SegmentView {
  const document::Segment* segment = nullptr;
  SideTexts source;
  SideTexts target;
  bool has_superscript_view = false;  // `view` differs from `folded` on some side
};

// Finds the measurement spans of `text` (from the unit, or the number when there is no
// unit position, to the end of each measurement token), judged against `other` (the other
// side's superscript-aware text). The measurement family provides it; without one the
// superscript-aware view stays equal to the folded text.
using MeasurementSpanFinder = std::vector<TextSpan> (*)(std::u16string_view text,
                                                        std::u16string_view other);

// `superscriptText`: the plain text with digits and signs inside superscript mark-up
// turned into superscript characters, or `plain` unchanged when the mark-up has no
// superscript, cannot be walked, or does not decode to the plain text.
std::u16string superscript_text(std::u16string_view raw, std::u16string_view plain);

// The XML character entity at `at` (which holds '&') as the reader decodes it ("&amp;",
// "&lt;", "&gt;", "&quot;", "&apos;", decimal and hexadecimal references of characters
// allowed in XML): its code point and its length, or nothing.
std::optional<std::pair<char32_t, std::size_t>> decode_xml_entity(std::u16string_view text, std::size_t at);

// The lower-cased value of the `ctype` attribute in a tag's attribute text ("" when none).
std::u16string ctype_attribute(std::u16string_view attributes);

// `applyInsideSpans`: `folded` with the characters of `superscript` copied in inside `spans`;
// `folded` unchanged when the two lengths differ.
std::u16string apply_inside_spans(std::u16string_view folded, std::u16string_view superscript,
                                  const std::vector<TextSpan>& spans);

SegmentView make_segment_view(const document::Segment& segment, const QASettings& options,
                              MeasurementSpanFinder measurement_spans);

}  // namespace sorvantide::local_qa
