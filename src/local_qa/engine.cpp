/*
 * Runs the pass table over one document: pre-passes, then the segment steps on the worker threads,
 * then document passes, highlight and category clean-up, post-passes and duplicate removal. Each
 * segment collects issues in its own SegmentCheck while sharing one RunContext, so the engine
 * takes no lock around the steps. Results are joined by position and not by finishing time, which
 * keeps the list order independent of the threads. A cancel noticed by a search or a position loop
 * leaves as RunCancelled; other standard exceptions from a step become an error naming that step.
 */
#include "local_qa/engine.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "local_qa/family.hpp"
#include "local_qa/post_pass.hpp"
#include "local_qa/regex.hpp"
#include "util/executor.hpp"
#include "util/large_buffer.hpp"

namespace sorvantide::local_qa {
namespace {

// RunContext keeps a reference to its tag definitions, so the empty fallback needs static
// lifetime; a temporary would be gone before the first pass.
const TagDefinitions kNoTagDefinitions;

// A rule error names its step and segment so a failing run can be traced to one rule.
[[noreturn]] void fail_step(std::string_view step, const std::string& segment_id, const std::exception& error) {
  // With a segment the text reads "<step> failed on segment 12: <reason>"; document passes hand in
  // an empty id and get "<pass> failed: <reason>".
  std::string message(step);
  if (!segment_id.empty()) message += " failed on segment " + segment_id;
  else message += " failed";
  message += ": ";
  message += error.what();
  throw std::runtime_error(message);
}

// The order of the handlers matters: RunCancelled is itself a std::runtime_error, so catching
// std::exception first would turn a cancel into a reported rule failure.
void run_document_pass(const DocumentPass& pass, RunContext& run, std::vector<QAIssue>& issues) {
  if (pass.enabled != nullptr && !pass.enabled(run.options)) return;
  try {
    pass.run(run, issues);
  } catch (const RunCancelled&) {
    throw;  // for_each_position inside the pass saw the cancel
  } catch (const ScanCancelled&) {
    throw RunCancelled();
  } catch (const std::exception& error) {
    fail_step(pass.name, {}, error);
  }
}

// What one segment hands back to the run. `written` stays empty when its highlights need no
// remapping.
struct SegmentResult {
  std::vector<QAIssue> issues;
  std::optional<WrittenTexts> written;
};

// Runs on worker threads, several segments at once. The view is a local that `check` refers to, so
// everything needed later is moved or copied into the result before returning.
SegmentResult check_segment(const RunContext& run, const PassTable& table, std::size_t position) {
  const document::Segment& segment = *run.checked[position];
  const SegmentView view = make_segment_view(segment, run.options, table.measurement_spans);
  // The view's texts stay as they are while the steps read them: each is checked once for
  // the searches over it.
  const WellFormedText texts[] = {WellFormedText(view.source.written), WellFormedText(view.source.folded),
                                  WellFormedText(view.source.view),    WellFormedText(view.source.raw),
                                  WellFormedText(view.target.written), WellFormedText(view.target.folded),
                                  WellFormedText(view.target.view),    WellFormedText(view.target.raw)};
  SegmentCheck check(run, view, position);
  for (const auto& step : table.segment_steps) {
    if (step.enabled != nullptr && !step.enabled(run.options)) continue;
    try {
      step.run(check);
    } catch (const ScanCancelled&) {
      throw RunCancelled();
    } catch (const std::exception& error) {
      fail_step(step.name, segment.id, error);
    }
    // Tested after the step has run, so issues reported by the step that set the flag are kept.
    if (check.scratch.skip_remaining) break;
  }
  SegmentResult result{std::move(check.issues), std::nullopt};
  // When folding changed nothing and there is no superscript view, highlights already show the
  // written characters, so the four texts are not copied.
  if (!same_text(view.source.written, view.source.folded) || !same_text(view.target.written, view.target.folded) ||
      view.has_superscript_view) {
    result.written = WrittenTexts{view.source.written, view.target.written, view.source.view,
                                  view.target.view};
  }
  return result;
}

// Runs check_segment over `positions`, results kept in position order.
std::vector<SegmentResult> check_segments(const RunContext& run, const PassTable& table,
                                          const std::vector<std::size_t>& positions) {
  // Sized up front so that each call writes its own element and no reallocation moves the elements
  // under another thread.
  std::vector<SegmentResult> results(positions.size());
  for_each_position(run, positions.size(),
                    [&](std::size_t k) { results[k] = check_segment(run, table, positions[k]); });
  return results;
}

// Post-pass 1 for one highlight.
void remap_highlight(std::string& highlight, std::int64_t index, const std::u16string& written,
                     const std::u16string& view) {
  // A negative index marks no position in the text, so the highlight stays as it is. The same
  // happens below when its span would run past the end of the written text.
  if (index < 0) return;
  // Offsets and lengths count UTF-16 units, so the UTF-8 highlight is converted before it is
  // measured.
  const std::u16string text = to_utf16(highlight);
  const auto at = static_cast<std::size_t>(index);
  if (at + text.size() > written.size()) return;
  const std::u16string folded_highlight = fold_full_width_digits(text);
  const std::u16string slice = written.substr(at, text.size());
  // Both sides are folded before comparing: highlight "12" at index 0 matches written "１２" and
  // becomes "１２". If the text at that offset is something else, the highlight is left alone.
  const bool matches_written = fold_full_width_digits(slice) == folded_highlight;
  // A highlight quoted from the view can differ from the written text, so a match there also
  // counts; the replacement is still cut from the written text at the same offset.
  const bool matches_view = at + text.size() <= view.size() &&
                            fold_full_width_digits(view.substr(at, text.size())) == folded_highlight;
  if (matches_written || matches_view) highlight = to_utf8(slice);
}

}  // namespace

void for_each_position(const RunContext& run, std::size_t count, const std::function<void(std::size_t)>& work,
                       std::size_t per_take) {
  // Owned through a shared_ptr by the caller and every helper, because a helper may be scheduled
  // after the caller has returned and still reads the counters.
  struct Shared {
    std::atomic<std::size_t> next_chunk{0};
    std::size_t chunk_count = 0;
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable done;
    std::size_t finished_chunks = 0;
    std::exception_ptr error;
  };
  const std::size_t chunk_size = std::max<std::size_t>(1, per_take);
  auto shared = std::make_shared<Shared>();
  // Rounds up so a partial last chunk counts: 130 positions at 64 per take give (130 + 63) / 64 =
  // 3 chunks, the last covering 128 and 129.
  shared->chunk_count = (count + chunk_size - 1) / chunk_size;
  if (shared->chunk_count == 0) return;

  // Holds `work` and the cancel flag by reference: only called while the caller waits.
  const std::atomic<bool>* cancelled = run.cancelled;
  auto take_chunks = [&work, cancelled, count, chunk_size](Shared& state) {
    // Searches inside a long segment notice a cancel too, not only the position loop.
    const CancelScope cancel_scope(cancelled);
    for (;;) {
      // The atomic increment gives each chunk to exactly one thread. The counter may run past
      // chunk_count, which simply tells that thread to stop.
      const std::size_t chunk = state.next_chunk.fetch_add(1);
      if (chunk >= state.chunk_count) return;
      std::exception_ptr error;
      // After a failure the remaining chunks are still taken and counted, but not worked. Skipping
      // the count would leave the caller waiting forever.
      if (!state.failed.load()) {
        try {
          const std::size_t begin = chunk * chunk_size;
          const std::size_t end = std::min(count, begin + chunk_size);
          for (std::size_t k = begin; k < end; ++k) {
            if (cancelled != nullptr && cancelled->load()) throw RunCancelled();
            work(k);
          }
        } catch (const ScanCancelled&) {
          error = std::make_exception_ptr(RunCancelled());
          state.failed = true;
        } catch (...) {
          error = std::current_exception();
          state.failed = true;
        }
      }
      // The error is stored under the same lock as the count, so the caller sees it once the count
      // is complete. The first error to get here wins.
      std::lock_guard lock(state.mutex);
      if (error && !state.error) state.error = error;
      if (++state.finished_chunks == state.chunk_count) state.done.notify_all();
    }
  };

  if (run.executor != nullptr && shared->chunk_count > 1) {
    // The calling thread takes a share too, so one helper fewer than the chunks is enough: 3
    // chunks with 8 workers spawn 2 helpers.
    const std::size_t helpers = std::min(shared->chunk_count - 1, run.executor->worker_count());
    for (std::size_t h = 0; h < helpers; ++h) {
      // A helper that starts after every chunk is taken returns at once without touching
      // anything but the shared counters.
      run.executor->spawn([shared, take_chunks] {
        if (shared->next_chunk.load() >= shared->chunk_count) return;
        take_chunks(*shared);
      });
    }
  }
  // The caller works through chunks itself, so the run finishes even if no helper ever gets a
  // thread.
  take_chunks(*shared);
  std::unique_lock lock(shared->mutex);
  // Waits for finished chunks, not for helpers: once the count is full, nobody calls `work` again
  // and the caller's references may end.
  shared->done.wait(lock, [&] { return shared->finished_chunks == shared->chunk_count; });
  if (shared->error) std::rethrow_exception(shared->error);
}

// A document-wide issue is added unless the segment already has an issue of the same
// category about the same source place (its single offset or one of its listed offsets).
void add_document_issues(std::vector<QAIssue>& issues, std::vector<QAIssue> found) {
  if (found.empty()) return;
  // Only the segments a document-wide issue names are looked up.
  std::unordered_map<std::string, std::vector<const QAIssue*>> by_segment;
  for (const auto& issue : found) by_segment.try_emplace(issue.segment_id);
  for (const auto& issue : issues) {
    const auto named = by_segment.find(issue.segment_id);
    if (named != by_segment.end()) named->second.push_back(&issue);
  }
  // by_segment holds pointers into `issues`, so new entries wait here until the comparison is
  // over; appending at once could reallocate the list and leave those pointers dangling. As a
  // result, issues in `found` are not compared with one another.
  std::vector<QAIssue> added;
  for (auto& issue : found) {
    bool known = false;
    // Without a single source offset there is no place to compare, so such an issue is added as it
    // is.
    if (issue.source_highlight_index) {
      const std::int64_t offset = *issue.source_highlight_index;
      for (const QAIssue* earlier : by_segment[issue.segment_id]) {
        if (earlier->category != issue.category) continue;
        if (earlier->source_highlight_index == offset) known = true;
        if (earlier->source_highlights) {
          for (const auto& span : *earlier->source_highlights) known = known || span.index == offset;
        }
        if (known) break;
      }
    }
    if (!known) added.push_back(std::move(issue));
  }
  for (auto& issue : added) issues.push_back(std::move(issue));
}

// Post-pass 2: the spacing categories fold into one.
SpacingCategoryFold::SpacingCategoryFold(const Texts& texts, const std::vector<TextKey>& folded)
    : spacing_category_(texts.spacing_issue_category()) {
  // Issues carry their category as interface-language text, so the keys are resolved once here and
  // compared as text later.
  for (const TextKey key : folded) categories_.push_back(texts.text(key));
}

void SpacingCategoryFold::operator()(QAIssue& issue) const {
  if (std::find(categories_.begin(), categories_.end(), issue.category) != categories_.end()) {
    issue.category = std::string(spacing_category_);
  }
}

// Post-pass 1: put the characters the user wrote back into highlights.
void remap_highlights(QAIssue& issue, const WrittenTexts& texts) {
  // A highlight without an index cannot be located in the written text and is skipped.
  if (issue.source_highlight && issue.source_highlight_index) {
    remap_highlight(*issue.source_highlight, *issue.source_highlight_index, texts.source_written,
                    texts.source_view);
  }
  if (issue.target_highlight && issue.target_highlight_index) {
    remap_highlight(*issue.target_highlight, *issue.target_highlight_index, texts.target_written,
                    texts.target_view);
  }
  if (issue.source_highlights) {
    for (auto& span : *issue.source_highlights) {
      remap_highlight(span.text, span.index, texts.source_written, texts.source_view);
    }
  }
  if (issue.target_highlights) {
    for (auto& span : *issue.target_highlights) {
      remap_highlight(span.text, span.index, texts.target_written, texts.target_view);
    }
  }
}

void add_held_back_address_and_punctuation_issues(SegmentCheck& check) {
  for (auto& issue : check.scratch.address_and_punctuation_issues) check.issues.push_back(std::move(issue));
  // The entries were moved from; clearing them keeps a second call from adding emptied issues.
  check.scratch.address_and_punctuation_issues.clear();
}

void add_held_back_chinese_text_issues(SegmentCheck& check) {
  for (auto& issue : check.scratch.chinese_text_issues) check.issues.push_back(std::move(issue));
  check.scratch.chinese_text_issues.clear();
}

QAIssue SegmentCheck::make(RuleKey rule, Severity severity) const {
  QAIssue issue;
  issue.segment_id = view.segment->id;
  issue.severity = severity;
  issue.category = std::string(run.texts.category(rule));
  issue.rule = rule;
  return issue;
}

// Hashes just the issues added since the last call, so asking once per occurrence does not rescan
// the list: with 3 keyed and 5 in the list, entries 3 and 4 are hashed.
bool SegmentCheck::already_reported(RuleKey rule, Severity severity, std::string_view message) {
  if (keyed_issues_ > issues.size()) {  // issues were taken out: hash them again
    reported_keys_.clear();
    keyed_issues_ = 0;
  }
  for (; keyed_issues_ < issues.size(); ++keyed_issues_) {
    const QAIssue& issue = issues[keyed_issues_];
    reported_keys_.insert(dedup_key(issue));
  }
  return reported_keys_.contains(dedup_key(view.segment->id, severity, run.texts.category(rule), message));
}

QAIssue& SegmentCheck::add(RuleKey rule, Severity severity, std::string message) {
  return add_to(issues, rule, severity, std::move(message));
}

// The returned reference points into `list` and holds only until the list grows again, so fill in
// the remaining fields before adding another issue.
QAIssue& SegmentCheck::add_to(std::vector<QAIssue>& list, RuleKey rule, Severity severity,
                              std::string message) {
  QAIssue issue = make(rule, severity);
  issue.message = std::move(message);
  list.push_back(std::move(issue));
  return list.back();
}

std::vector<QAIssue> run_local_rules(const RunInput& input, const RunControl& control) {
  const PassTable& table = pass_table();
  // Initialised by position, so the values must follow the member order of RunContext; the empty
  // braces are the maps. Several members refer to `input`, which has to outlive the run.
  RunContext run{input.options,
                 input.ui_language,
                 texts(input.ui_language),
                 input.context.source_lang,
                 input.target_lang,
                 input.context,
                 input.terminology,
                 input.tag_defs != nullptr ? *input.tag_defs : kNoTagDefinitions,
                 input.segments,
                 {},
                 control.executor,
                 control.cancelled};

  const CancelScope cancel_scope(control.cancelled);  // the document passes' searches
  const auto check_cancelled = [&control] {
    if (control.cancelled != nullptr && control.cancelled->load()) throw RunCancelled();
  };
  std::vector<QAIssue> issues;
  // Runs to completion before any segment is checked, since the segment steps read the maps built
  // here.
  for (const auto& pass : table.pre_pass) run_document_pass(pass, run, issues);

  // Indexes into the full segment list, not copies of segments: a partial run checks fewer
  // positions while cross-segment rules still see the whole list.
  std::vector<std::size_t> positions;
  positions.reserve(input.segments.size());
  for (std::size_t i = 0; i < input.segments.size(); ++i) {
    if (input.report_only == nullptr || input.report_only->contains(input.segments[i]->id)) {
      positions.push_back(i);
    }
  }
  check_cancelled();
  std::vector<SegmentResult> results = check_segments(run, table, positions);
  check_cancelled();

  // Each segment's issues are moved to their place in the list on the run's threads (the
  // list is large: moving it on one thread was a serial step of its own).
  std::vector<std::size_t> first(results.size());
  std::size_t total = issues.size();
  for (std::size_t k = 0; k < results.size(); ++k) {
    // Running start offsets: with 2 pre-pass issues and segments holding 3, 0 and 4 issues, the
    // starts are 2, 5 and 5 and the total is 9.
    first[k] = total;
    total += results[k].issues.size();
  }
  // Must come before the prefault and the resize: it fixes the buffer, so the pages touched are
  // the ones filled later.
  issues.reserve(total);
  // Tens of megabytes for a large document: fresh memory, whose first touch costs a page
  // fault per page; those are taken on several threads before the list is filled.
  constexpr std::size_t kPrefaultFrom = std::size_t{4} << 20;
  const std::size_t bytes = (total - issues.size()) * sizeof(QAIssue);
  if (run.executor != nullptr && bytes >= kPrefaultFrom) {
    util::prefault(issues.data() + issues.size(), bytes, std::min<std::size_t>(run.executor->worker_count(), 8));
  }
  // Creates the empty issues first, so the threads can assign into separate ranges without
  // changing the vector's size.
  issues.resize(total);
  for_each_position(run, results.size(), [&](std::size_t k) {
    auto& own = results[k].issues;
    std::move(own.begin(), own.end(), issues.begin() + static_cast<std::ptrdiff_t>(first[k]));
    // Swapping with an empty vector releases this segment's storage right away, where clear()
    // would keep the capacity until the end of the run.
    std::vector<QAIssue>().swap(own);
  });
  // Keys view the segments' ids and values point into `results`, so `results` must stay unchanged
  // until the remapping is done.
  std::unordered_map<std::string_view, const WrittenTexts*> written;
  for (std::size_t k = 0; k < results.size(); ++k) {
    if (results[k].written) written.emplace(input.segments[positions[k]]->id, &*results[k].written);
  }

  for (const auto& pass : table.document_pass) {
    // A fresh list per pass, merged before the next one runs, so a later pass is also compared
    // with what earlier passes added.
    std::vector<QAIssue> found;
    run_document_pass(pass, run, found);
    add_document_issues(issues, std::move(found));
  }

  // Pre-passes and document passes read the whole checked list and can name segments outside the
  // requested set; those issues go before the remapping work.
  if (input.report_only != nullptr) {
    std::erase_if(issues, [&](const QAIssue& issue) {
      return !input.report_only->contains(issue.segment_id);
    });
  }
  // Post-passes 1 and 2 read one issue at a time: one pass over the long list, on the
  // run's threads.
  const SpacingCategoryFold fold_spacing(run.texts, table.folded_spacing_categories);
  for_each_position(run, issues.size(), [&](std::size_t k) {
    QAIssue& issue = issues[k];
    const auto found = written.find(issue.segment_id);
    if (found != written.end()) remap_highlights(issue, *found->second);
    fold_spacing(issue);
  });
  for (const auto& pass : table.post_pass) run_document_pass(pass, run, issues);
  // Filtered again because post-passes receive the whole list and may append to it.
  if (input.report_only != nullptr) {
    std::erase_if(issues, [&](const QAIssue& issue) {
      return !input.report_only->contains(issue.segment_id);
    });
  }
  // The de-duplication's hashes are worked out on the run's threads, with the origin.
  std::vector<std::size_t> hashes(issues.size());
  // Comes after the last change to the list: hashes[k] belongs to issues[k], so nothing may edit,
  // drop or reorder issues between here and remove_duplicates.
  for_each_position(run, issues.size(), [&](std::size_t k) {
    issues[k].origin = "local";
    hashes[k] = dedup_hash(issues[k]);
  });
  remove_duplicates(issues, std::move(hashes));
  return issues;
}

}  // namespace sorvantide::local_qa
