#pragma once
// A stand-in for the Trados add-in's command channel: a Unix-domain socket that
// reads one request line and answers as the test says (or misbehaves as told).
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvantide::testing {

class StandinAddin {
 public:
  enum class Mode {
    Answer,      // reads the request line, writes `answer` and a line feed
    Silent,      // reads the request, never answers
    Busy,        // every instance is taken: connections are refused as busy
    HangUp,      // reads the request, closes without a word
  };

  StandinAddin(std::filesystem::path path, Mode mode, std::string answer = {})
      : path_(std::move(path)), mode_(mode), answer_(std::move(answer)) {
    std::filesystem::remove(path_);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (mode_ == Mode::Busy) {
      // A backlog of none and one connection waiting in it: the next one is refused.
      ::listen(listener_, 0);
      occupant_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ::connect(occupant_, reinterpret_cast<sockaddr*>(&address), sizeof address);
      return;
    }
    ::listen(listener_, 8);
    thread_ = std::thread([this] { serve(); });
  }

  ~StandinAddin() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (occupant_ >= 0) ::close(occupant_);
    ::close(listener_);
    std::filesystem::remove(path_);
  }

  std::vector<std::string> requests() {
    std::lock_guard guard(lock_);
    return requests_;
  }

 private:
  void serve() {
    while (!stopping_) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      std::string request;
      char chunk[4096];
      while (request.find('\n') == std::string::npos) {
        const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        request.append(chunk, static_cast<std::size_t>(got));
      }
      {
        std::lock_guard guard(lock_);
        requests_.push_back(request);
      }
      if (mode_ == Mode::Answer) {
        const std::string line = answer_ + "\n";
        ::send(connection, line.data(), line.size(), MSG_NOSIGNAL);
      } else if (mode_ == Mode::Silent) {
        pollfd entry{connection, POLLIN, 0};
        while (!stopping_ && ::poll(&entry, 1, 50) == 0) {
        }
      }
      ::close(connection);
    }
  }

  std::filesystem::path path_;
  Mode mode_;
  std::string answer_;
  int listener_ = -1;
  int occupant_ = -1;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  std::vector<std::string> requests_;
};

}  // namespace sorvantide::testing
