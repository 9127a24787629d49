#pragma once
// Check requests from the Trados add-in: the in-memory queue the pages drain, and the
// two jump-server routes through which the add-in identifies the application and
// hands it a file.
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "lib/command.hpp"
#include "trados/jump_answer.hpp"
#include "util/json.hpp"

namespace sorvantide::document_commands {

inline constexpr std::size_t kMaxPendingCheckRequests = 32;
inline constexpr std::size_t kRememberedRequestIds = 2048;
inline constexpr std::size_t kMaxRequestIdLength = 80;
inline constexpr const char* kAddinHeader = "x-sorvantide-tavrel";
// The one character the add-in sends in its identification header; both sides are
// built with the same value.
inline constexpr const char* kAddinHeaderMark = SORVANTIDE_ADDIN_HEADER_MARK;
inline constexpr const char* kCheckRequestEvent = "sorvantide-check-request";

struct PendingCheckRequest {
  std::string request_id;
  std::string file_path;  // canonical path of the posted file

  OrderedJson to_json() const;  // {requestId, filePath}
};

// The managed state shared by the jump server's connection threads and the pages'
// take command: pending requests and the ids recently accepted, under one lock.
class SorvantideQaState {
 public:
  // true when newly queued, false when the id is still remembered (nothing changes),
  // or the error text when the queue is full.
  std::variant<bool, std::string> enqueue(PendingCheckRequest request);
  // Every pending request, oldest first; the queue is empty afterwards.
  std::vector<PendingCheckRequest> take_pending();

 private:
  std::mutex lock_;
  std::deque<PendingCheckRequest> pending_;
  std::unordered_set<std::string> recent_ids_;
  std::deque<std::string> recent_order_;
};

// What the check route needs of the application.
struct CheckIntake {
  SorvantideQaState& state;
  // Broadcasts the event to the pages.
  std::function<void(const PendingCheckRequest&)> announce;
  // Brings `main` to the front (un-minimise, show, focus), when it exists.
  std::function<void()> bring_main_forward;
};

trados::JumpAnswer handle_identity_request(const trados::JumpHeaders& headers);
trados::JumpAnswer handle_check_request(const CheckIntake& intake, const trados::JumpHeaders& headers,
                                        const std::string& body);

// Posted to the main thread: un-minimise, show and focus `main` when it exists, each
// step tried even when an earlier one failed.
void bring_main_forward_after_handoff(lib::AppHandle& app);

// Whether `id` is 1 to 80 characters of A-Z, a-z, 0-9, '_' and '-'.
bool is_valid_request_id(std::string_view id);

// take_pending_check_requests.
void register_check_request_commands(lib::CommandTable& table, SorvantideQaState& state);

}  // namespace sorvantide::document_commands
