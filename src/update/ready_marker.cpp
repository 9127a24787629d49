/*
 * Tells the waiting replacer that this build has started, by writing the token from the
 * environment into a marker file. A missing or malformed token or a missing folder ends the
 * attempt silently, so an ordinary start does nothing.
 */
#include "update/ready_marker.hpp"

#include <atomic>
#include <cstdlib>

#include "util/atomic_file.hpp"
#include "util/utf8.hpp"

namespace sorvantide::update {
namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool is_uuid_text(const std::string& text) {
  if (text.size() == 32) {
    for (char c : text) {
      if (!is_hex(c)) return false;
    }
    return true;
  }
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Hyphens belong at 8, 13, 18 and 23, giving groups of 8, 4, 4, 4 and 12 digits.
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? text[i] != '-' : !is_hex(text[i])) return false;
  }
  return true;
}

void mark_update_ready(const UpdateService& service) {
  const char* value = std::getenv(kUpdateTokenVariable);
  if (value == nullptr) return;
  const std::string token(value);
  // The token becomes part of a file name, so only hexadecimal digits and hyphens may pass; a
  // slash could lead to another folder.
  if (util::replace_invalid_utf8(token) != token || !is_uuid_text(token)) return;
  const auto version_path = service.update_version_path();
  if (!version_path) return;
  const auto folder = version_path->parent_path();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return;  // the folder is not created here
  (void)util::write_file_atomically(folder / ("update-ready-" + token), token);
}

}  // namespace sorvantide::update
