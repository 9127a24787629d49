#pragma once
// The Glossary Converter's own user settings, which a conversion run changes: backed up
// before the run, put back afterwards. The backup is also written to disk before the
// run starts, so that a crash in the middle cannot lose the user's settings; the next
// start (or the next conversion) puts them back.
#include <filesystem>
#include <optional>
#include <string>

namespace sorvantide::termbase {

inline constexpr std::uintmax_t kMaxConverterSettingsBytes = 2'097'152;

// The settings as they were: their bytes, or nullopt when there was no settings file.
struct SettingsBackup {
  std::optional<std::string> bytes;
};

// "<local app data>/SDL OpenExchange/GlossaryConverter/settings.xml".
std::filesystem::path converter_settings_file(const std::filesystem::path& local_app_data);
// "<local app data>/Sorvantide/glossary-converter-settings.backup": a backup whose run
// has not put it back yet.
std::filesystem::path pending_settings_backup_file(const std::filesystem::path& local_app_data);

// Reads the settings, checks that they can be written back, and keeps the backup on
// disk. Throws TermbaseFailure with the user's message.
SettingsBackup back_up_converter_settings(const std::filesystem::path& local_app_data);

// Puts the backup back (tried twice) and, once that worked, forgets the kept copy.
// The first attempt's failure message, or nullopt.
std::optional<std::string> put_back_converter_settings(const std::filesystem::path& local_app_data,
                                                       const SettingsBackup& backup);

// Puts back a kept backup that a run never put back (it crashed, or the restore
// failed). Nothing to do without one. The failure message, or nullopt.
std::optional<std::string> recover_converter_settings(const std::filesystem::path& local_app_data);

// One restore: the settings file made equal to the backup. The failure message, or nullopt.
std::optional<std::string> restore_converter_settings(const std::filesystem::path& settings_file,
                                                      const SettingsBackup& backup);

}  // namespace sorvantide::termbase
