#pragma once
// Lays out grammar-engine installations in a test folder: the managed layout with the
// stand-in server as `core/server/languagetool-server.jar` and `core/jre/bin/java` as a
// wrapper around the installed JDK, or any of the older layouts.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sorvantide::testing {

inline void write_text(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// An executable `java` in `folder/jre/bin` that runs the real JDK with its arguments.
inline void add_java_wrapper(const std::filesystem::path& folder) {
  const auto java = folder / "jre" / "bin" / "java";
  write_text(java, std::string("#!/bin/sh\nexec '") + SORVANTIDE_REAL_JAVA + "' \"$@\"\n");
  std::filesystem::permissions(java, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
}

inline void add_stand_in_jar(const std::filesystem::path& jar) {
  std::filesystem::create_directories(jar.parent_path());
  std::filesystem::copy_file(SORVANTIDE_STAND_IN_JAR, jar, std::filesystem::copy_options::overwrite_existing);
}

// The managed layout, with these language packs recorded and present.
inline void lay_out_managed_install(const std::filesystem::path& root, const std::vector<std::string>& languages) {
  add_java_wrapper(root / "core");
  add_stand_in_jar(root / "core" / "server" / "languagetool-server.jar");
  write_text(root / "core" / "package-version.txt", "6.6.1\n");
  std::string state = "{\n  \"schemaVersion\": 1,\n  \"coreVersion\": \"6.6\",\n  \"languages\": {";
  for (std::size_t i = 0; i < languages.size(); ++i) {
    state += (i ? ", \"" : "\"") + languages[i] + "\": \"6.6\"";
    std::filesystem::create_directories(root / "languages" / languages[i] / "server");
  }
  state += "},\n  \"languageCodes\": {}\n}\n";
  write_text(root / "install-state.json", state);
}

}  // namespace sorvantide::testing
