#pragma once
// Everything a package operation reaches outside itself, gathered so the operations stay
// plain functions and tests can put loopback services, folders and faults in place: the
// download service, the data folders, the grammar server, the file moves and deletes,
// and where progress reports go.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "languagetool_packages/download.hpp"
#include "languagetool_packages/operation.hpp"
#include "languagetool_packages/package_service.hpp"

namespace sorvantide::languagetool_packages {

struct PackageFolders {
  // The application's own data folder (…/com.sorvantide.vexum); nullopt when unknown.
  std::optional<std::filesystem::path> app_data;
  std::string app_data_error = "no data folder";  // why app_data is missing
  std::optional<std::filesystem::path> appdata_variable;  // $APPDATA, when set
  std::optional<std::filesystem::path> home;

  static PackageFolders from_environment();
};

struct GrammarServerControl {
  // Kills and reaps the server this process started, if any.
  std::function<void()> stop_managed = [] {};
  // Whether anything answers on the grammar port now.
  std::function<bool()> answers = [] { return false; };
  // Starts the server from the installation found first and waits for it: whether it
  // runs, or the start's failure text.
  std::function<std::variant<bool, std::string>()> ensure_running = [] {
    return std::variant<bool, std::string>(std::in_place_index<1>, "no grammar server");
  };
  // The settle pause between the stop and the probe (250 ms).
  std::function<void(std::chrono::milliseconds)> pause;
};

// The file moves and deletes of the installs; tests replace them to make one step fail.
struct PackageFileOps {
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
  std::function<std::error_code(const std::filesystem::path& folder)> remove_tree;
  // Replaces install-state.json as a whole (the atomic replace); the error text or nullopt.
  std::function<std::optional<std::string>(const std::filesystem::path& file, const std::string& text)> replace_file;
  PackageFileOps();
};

struct PackageEnv {
  PackageService service;
  PackageFolders folders;
  GrammarServerControl server;
  PackageFileOps files;
  ProgressSink sink;
  DownloadOptions download;

  void emit(const std::string& id, const std::string& phase, std::uint64_t done, std::uint64_t total,
            std::optional<std::string> message = {}) const {
    emit_package_progress(sink, id, phase, done, total, std::move(message));
  }
};

}  // namespace sorvantide::languagetool_packages
