/*
 * Starts a real trados::JumpServer for a test and exposes what reached its routes. The constructor
 * installs the routes, binds, and starts the serving thread; the test then sends bytes through
 * exchange(), or over its own connection to port(), and reads back copies of the recorded calls.
 * The routes do not run on the test's thread, so the records and the preset jump outcome share one
 * mutex. The destructor stops the server and then joins the thread.
 */
#pragma once
// A jump server on a free loopback port, serving on a thread of its own, with the
// real identity route, a check route that records what it was given, and a jump route
// that records its calls and answers what the test set.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "document_commands/check_requests.hpp"
#include "support/raw_http.hpp"
#include "trados/jump_server.hpp"

namespace sorvantide::testing {

struct RecordedJump {
  std::string segment_id;
  std::optional<std::string> file_name;
};

class JumpServerHarness {
 public:
  explicit JumpServerHarness(trados::JumpServerOptions options = fast_options()) {
    // Replaces whatever port the caller set: port 0 makes the system pick a free one, which port()
    // then reports.
    options.port = 0;
    trados::JumpRoutes routes;
    routes.identity = [](const trados::JumpHeaders& headers) { return document_commands::handle_identity_request(headers); };
    routes.check = [this](const trados::JumpHeaders&, const std::string& body) {
      std::lock_guard guard(lock_);
      check_bodies_.push_back(body);
      return trados::JumpAnswer{202, R"({"ok":true})"};
    };
    routes.jump = [this](const std::string& id, const std::optional<std::string>& file) {
      std::lock_guard guard(lock_);
      jumps_.push_back({id, file});
      return jump_outcome_;
    };
    auto bound = trados::JumpServer::bind(std::move(routes), options);
    if (auto* error = std::get_if<std::string>(&bound)) {
      // ADD_FAILURE does not end the test. server_ stays null, so port() returns 0 and the
      // destructor has nothing to stop or join.
      ADD_FAILURE() << "bind failed: " << *error;
      return;
    }
    server_ = std::move(std::get<std::unique_ptr<trados::JumpServer>>(bound));
    serving_ = std::thread([this] { server_->serve(); });
  }

  ~JumpServerHarness() {
    // stop() has to come before join(), which waits for serve() to return.
    if (server_) server_->stop();
    if (serving_.joinable()) serving_.join();
  }

  static trados::JumpServerOptions fast_options() {
    trados::JumpServerOptions options;
    options.limits.receive_timeout = std::chrono::milliseconds(2000);
    options.limits.head_deadline = std::chrono::milliseconds(5000);
    options.limits.body_deadline = std::chrono::milliseconds(5000);
    return options;
  }

  std::uint16_t port() const { return server_ ? server_->port() : 0; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
  std::string exchange(std::string_view request) const { return raw_exchange(port(), request); }

  void set_jump_outcome(trados::GotoOutcome outcome) {
    std::lock_guard guard(lock_);
    jump_outcome_ = std::move(outcome);
  }
  std::vector<RecordedJump> jumps() {
    std::lock_guard guard(lock_);
    return jumps_;
  }
  std::vector<std::string> check_bodies() {
    std::lock_guard guard(lock_);
    return check_bodies_;
  }

 private:
  std::unique_ptr<trados::JumpServer> server_;
  std::thread serving_;
  std::mutex lock_;
  // The two flags come back in the answer as activated and filterCleared, in that order.
  trados::GotoOutcome jump_outcome_ = trados::GotoSegmentResult{true, false};
  std::vector<RecordedJump> jumps_;
  std::vector<std::string> check_bodies_;
};

}  // namespace sorvantide::testing
