/*
 * Computes SHA-256 through OpenSSL's EVP interface, either in one call or piece by piece.
 * Sha256Stream starts its context in the constructor, takes any number of update calls and ends
 * with one hex_digest. file_sha256_hex drives such a stream from a read loop, and to_hex turns the
 * raw bytes of both ways into text. OpenSSL failures are thrown, while file errors come back as
 * text.
 */
#include "util/sha256.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace sorvantide::util {
namespace {

std::string to_hex(const unsigned char* digest, unsigned int length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte goes first, so 0xAF becomes "af".
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

}  // namespace

std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 digest failed");
  }
  // OpenSSL has set length to 32 here, which gives 64 characters.
  return to_hex(digest, length);
}

// Freeing a null context does nothing, so the destructor also fits a failed allocation.
struct Sha256Stream::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256Stream::Sha256Stream() : context_(std::make_unique<Context>()) {
  // context_ is already complete at this point, so throwing releases it.
  if (context_->ctx == nullptr || EVP_DigestInit_ex(context_->ctx, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 digest failed");
  }
}

// Defined here because destroying the unique_ptr needs the full Context type.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(std::string_view data) {
  if (EVP_DigestUpdate(context_->ctx, data.data(), data.size()) != 1) throw std::runtime_error("SHA-256 digest failed");
}

std::string Sha256Stream::hex_digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Finalising ends the computation; OpenSSL accepts no more data on this context until it is
  // initialised again.
  if (EVP_DigestFinal_ex(context_->ctx, digest, &length) != 1) throw std::runtime_error("SHA-256 digest failed");
  return to_hex(digest, length);
}

std::optional<std::string> file_sha256_hex(const std::filesystem::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno));
  Sha256Stream digest;
  std::vector<char> buffer(65536);
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved first, since close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return std::string(std::strerror(error));
    }
    // End of file. An empty file arrives here at once and yields the digest of no data.
    if (got == 0) break;
    digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  ::close(fd);
  // Assigned only on success, so a returned error leaves the caller's string as it was.
  out = digest.hex_digest();
  return std::nullopt;
}

}  // namespace sorvantide::util
