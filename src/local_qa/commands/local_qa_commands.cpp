/*
 * Connects the page to the local rule engine through two commands, one that runs the rules and one
 * that cancels a run by its request id. Both share one cancel registry, which is how a cancel call
 * reaches a run in flight. A run reads its arguments, enters its id in the registry, finds the
 * document by version, points the engine's input at that document's segments and turns the
 * findings into a text reply.
 */
#include "local_qa/commands/local_qa_commands.hpp"

#include <chrono>
#include <memory>
#include <unordered_set>

#include "local_qa/commands/findings_reply.hpp"
#include "local_qa/engine.hpp"
#include "util/cancel_registry.hpp"
#include "util/log.hpp"

namespace sorvantide::local_qa {
namespace {

using lib::AppHandle;
using lib::CommandArgs;
using lib::CommandFailure;
using lib::CommandKind;
using lib::CommandResult;
using lib::kMainLabel;

// Shared by both cancellation paths below, so the page gets the same code and message whichever
// one notices.
CommandFailure local_qa_cancelled() { return CommandFailure::coded(lib::error_code::kCancelled, kLocalQaCancelled); }

CommandResult run_local_qa(const CommandArgs& args, AppHandle& app, util::CancelRegistry& requests,
                           document::DocumentStore& store) {
  const auto request_id = args.get<std::string>("requestId");
  const auto segment_ids = args.optional<std::vector<std::string>>("segmentIds");
  RunInput input;
  input.terminology = args.optional<std::vector<TermEntry>>("terminology").value_or(std::vector<TermEntry>{});
  input.options = args.get<QASettings>("options");
  const auto ui_lang = args.get<std::string>("uiLang");
  const auto language = parse_ui_language(ui_lang);
  // The next lines dereference the optional, so reject must not return.
  if (!language) args.reject("uiLang", "unknown interface language " + ui_lang);
  input.ui_language = *language;
  input.target_lang = args.optional<std::string>("targetLang").value_or("");
  input.context = args.get<LocalQAContext>("context");
  const auto version = args.get<std::uint64_t>("documentVersion");
  std::optional<std::unordered_set<std::string>> report_only;
  // An absent list leaves the set unset, while an empty list still gives a set, with no ids.
  // Repeated ids collapse: "a", "a", "b" gives two.
  if (segment_ids) report_only.emplace(segment_ids->begin(), segment_ids->end());

  // Must outlive the rule run, which polls the flag it hands out.
  util::CancelScope request(requests, request_id);
  // The run checks the document the page names, never another workspace's or a newer one.
  const auto open = store.find(version);
  if (!open) {
    if (!store.any_open()) throw CommandFailure::coded(lib::error_code::kNoDocument, "No document is open");
    throw CommandFailure::coded(lib::error_code::kDocumentChanged, "The document changed");
  }
  // Cross-segment rules see every segment of the document, whatever the run reports.
  const document::ParsedDocument& document = open->parsed();
  input.tag_defs = &document.tag_defs;
  input.segments.reserve(document.segments.size());
  input.context.source_context.reserve(document.segments.size());
  for (const auto& segment : document.segments) {
    // Only the address is stored, so the document must stay alive and unchanged until the rules
    // return.
    input.segments.push_back(&segment);
    input.context.source_context.push_back(
        {segment.id, segment.display_id, segment.source, segment.file_name, segment.locked});
  }
  if (report_only) input.report_only = &*report_only;

  const auto started = std::chrono::steady_clock::now();
  std::vector<QAIssue> issues;
  try {
    issues = run_local_rules(input, RunControl{&app.executor(), request.flag()});
  } catch (const RunCancelled&) {
    // Handled ahead of the general case, so a cancelled run gets its coded failure and no error
    // log entry.
    throw local_qa_cancelled();
  } catch (const std::exception& error) {
    util::logger("sorvantide_local_qa")->error("Local QA run {} failed: {}", request_id, error.what());
    throw CommandFailure(error.what());
  }
  // A cancel can arrive too late for the rules to throw; the finished findings are then dropped.
  // Past this check a cancel no longer changes the reply.
  if (request.cancelled()) throw local_qa_cancelled();
  const auto checked = std::chrono::steady_clock::now();
  // Written as the findings are read, into a memory file when large: no JSON value of
  // the whole list is made.
  lib::TextReply reply = findings_reply(open->version(), issues);
  const auto ms = [](auto from, auto to) {
    // Truncates: 1.9 ms is logged as 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
  };
  // Logged before the moves below take the contents of input and issues.
  util::logger("sorvantide_local_qa")
      ->info("Local QA run {}: {} segments, {} issues in {} ms, reply written in {} ms", request_id,
             report_only ? report_only->size() : input.segments.size(), issues.size(), ms(started, checked),
             ms(checked, std::chrono::steady_clock::now()));
  // Freeing a quarter of a million findings (and the run's copy of every source text)
  // takes long enough to hold up the reply: it is done on the blocking pool instead.
  auto spent = std::make_shared<std::pair<RunInput, std::vector<QAIssue>>>(std::move(input), std::move(issues));
  // The moved input still points at the document and the local id set, which may be gone by then,
  // so the task may only destroy it.
  app.executor().spawn_blocking([spent = std::move(spent)]() mutable { spent.reset(); });
  return reply;
}

}  // namespace

void register_local_qa_commands(lib::CommandTable& table, document::DocumentStore& store) {
  auto requests = std::make_shared<util::CancelRegistry>();
  // The handlers share ownership of the registry but hold the store by plain pointer, so the store
  // must outlive the table.
  document::DocumentStore* shared_store = &store;
  table.add({"run_local_qa", CommandKind::Async, {kMainLabel},
             [requests, shared_store](const CommandArgs& args, AppHandle& app) -> CommandResult {
               return run_local_qa(args, app, *requests, *shared_store);
             }});
  table.add({"cancel_local_qa", CommandKind::Sync, {kMainLabel},
             [requests](const CommandArgs& args, AppHandle&) -> CommandResult {
               return OrderedJson(requests->cancel(args.get<std::string>("requestId")));
             }});
}

}  // namespace sorvantide::local_qa
