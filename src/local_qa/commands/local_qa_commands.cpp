#include "local_qa/commands/local_qa_commands.hpp"

#include <chrono>
#include <memory>
#include <unordered_set>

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

std::string optional_text(const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) return {};
  if (!found->is_string()) throw std::invalid_argument(std::string(key) + " must be text");
  return found->get<std::string>();
}

bool optional_flag(const Json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) return false;
  if (!found->is_boolean()) throw std::invalid_argument(std::string(key) + " must be a boolean");
  return found->get<bool>();
}

[[noreturn]] void invalid(std::string_view key, const std::string& reason) {
  throw CommandFailure("invalid args `" + std::string(key) + "` for command `run_local_qa`: " + reason);
}

// Decodes one argument; a decoding error rejects the command naming the key.
template <typename Decode>
auto decode(std::string_view key, Decode decode_value) {
  try {
    return decode_value();
  } catch (const CommandFailure&) {
    throw;
  } catch (const std::exception& error) {
    invalid(key, error.what());
  }
}

LocalQAContext context_from(const Json& record) {
  LocalQAContext context;
  context.regex_terminology = optional_flag(record, "regexTerminology");
  context.source_lang = optional_text(record, "sourceLang");
  context.translation_domain = optional_text(record, "translationDomain");
  return context;
}

std::optional<std::unordered_set<std::string>> segment_ids(const Json& ids) {
  if (ids.is_null()) return std::nullopt;
  if (!ids.is_array()) throw std::invalid_argument("expected a list of segment ids");
  std::unordered_set<std::string> set;
  for (const auto& id : ids) {
    if (!id.is_string()) throw std::invalid_argument("expected a list of segment ids");
    set.insert(id.get<std::string>());
  }
  return set;
}

CommandResult run_local_qa(const CommandArgs& args, AppHandle& app, util::CancelRegistry& requests,
                           document::DocumentStore& store) {
  const std::string request_id = args.text("requestId");
  const auto report_only = decode("segmentIds", [&] { return segment_ids(args.value("segmentIds")); });
  RunInput input;
  input.terminology = decode("terminology", [&] { return terms_from_json(args.value("terminology")); });
  input.options = decode("options", [&] { return QASettings::from_json(args.record("options")); });
  const std::string ui_lang = args.text("uiLang");
  const auto language = parse_ui_language(ui_lang);
  if (!language) invalid("uiLang", "unknown interface language " + ui_lang);
  input.ui_language = *language;
  input.target_lang = args.optional_text("targetLang").value_or("");
  input.context = decode("context", [&] { return context_from(args.record("context")); });
  const Json& version = args.value("documentVersion");

  util::CancelScope request(requests, request_id);
  const auto open = store.current();
  if (!open) throw CommandFailure("No document is open");
  if (version.is_number_unsigned() && version.get<std::uint64_t>() != open->version()) {
    throw CommandFailure("The document changed");
  }
  // Cross-segment rules see every segment of the document, whatever the run reports.
  const document::ParsedDocument& document = open->parsed();
  input.tag_defs = &document.tag_defs;
  input.segments.reserve(document.segments.size());
  input.context.source_context.reserve(document.segments.size());
  for (const auto& segment : document.segments) {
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
    throw CommandFailure(kLocalQaCancelled);
  } catch (const std::exception& error) {
    util::logger("sorvantide_local_qa")->error("Local QA run {} failed: {}", request_id, error.what());
    throw CommandFailure(error.what());
  }
  if (request.cancelled()) throw CommandFailure(kLocalQaCancelled);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  util::logger("sorvantide_local_qa")
      ->info("Local QA run {}: {} segments, {} issues in {} ms", request_id,
             report_only ? report_only->size() : input.segments.size(), issues.size(), ms);

  OrderedJson reply;
  OrderedJson list = OrderedJson::array();
  for (const auto& issue : issues) list.push_back(issue.to_json());
  reply["issues"] = std::move(list);
  reply["documentVersion"] = open->version();
  return reply;
}

}  // namespace

void register_local_qa_commands(lib::CommandTable& table, document::DocumentStore& store) {
  auto requests = std::make_shared<util::CancelRegistry>();
  document::DocumentStore* shared_store = &store;
  table.add({"run_local_qa", CommandKind::Async,
             [requests, shared_store](const CommandArgs& args, AppHandle& app) -> CommandResult {
               return run_local_qa(args, app, *requests, *shared_store);
             }});
  table.add({"cancel_local_qa", CommandKind::Sync,
             [requests](const CommandArgs& args, AppHandle&) -> CommandResult {
               return OrderedJson(requests->cancel(args.text("requestId")));
             }});
}

}  // namespace sorvantide::local_qa
