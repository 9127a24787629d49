#include "termbase/converter_settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <variant>

#include "termbase/records.hpp"
#include "util/atomic_file.hpp"
#include "util/stored_file.hpp"

namespace sorvantide::termbase {
namespace {

// Backups, restores and recoveries never overlap: a recovery at start may meet an import.
std::mutex& settings_mutex() {
  static std::mutex mutex;
  return mutex;
}

constexpr std::string_view kAbsentMark = "absent\n";
constexpr std::string_view kPresentMark = "present\n";

enum class ReadState { Absent, Read };
struct SettingsRead {
  ReadState state = ReadState::Absent;
  std::string bytes;
};

// The file whole, Absent when it does not exist, an error text otherwise. Reads at most
// `limit` + 1 bytes, so that a file beyond the limit is told apart without reading it all.
std::variant<SettingsRead, std::string> read_settings(const std::filesystem::path& file, std::uintmax_t limit) {
  auto read = util::read_stored_file(file, limit);
  if (auto* error = std::get_if<util::StoredFileError>(&read)) {
    if (error->problem == util::StoredFileProblem::missing) return SettingsRead{};
    // Past the limit: as many bytes as tell the caller so, without reading the rest.
    if (error->problem == util::StoredFileProblem::too_large) {
      return SettingsRead{ReadState::Read, std::string(static_cast<std::size_t>(limit) + 1, '\0')};
    }
    return error->reason;
  }
  return SettingsRead{ReadState::Read, std::move(std::get<std::string>(read))};
}

std::filesystem::perms mode_of(const std::filesystem::path& file) {
  std::error_code error;
  const auto status = std::filesystem::status(file, error);
  return error ? util::kSharedFileMode : status.permissions() & std::filesystem::perms::all;
}

std::optional<std::string> write_settings(const std::filesystem::path& file, const std::string& bytes) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  return util::write_file_atomically(file, bytes, mode_of(file));
}

std::optional<std::string> keep_on_disk(const std::filesystem::path& local_app_data, const SettingsBackup& backup) {
  std::string kept(backup.bytes ? kPresentMark : kAbsentMark);
  if (backup.bytes) kept += *backup.bytes;
  const auto file = pending_settings_backup_file(local_app_data);
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return error.message();
  return util::write_file_atomically(file, kept,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The kept backup: nullopt when there is none (or it is unreadable, which is reported).
std::variant<std::optional<SettingsBackup>, std::string> kept_backup(const std::filesystem::path& local_app_data) {
  auto read =
      read_settings(pending_settings_backup_file(local_app_data), kMaxConverterSettingsBytes + kPresentMark.size());
  if (auto* error = std::get_if<std::string>(&read)) return *error;
  auto& found = std::get<SettingsRead>(read);
  if (found.state == ReadState::Absent) return std::optional<SettingsBackup>();
  std::string_view text = found.bytes;
  if (text.size() > kMaxConverterSettingsBytes + kPresentMark.size()) {
    return std::string("the kept backup of the Glossary Converter settings is damaged");
  }
  if (text.starts_with(kAbsentMark)) return std::optional<SettingsBackup>(SettingsBackup{});
  if (text.starts_with(kPresentMark)) {
    return std::optional<SettingsBackup>(SettingsBackup{std::string(text.substr(kPresentMark.size()))});
  }
  return std::string("the kept backup of the Glossary Converter settings is damaged");
}

void forget_kept_backup(const std::filesystem::path& local_app_data) {
  std::error_code ignored;
  std::filesystem::remove(pending_settings_backup_file(local_app_data), ignored);
}

std::optional<std::string> recover_locked(const std::filesystem::path& local_app_data) {
  auto kept = kept_backup(local_app_data);
  if (auto* error = std::get_if<std::string>(&kept)) return "Could not restore Glossary Converter settings: " + *error;
  const auto& backup = std::get<std::optional<SettingsBackup>>(kept);
  if (!backup) return std::nullopt;
  if (auto error = restore_converter_settings(converter_settings_file(local_app_data), *backup)) return error;
  forget_kept_backup(local_app_data);
  return std::nullopt;
}

}  // namespace

std::filesystem::path converter_settings_file(const std::filesystem::path& local_app_data) {
  return local_app_data / "SDL OpenExchange" / "GlossaryConverter" / "settings.xml";
}

std::filesystem::path pending_settings_backup_file(const std::filesystem::path& local_app_data) {
  return local_app_data / "Sorvantide" / "glossary-converter-settings.backup";
}

SettingsBackup back_up_converter_settings(const std::filesystem::path& local_app_data) {
  std::lock_guard lock(settings_mutex());
  // A backup an earlier run left behind holds the user's real settings; the file may
  // still hold what that run's converter wrote. Put them back before backing up again.
  if (auto error = recover_locked(local_app_data)) fail(*error);
  const auto file = converter_settings_file(local_app_data);
  auto read = read_settings(file, kMaxConverterSettingsBytes);
  if (auto* error = std::get_if<std::string>(&read)) fail("Could not preserve Glossary Converter settings: " + *error);
  auto& found = std::get<SettingsRead>(read);
  SettingsBackup backup;
  if (found.state == ReadState::Read) {
    if (found.bytes.size() > kMaxConverterSettingsBytes) fail("Glossary Converter settings exceed the supported size.");
    // Opened for writing without changing it: proves the restore will be able to write.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) fail("Cannot protect your Glossary Converter settings. Check file permissions.");
    ::close(fd);
    backup.bytes = std::move(found.bytes);
  }
  if (auto error = keep_on_disk(local_app_data, backup))
    fail("Could not preserve Glossary Converter settings: " + *error);
  return backup;
}

std::optional<std::string> restore_converter_settings(const std::filesystem::path& settings_file,
                                                      const SettingsBackup& backup) {
  auto read = read_settings(settings_file, kMaxConverterSettingsBytes);
  if (auto* error = std::get_if<std::string>(&read)) return "Could not check Glossary Converter settings: " + *error;
  const auto& current = std::get<SettingsRead>(read);
  std::optional<std::string> failure;
  if (current.state == ReadState::Absent) {
    if (backup.bytes) failure = write_settings(settings_file, *backup.bytes);
  } else if (!backup.bytes) {
    std::error_code error;
    std::filesystem::remove(settings_file, error);
    if (error) failure = error.message();
  } else if (current.bytes != *backup.bytes) {
    failure = write_settings(settings_file, *backup.bytes);
  }
  if (failure) return "Could not restore Glossary Converter settings: " + *failure;
  return std::nullopt;
}

std::optional<std::string> put_back_converter_settings(const std::filesystem::path& local_app_data,
                                                       const SettingsBackup& backup) {
  std::lock_guard lock(settings_mutex());
  const auto file = converter_settings_file(local_app_data);
  const auto failure = restore_converter_settings(file, backup);
  // A failed restore is tried once more; the first failure is what the user hears, but
  // the kept copy goes only once the settings are back.
  const bool restored = !failure || !restore_converter_settings(file, backup);
  if (restored) forget_kept_backup(local_app_data);
  return failure;
}

std::optional<std::string> recover_converter_settings(const std::filesystem::path& local_app_data) {
  std::lock_guard lock(settings_mutex());
  return recover_locked(local_app_data);
}

}  // namespace sorvantide::termbase
