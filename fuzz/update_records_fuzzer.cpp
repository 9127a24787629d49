// The update records on any text: a release, a resolved answer and the version cache
// are each read or refused with a reason, and a record that is read writes back and
// reads again as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "update/records.hpp"
#include "util/json.hpp"

namespace {

using namespace sorvantide::update;

[[noreturn]] void fault(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

bool same(const Release& a, const Release& b) {
  return a.version == b.version && a.url == b.url && a.file_name == b.file_name && a.size == b.size &&
         a.sha256 == b.sha256 && a.notes == b.notes && a.mandatory == b.mandatory;
}

template <typename T>
void refused_with_a_reason(const ReadResult<T>& read, std::string_view text) {
  if (const auto* reason = std::get_if<std::string>(&read); reason != nullptr && reason->empty()) {
    fault("refused without a reason", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto release = read_release(text);
  refused_with_a_reason(release, text);
  if (const auto* read = std::get_if<Release>(&release)) {
    const std::string written = write_release(*read);
    const auto again = read_release(written);
    const auto* reread = std::get_if<Release>(&again);
    if (reread == nullptr || !same(*read, *reread)) fault("a release as written reads as another", written);
    // The check's answer to the pages carries the release; it must be JSON.
    UpdateStatus status;
    status.latest = *read;
    status.warning = read->notes;
    (void)sorvantide::Json::parse(write_update_status(status));
  }

  const auto resolved = read_resolved(text);
  refused_with_a_reason(resolved, text);

  const auto cache = read_version_cache(text);
  refused_with_a_reason(cache, text);
  if (const auto* read = std::get_if<VersionCache>(&cache)) {
    const std::string written = write_version_cache(*read);
    const auto again = read_version_cache(written);
    const auto* reread = std::get_if<VersionCache>(&again);
    if (reread == nullptr || reread->sha256 != read->sha256 || reread->version != read->version) {
      fault("a version cache as written reads as another", written);
    }
  }
  return 0;
}
