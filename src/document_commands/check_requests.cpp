/*
 * Answers the add-in's identity and check requests and holds accepted files until a page takes
 * them. A check request passes the header, content type, body, id and file checks in turn, and the
 * first failure decides the answer. What passes goes to SorvantideQaState, whose lock covers both
 * the queue and the remembered ids; a newly queued request is announced, and the main window is
 * brought forward. The take command later empties the queue, while the ids stay remembered so that
 * a repeated request is not queued twice.
 */
#include "document_commands/check_requests.hpp"

#include "lib/startup.hpp"
#include "document_commands/file_intake.hpp"
#include "update/current_version.hpp"
#include "util/log.hpp"
#include "util/json.hpp"
#include "util/paths.hpp"
#include "util/utf8.hpp"

namespace sorvantide::document_commands {
namespace {

auto log() { return util::logger("sorvantide_lib::sorvantide_qa"); }

constexpr const char* kAppId = "com.sorvantide.vexum";
// Travels as enqueue's string alternative and becomes the text of the 503 answer.
constexpr const char* kQueueFull = "Sorvantide QA 请求队列已满，请先处理已排队的文件";

std::optional<trados::JumpAnswer> check_headers(const trados::JumpHeaders& headers) {
  // Browsers attach Origin to cross-origin requests, so its mere presence is refused, whatever its
  // value.
  if (headers.contains("origin")) return trados::error_answer(403, "Cross-origin requests are not accepted");
  const auto mark = headers.find(kAddinHeader);
  // Header values arrive trimmed.
  if (mark == headers.end() || mark->second != kAddinHeaderMark) {
    return trados::error_answer(403, "Missing TerranoLink identification header");
  }
  return std::nullopt;
}

// Shared by both routes, so a check answer identifies the application too. An unknown version
// becomes "", an unknown path null, and bytes that are not UTF-8 are replaced before the path goes
// into JSON.
Json identity() {
  const auto executable = util::current_executable();
  return Json{{"appId", kAppId},
              {"appVersion", update::current_app_version().value_or("")},
              {"executablePath", executable ? Json(util::replace_invalid_utf8(executable->string())) : Json(nullptr)},
              {"qaProtocolVersion", 1}};
}

bool is_json_content_type(const trados::JumpHeaders& headers) {
  const auto type = headers.find("content-type");
  if (type == headers.end() || type->second.size() < 16) return false;
  // "application/json" is 16 characters long; comparing just those lets "Application/JSON;
  // charset=utf-8" through. The length test above turns shorter values away.
  std::string prefix = type->second.substr(0, 16);
  for (char& c : prefix) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return prefix == "application/json";
}

// The posted body as {requestId, filePath}; the JSON reader's description on failure.
std::variant<std::pair<std::string, std::string>, std::string> read_payload(const std::string& body) {
  try {
    const Json payload = util::parse_json(body);
    if (!payload.is_object()) return std::string("expected an object with requestId and filePath");
    // Reports the first problem only: a body lacking both fields names requestId. Further members
    // are ignored.
    for (const char* key : {"requestId", "filePath"}) {
      const auto member = payload.find(key);
      if (member == payload.end()) return std::string("missing field `") + key + "`";
      if (!member->is_string()) {
        return std::string("invalid type for `") + key + "`: " + member->type_name() + ", expected a string";
      }
    }
    // Indexing a const object requires the key to exist, which the loop above has made sure of.
    return std::pair{payload["requestId"].get<std::string>(), payload["filePath"].get<std::string>()};
  } catch (const Json::exception& error) {
    return std::string(error.what());
  }
}

}  // namespace

OrderedJson PendingCheckRequest::to_json() const {
  return OrderedJson{{"requestId", request_id}, {"filePath", file_path}};
}

std::variant<bool, std::string> SorvantideQaState::enqueue(PendingCheckRequest request) {
  std::lock_guard guard(lock_);
  // Tested before the queue's size, so repeating an accepted id gives false rather than the error
  // even when 32 requests are waiting.
  if (recent_ids_.contains(request.request_id)) return false;
  if (pending_.size() >= kMaxPendingCheckRequests) return std::string(kQueueFull);
  // Ids are remembered only past the size check, so a request refused for a full queue can be sent
  // again under the same id.
  recent_ids_.insert(request.request_id);
  recent_order_.push_back(request.request_id);
  // The set answers lookups and the deque keeps their age; both must hold the same ids. The 2049th
  // id pushes out the oldest, which would then be accepted as new.
  while (recent_order_.size() > kRememberedRequestIds) {
    recent_ids_.erase(recent_order_.front());
    recent_order_.pop_front();
  }
  // Comes last because it moves the request, whose id the lines above still read.
  pending_.push_back(std::move(request));
  return true;
}

std::vector<PendingCheckRequest> SorvantideQaState::take_pending() {
  std::lock_guard guard(lock_);
  std::vector<PendingCheckRequest> taken(std::make_move_iterator(pending_.begin()),
                                         std::make_move_iterator(pending_.end()));
  // Moving the elements out leaves emptied requests behind, so the queue has to be cleared under
  // the same lock. A request arriving meanwhile waits for the next take.
  pending_.clear();
  return taken;
}

bool is_valid_request_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxRequestIdLength) return false;
  // Works byte by byte, so any non-ASCII character fails.
  for (char c : id) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

trados::JumpAnswer handle_identity_request(const trados::JumpHeaders& headers) {
  if (auto refused = check_headers(headers)) return *refused;
  return {200, identity().dump()};
}

trados::JumpAnswer handle_check_request(const CheckIntake& intake, const trados::JumpHeaders& headers,
                                        const std::string& body) {
  if (auto refused = check_headers(headers)) return *refused;
  if (!is_json_content_type(headers)) return trados::error_answer(415, "Expected application/json");
  auto payload = read_payload(body);
  if (auto* error = std::get_if<std::string>(&payload)) {
    // The description may quote bytes of the posted body, so invalid UTF-8 is replaced before it
    // goes into the answer.
    return trados::error_answer(400, "Invalid request JSON: " + util::replace_invalid_utf8(*error));
  }
  auto& [request_id, file_path] = std::get<std::pair<std::string, std::string>>(payload);
  if (!is_valid_request_id(request_id)) return trados::error_answer(400, "Invalid requestId");
  // The file is looked at only after the checks that need nothing but the request itself.
  auto validated = validate_translation_file(file_path);
  if (auto* failure = std::get_if<IntakeFailure>(&validated)) return trados::error_answer(400, failure->message);

  PendingCheckRequest request{request_id, util::replace_invalid_utf8(std::get<ValidatedFile>(validated).canonical_path)};
  // Passes a copy, since the announcement and the answer still need the request.
  auto queued = intake.state.enqueue(request);
  if (auto* error = std::get_if<std::string>(&queued)) return trados::error_answer(503, *error);
  // A repeated id is not announced again, but it still brings the window forward and gets the same
  // 202 answer, so the add-in can resend after a lost reply.
  if (std::get<bool>(queued)) intake.announce(request);
  intake.bring_main_forward();

  Json accepted = identity();
  accepted["ok"] = true;
  accepted["queued"] = true;
  accepted["requestId"] = request.request_id;
  return {202, accepted.dump()};
}

void bring_main_forward_after_handoff(lib::AppHandle& app) {
  // The task runs later on the main thread and holds `app` by reference, so the handle must
  // outlive it.
  auto posted = app.post_to_main([&app] {
    constexpr const char* kMain = "main";
    // Nothing is lost by stopping here: the request stays in the queue until a page takes it.
    if (!app.window_exists(kMain)) return;  // the splash window is still up
    if (auto error = app.unminimize_window(kMain)) log()->warn("Could not restore Sorvantide after a QA handoff: {}", *error);
    if (auto error = app.show_window(kMain)) log()->warn("Could not show Sorvantide after a QA handoff: {}", *error);
    if (auto error = app.focus_window(kMain)) log()->warn("Could not focus Sorvantide after a QA handoff: {}", *error);
  });
  if (posted) log()->warn("Could not show Sorvantide after a QA handoff: {}", *posted);
}

// The command keeps a reference to `state`, which must live as long as the table can run it. Each
// call hands out the waiting requests once, so the caller has to process what it gets; an empty
// queue gives an empty array.
void register_check_request_commands(lib::CommandTable& table, SorvantideQaState& state) {
  table.add({"take_pending_check_requests", lib::CommandKind::Sync, {lib::kMainLabel}, [&state](const lib::CommandArgs&, lib::AppHandle&) {
               OrderedJson list = OrderedJson::array();
               for (const auto& request : state.take_pending()) list.push_back(request.to_json());
               return lib::CommandResult(std::move(list));
             }});
}

}  // namespace sorvantide::document_commands
