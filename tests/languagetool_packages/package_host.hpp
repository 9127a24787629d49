#pragma once
// A stand-in package download service for tests: HTTPS on 127.0.0.1 (a port the kernel
// picks) with a certificate of a test CA made once per test process with openssl, for
// the host name "packages.test". The client reaches it through the connect-to seam of
// the package service, so the production host rules (https, exact host) still apply.
// Files are served with ranges and entity tags; a test can script the next answers of
// a path to cut a body short, fail, redirect or change the file.
#include <gtest/gtest.h>
#include <httplib.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "languagetool_packages/package_service.hpp"
#include "util/process.hpp"

namespace sorvantide::testing {

inline constexpr const char* kTestPackageHost = "packages.test";

struct TestCertificates {
  std::filesystem::path ca;
  std::filesystem::path cert;
  std::filesystem::path key;
};

// Made once per process in the temp folder; the folder is removed at exit.
inline const TestCertificates& test_certificates() {
  static const TestCertificates certificates = [] {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("sorvantide-test-ca-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "server.ext")
        << "subjectAltName=DNS:packages.test,DNS:other.test\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    auto run = [](std::vector<std::string> args) {
      auto result = util::run_and_capture("openssl", args, std::chrono::seconds(30));
      auto* done = std::get_if<util::CapturedRun>(&result);
      if (done == nullptr || done->exit_status != 0) {
        ADD_FAILURE() << "openssl failed: " << (done ? done->err : std::get<std::string>(result));
      }
    };
    const std::string dir = folder.string();
    run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         dir + "/ca.key", "-out", dir + "/ca.pem", "-days", "2", "-subj", "/CN=Sorvantide Test CA", "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", dir + "/server.key",
         "-out", dir + "/server.csr", "-subj", "/CN=packages.test"});
    run({"x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
         "-CAcreateserial", "-out", dir + "/server.pem", "-days", "2", "-extfile", dir + "/server.ext"});
    static const fs::path cleanup = folder;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(cleanup, ignored);
    });
    return TestCertificates{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  }();
  return certificates;
}

struct RecordedRequest {
  std::string path;
  std::string query_refresh;
  std::string range;
  std::string if_range;
  std::string cache_control;
};

class PackageHost {
 public:
  using Script = std::function<void(const httplib::Request&, httplib::Response&)>;

  PackageHost() : server_(test_certificates().cert.c_str(), test_certificates().key.c_str()) {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the listen loop runs would be lost and the join would wait for ever.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PackageHost() {
    server_.stop();
    thread_.join();
  }

  // The service as production builds it, plus the test CA and the loopback route.
  languagetool_packages::PackageService service() const {
    languagetool_packages::PackageService service;
    service.host = kTestPackageHost;
    service.test_ca_file = test_certificates().ca.string();
    service.test_connect_to = {std::string(kTestPackageHost) + ":443:127.0.0.1:" + std::to_string(port_),
                               "other.test:443:127.0.0.1:" + std::to_string(port_)};
    return service;
  }

  void put(const std::string& path, std::string body, std::string etag = "\"v1\"") {
    std::lock_guard lock(mutex_);
    files_[path] = {std::move(body), std::move(etag)};
  }
  // The next answer for `path` comes from `script` instead of the file.
  void script_next(const std::string& path, Script script) {
    std::lock_guard lock(mutex_);
    scripts_[path].push_back(std::move(script));
  }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t count(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& r : requests_) n += r.path == path ? 1 : 0;
    return n;
  }
  std::string file(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return files_.at(path).body;
  }

  // Serves the file as a well-behaved object store would: whole, or from the Range's start.
  void serve(const httplib::Request& req, httplib::Response& res) {
    std::string body;
    std::string etag;
    {
      std::lock_guard lock(mutex_);
      auto found = files_.find(req.path);
      if (found == files_.end()) {
        res.status = 404;
        return;
      }
      body = found->second.body;
      etag = found->second.etag;
    }
    if (!etag.empty()) res.set_header("ETag", etag);
    const std::string range = req.get_header_value("Range");
    const std::string if_range = req.get_header_value("If-Range");
    if (range.rfind("bytes=", 0) == 0 && (if_range.empty() || if_range == etag)) {
      const std::size_t start = std::stoull(range.substr(6));
      res.status = 206;
      res.set_header("Content-Range",
                     "bytes " + std::to_string(start) + "-" + std::to_string(body.size() - 1) + "/" +
                         std::to_string(body.size()));
      res.set_content(body.substr(start), "application/octet-stream");
      return;
    }
    res.status = 200;
    res.set_content(body, "application/octet-stream");
  }

 private:
  struct File {
    std::string body;
    std::string etag;
  };

  void handle(const httplib::Request& req, httplib::Response& res) {
    // The library would answer ranges itself; this service decides them.
    const_cast<httplib::Request&>(req).ranges.clear();
    Script script;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back({req.path, req.get_param_value("refresh"), req.get_header_value("Range"),
                           req.get_header_value("If-Range"), req.get_header_value("Cache-Control")});
      auto queued = scripts_.find(req.path);
      if (queued != scripts_.end() && !queued->second.empty()) {
        script = std::move(queued->second.front());
        queued->second.pop_front();
      }
    }
    if (script) {
      script(req, res);
    } else {
      serve(req, res);
    }
  }

  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, File> files_;
  std::map<std::string, std::deque<Script>> scripts_;
  std::vector<RecordedRequest> requests_;
};

// An answer whose body stops after `cut` of its bytes, the connection then closed.
inline void cut_body(httplib::Response& res, std::string body, std::size_t cut, int status = 200,
                     const std::string& etag = "\"v1\"") {
  res.status = status;
  if (!etag.empty()) res.set_header("ETag", etag);
  const std::size_t length = body.size();
  res.set_content_provider(length, "application/octet-stream",
                           [body = std::move(body), cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             if (offset >= cut) return false;
                             sink.write(body.data() + offset, cut - offset);
                             return true;
                           });
}

}  // namespace sorvantide::testing
