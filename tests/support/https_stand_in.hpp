#pragma once
// An HTTPS server on loopback for clients that must check certificates: a certificate
// authority made at test time with the openssl tool, a server certificate it signs for
// the names the test asks for (and 127.0.0.1), and a cpp-httplib TLS server on a port the
// kernel picks. The client under test trusts the authority through its CA-file option;
// certificate checks stay on. Link the test with pkg-config's cpp-httplib (built with TLS).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/process.hpp"

namespace sorvantide::testing {

// A loopback port that nothing listens on (the kernel picks it; the socket is closed again
// before any listen), so a connection to it is refused at once.
inline int unused_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// A CA and one server certificate for `names`, written into `folder`.
class TestCertificateAuthority {
 public:
  TestCertificateAuthority(std::filesystem::path folder, const std::vector<std::string>& names)
      : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    std::string alt_names = "subjectAltName=IP:127.0.0.1";
    for (const auto& name : names) alt_names += ",DNS:" + name;
    std::ofstream(folder_ / "server.ext") << alt_names << "\nbasicConstraints=CA:FALSE\n"
                                          << "extendedKeyUsage=serverAuth\n";
    const std::string dir = folder_.string() + "/";
    ok_ = run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
               dir + "ca.key", "-out", dir + "ca.pem", "-days", "2", "-subj", "/CN=Sorvantide Test CA", "-addext",
               "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
          run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
               dir + "server.key", "-out", dir + "server.csr", "-subj", "/CN=stand-in"}) &&
          run({"x509", "-req", "-in", dir + "server.csr", "-CA", dir + "ca.pem", "-CAkey", dir + "ca.key",
               "-CAcreateserial", "-out", dir + "server.pem", "-days", "2", "-extfile", dir + "server.ext"});
  }
  ~TestCertificateAuthority() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  bool ok() const { return ok_; }
  std::string ca_file() const { return (folder_ / "ca.pem").string(); }
  std::string cert_file() const { return (folder_ / "server.pem").string(); }
  std::string key_file() const { return (folder_ / "server.key").string(); }

 private:
  bool run(const std::vector<std::string>& args) {
    auto result = util::run_and_capture("openssl", args, std::chrono::seconds(30));
    if (auto* error = std::get_if<std::string>(&result)) {
      ADD_FAILURE() << "openssl: " << *error;
      return false;
    }
    const auto& run = std::get<util::CapturedRun>(result);
    if (run.exit_status != 0) ADD_FAILURE() << "openssl " << args[0] << ": " << run.err;
    return run.exit_status == 0;
  }
  std::filesystem::path folder_;
  bool ok_ = false;
};

// What the stand-in received.
struct ReceivedRequest {
  std::string method;
  std::string path;  // with the query
  httplib::Headers headers;
  std::string body;

  std::string header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? "" : found->second;
  }
};

// A TLS server that hands every request to one handler and records it.
class HttpsStandIn {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  HttpsStandIn(const TestCertificateAuthority& ca, Handler handler)
      : server_(ca.cert_file().c_str(), ca.key_file().c_str()), handler_(std::move(handler)) {
    const auto serve = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        std::string path = req.path;
        if (!req.params.empty()) path = req.target;
        received_.push_back({req.method, path, req.headers, req.body});
      }
      handler_(req, res);
    };
    server_.Get(".*", serve);
    server_.Post(".*", serve);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() that came before the listening loop began would be lost, and the join hang.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HttpsStandIn() {
    server_.stop();
    thread_.join();
  }
  HttpsStandIn(const HttpsStandIn&) = delete;
  HttpsStandIn& operator=(const HttpsStandIn&) = delete;

  int port() const { return port_; }
  std::vector<ReceivedRequest> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  httplib::SSLServer server_;
  Handler handler_;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> received_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace sorvantide::testing
