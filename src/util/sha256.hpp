#pragma once
// SHA-256 digests (OpenSSL), as lower-case hexadecimal text.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <optional>

namespace sorvantide::util {

std::string sha256_hex(std::string_view data);

// A digest fed piece by piece, for data that is never held whole (files, downloads).
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void update(std::string_view data);
  // The digest of everything fed so far; the stream is spent afterwards.
  std::string hex_digest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// The digest of a file read in pieces of 64 KiB, into `digest`; the system's error
// text when the file cannot be opened or read (nullopt on success).
std::optional<std::string> file_sha256_hex(const std::filesystem::path& path, std::string& digest);

}  // namespace sorvantide::util
