/*
 * Lets update tests talk to a real TLS server without leaving the machine. The first request for
 * certificates creates them on disk; the server loads its own pair from there, and the client
 * settings point at the CA file and at the server's origin. A test puts answers in place by path,
 * and the server's thread looks them up while the test thread may still be adding more, so one
 * mutex guards both the routes and the request log. The settings keep the origin as text, so the
 * service has to live as long as a test uses them.
 */
#pragma once
// What the update suites share: a certificate authority made at test time, a loopback
// HTTPS stand-in of the update service that speaks its protocol, environment
// variables set for one test, and small file helpers.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/test_folder.hpp"
#include "update_files.hpp"
#include "update/update_service.hpp"
#include "util/json.hpp"
#include "util/process.hpp"
#include "util/sha256.hpp"

namespace sorvantide::testing {

// A CA and a server certificate for 127.0.0.1 signed by it, made with the openssl
// tool once per test program.
struct TestCertificates {
  std::filesystem::path folder;
  std::filesystem::path ca;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;

  // The static local is built on the first call, and callers from other threads wait for it. If
  // making it throws, nothing is kept and the next call tries again.
  static const TestCertificates& get() {
    static const TestCertificates made = make();
    return made;
  }

 private:
  // A run that gives no result and a run with a non-zero exit status both become exceptions, so
  // make() never goes on to a step whose input files are missing.
  static void run(const std::vector<std::string>& args) {
    auto ran = util::run_and_capture("openssl", args, std::chrono::seconds(30));
    if (auto* error = std::get_if<std::string>(&ran)) throw std::runtime_error("openssl: " + *error);
    const auto& run = std::get<util::CapturedRun>(ran);
    if (run.exit_status != 0) throw std::runtime_error("openssl failed: " + run.err);
  }
  static TestCertificates make() {
    TestCertificates certs;
    // The process id keeps test programs that run at the same time out of each other's folder.
    certs.folder = std::filesystem::temp_directory_path() / ("sorvantide-update-ca-" + std::to_string(::getpid()));
    std::filesystem::create_directories(certs.folder);
    certs.ca = certs.folder / "ca.pem";
    certs.server_cert = certs.folder / "server.pem";
    certs.server_key = certs.folder / "server.key";
    const auto ca_key = certs.folder / "ca.key";
    const auto request = certs.folder / "server.csr";
    const auto extensions = certs.folder / "server.ext";
    // The client connects to an IP address, and certificate checks match that against an IP entry
    // in subjectAltName, so the common name alone would not do.
    write_file(extensions, "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    // -x509 makes this certificate self-signed, which lets it act as the root; -nodes leaves the
    // key unencrypted, so openssl does not stop to ask for a passphrase.
    run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         ca_key.string(), "-out", certs.ca.string(), "-days", "2", "-subj", "/CN=Sorvantide Test CA"});
    run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         certs.server_key.string(), "-out", request.string(), "-subj", "/CN=127.0.0.1"});
    // Signs the request with the CA key. The extensions come from the file because the request
    // itself carries none.
    run({"x509", "-req", "-in", request.string(), "-CA", certs.ca.string(), "-CAkey", ca_key.string(),
         "-CAcreateserial", "-out", certs.server_cert.string(), "-days", "2", "-extfile", extensions.string()});
    std::atexit([] { std::error_code ignored; std::filesystem::remove_all(get().folder, ignored); });
    return certs;
  }
};

// The update service over HTTPS on 127.0.0.1 (a free port). Each route answers what
// the test put in place; requests are counted and their paths kept.
class StandInUpdateService {
 public:
  // Tests fill this by position, as in {404, "{}"}, so the order of the fields matters.
  struct Reply {
    int status = 200;
    std::string body;
    bool chunked = false;  // no Content-Length
    std::string location;  // a redirect target
  };
  using Route = std::function<Reply(const httplib::Request&)>;

  StandInUpdateService()
      : server_(TestCertificates::get().server_cert.c_str(), TestCertificates::get().server_key.c_str()) {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      Route route;
      {
        // The lock covers the log and the lookup only. The route is copied out and run after the
        // lock is released, so a route may itself call on() or seen(), and a slow one does not
        // hold up other requests.
        std::lock_guard lock(mutex_);
        requests.push_back(request.path + (request.params.empty() ? "" : "?" + query(request)));
        auto found = routes_.find(request.path);
        if (found != routes_.end()) route = found->second;
      }
      // An unknown path still gets a JSON body, so a client that parses it sees an empty object.
      Reply reply = route ? route(request) : Reply{404, "{}"};
      response.status = reply.status;
      if (!reply.location.empty()) response.set_header("Location", reply.location);
      if (reply.chunked) {
        // The provider runs after this handler has returned and `reply` is gone, so the body is
        // kept alive by the shared pointer the lambda holds.
        auto body = std::make_shared<std::string>(reply.body);
        response.set_chunked_content_provider("application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
          if (offset < body->size()) {
            // Each call sends at most 4096 bytes: a body of 10000 goes out as 4096, 4096 and 1808,
            // and the next call, at offset 10000, ends the stream.
            const std::size_t piece = std::min<std::size_t>(4096, body->size() - offset);
            sink.write(body->data() + offset, piece);
          } else {
            sink.done();
          }
          return true;
        });
      } else {
        response.set_content(reply.body, "application/json");
      }
    });
    // Binding comes before the thread starts, so origin() has the real port once the constructor
    // returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~StandInUpdateService() {
    server_.stop();
    thread_.join();
  }

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

  // A second call for the same path replaces the first, also while the server is running.
  void on(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
  }
  void answer(const std::string& path, Reply reply) {
    on(path, [reply](const httplib::Request&) { return reply; });
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return requests;
  }

  // A release record under this service's origin.
  OrderedJson release(const std::string& version, const std::string& sha256, std::uint64_t size,
                      bool mandatory = false) const {
    // Size and digest are taken as given, so a test can announce values that differ from what the
    // download route serves.
    OrderedJson json = OrderedJson::object();
    json["version"] = version;
    json["url"] = origin() + "/download/sorvantide/" + version + "/Sorvantide.exe";
    json["file_name"] = "Sorvantide.exe";
    json["size"] = size;
    json["sha256"] = sha256;
    json["notes"] = "Fixes";
    json["mandatory"] = mandatory;
    return json;
  }
  // Routes are chosen by path alone, so this answer is given whatever digest the request asks
  // about.
  void resolve_to(const std::string& digest, const std::string& version) {
    answer("/api/update/resolve", {200, OrderedJson{{"recognized", true}, {"version", version}, {"sha256", digest}}.dump()});
  }
  // The record is turned into text here; later changes to `release` do not reach the client.
  void publish(const OrderedJson& release) { answer("/api/update/latest", {200, release.dump()}); }

 private:
  // Rebuilt from the parsed parameters without escaping them again, so the logged text can differ
  // from the one sent.
  static std::string query(const httplib::Request& request) {
    std::string out;
    for (const auto& [key, value] : request.params) out += (out.empty() ? "" : "&") + key + "=" + value;
    return out;
  }

  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests;
};

// Settings for a test: the stand-in service with the test CA, `executable` as the
// running build, `data_root` as the local application-data folder.
inline update::UpdateSettings test_settings(const StandInUpdateService& service,
                                            std::optional<std::filesystem::path> executable,
                                            std::optional<std::filesystem::path> data_root) {
  update::UpdateSettings settings;
  settings.service_address = service.origin();
  settings.ca_file = TestCertificates::get().ca.string();
  // Both lambdas hold copies, so they stay valid after this function's parameters are gone;
  // nullopt is passed on as it is.
  settings.executable = [executable] { return executable; };
  settings.data_root = [data_root] { return data_root; };
  settings.check_timeout = std::chrono::seconds(5);
  settings.download_timeout = std::chrono::seconds(10);
  return settings;
}

}  // namespace sorvantide::testing
