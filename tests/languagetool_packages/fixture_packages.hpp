/*
 * Builds package archives in memory, describes them in a catalog and puts both on a PackageHost. A
 * FixturePackage holds the archive bytes and the facts about them, and its catalog entry takes
 * size, digest and URL from that same object, so entry and archive agree after a publish. A test
 * that alters a package has to publish the list again, because the catalog text is fixed at that
 * moment.
 */
#pragma once
// Package archives built at test time with Linux contents under the usual names (the
// Core's `jre/bin/java` and `server/languagetool-server.jar`, a language's rule folder),
// the catalog that lists them, and a way to publish both on the stand-in host.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "languagetool_packages/package_host.hpp"
#include "support/zip_builder.hpp"
#include "util/json.hpp"
#include "util/sha256.hpp"

namespace sorvantide::testing {

struct FixturePackage {
  std::string id;
  std::string bytes;
  std::uint64_t unpacked = 0;
  std::string package_version = "6.6.1";
  std::vector<std::string> languages;

  // An id of "core" gives core.zip and "de" gives lang-de.zip. path() builds on this name, and
  // both the upload and the catalog URL use path(), so the two meet.
  std::string file_name() const { return id == "core" ? "core.zip" : "lang-" + id + ".zip"; }
  std::string path() const { return "/sorvantide/languagetool/6.6/windows-x64/" + file_name(); }
};

inline FixturePackage fixture_from(std::string id, const ZipBuilder& zip, std::vector<std::string> languages = {}) {
  return FixturePackage{std::move(id), zip.bytes(), zip.declared_total(), "6.6.1", std::move(languages)};
}

// A Core whose launcher and server are given (a do-nothing script and a placeholder by
// default; the migration test passes a real launcher and the stand-in server).
inline FixturePackage core_package(const std::string& java = "#!/bin/sh\nexit 0\n",
                                   const std::string& jar = "stand-in server jar") {
  ZipBuilder zip;
  zip.file("jre/bin/java", java).file("jre/lib/modules", std::string(4096, 'm')).file("server/languagetool-server.jar", jar);
  return fixture_from("core", zip);
}

inline FixturePackage language_package(const std::string& code) {
  ZipBuilder zip;
  zip.add(zip_folder("server/org/languagetool/rules/" + code + "/"))
      .file("server/org/languagetool/rules/" + code + "/grammar.xml", "<rules lang=\"" + code + "\"/>\n");
  // German has a list of its own; another code gets -US and -GB appended, so "en" becomes en-US
  // and en-GB.
  std::vector<std::string> tags = code == "de" ? std::vector<std::string>{"de-DE", "de-AT", "de-CH"}
                                               : std::vector<std::string>{code + "-US", code + "-GB"};
  return fixture_from(code, zip, tags);
}

inline OrderedJson component_json(const FixturePackage& p, const std::string& host = kTestPackageHost) {
  OrderedJson json;
  json["id"] = p.id;
  json["type"] = p.id == "core" ? "core" : "language";
  json["languageToolVersion"] = "6.6";
  json["packageVersion"] = p.package_version;
  json["fileName"] = p.file_name();
  json["sizeBytes"] = p.bytes.size();
  json["uncompressedSizeBytes"] = p.unpacked;
  json["sha256"] = util::sha256_hex(p.bytes);
  json["url"] = "https://" + host + p.path();
  json["languages"] = p.languages;
  if (p.id != "core") json["displayNames"] = {{"en", p.id == "de" ? "German" : "English"}};
  return json;
}

inline OrderedJson catalog_json(const std::vector<FixturePackage>& packages) {
  OrderedJson json;
  json["schemaVersion"] = 1;
  json["platform"] = "windows-x64";
  json["languageToolVersion"] = "6.6";
  json["generatedAt"] = "2026-12-01T00:00:00Z";
  // Set before the loop so that an empty package list still yields an array under this key.
  json["components"] = OrderedJson::array();
  for (const auto& p : packages) json["components"].push_back(component_json(p));
  return json;
}

inline void publish(PackageHost& host, const std::vector<FixturePackage>& packages) {
  for (const auto& p : packages) host.put(p.path(), p.bytes);
  host.put("/sorvantide/languagetool/index.json", catalog_json(packages).dump());
}

inline void put_file(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  // Binary mode keeps line ends as given, and the temporary stream closes at the end of this
  // statement, so the text can be read back as soon as the function returns.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened adds nothing here, so a missing file reads as an empty string,
  // just like an empty one.
  out << in.rdbuf();
  return out.str();
}

}  // namespace sorvantide::testing
