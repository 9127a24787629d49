#pragma once
// Cancel flags of long commands in flight, keyed by the request id the page chose. A
// cancel may overtake its request (the two travel separately); it is then remembered,
// so the request starts already cancelled. Remembered cancels are bounded.
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace sorvantide::util {

class CancelRegistry {
 public:
  explicit CancelRegistry(std::size_t max_remembered = 256) : max_remembered_(max_remembered) {}

  // The flag of a starting request (already set when its cancel came first).
  std::shared_ptr<std::atomic<bool>> begin(const std::string& request_id);
  // Forgets a finished request.
  void end(const std::string& request_id);
  // Sets the request's flag; returns true when the request was in flight.
  bool cancel(const std::string& request_id);

  // For requests that run one at a time: the flag of a starting request, or nullptr
  // (nothing registered) while any other request runs.
  std::shared_ptr<std::atomic<bool>> begin_if_idle(const std::string& request_id);
  // Sets the flag of a request in flight only; a cancel for anything else is not
  // remembered. Returns true when the request was in flight.
  bool cancel_running(const std::string& request_id);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::size_t max_remembered_;
  std::map<std::string, std::shared_ptr<std::atomic<bool>>> flags_;
  std::set<std::string> running_;
};

// Registers a request for the lifetime of the scope.
class CancelScope {
 public:
  CancelScope(CancelRegistry& registry, std::string request_id)
      : registry_(registry), id_(std::move(request_id)), flag_(registry_.begin(id_)) {}
  ~CancelScope() { registry_.end(id_); }
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

  const std::atomic<bool>* flag() const { return flag_.get(); }
  bool cancelled() const { return flag_->load(); }

 private:
  CancelRegistry& registry_;
  std::string id_;
  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace sorvantide::util
