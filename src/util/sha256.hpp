#pragma once
// SHA-256 digests (OpenSSL), as lower-case hexadecimal text.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace sorvantide::util {

std::string sha256_hex(std::string_view data);

// A digest fed piece by piece (a file hashed while it is copied).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view data);
  // The digest of everything fed so far; the object is spent afterwards.
  std::string finish_hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of a whole file, read in 65,536-byte blocks; the system's error text when
// the file cannot be opened or read.
std::variant<std::string, std::string> sha256_file_hex(const std::filesystem::path& file);

}  // namespace sorvantide::util
