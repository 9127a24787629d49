/*
 * Collects one record about the engine from the discovery functions, the port probe and the
 * package helpers, and turns such a record into JSON. The sources are asked one after another
 * without a common lock, so the fields may describe slightly different moments. A collection can
 * take a while, since it includes a network probe and may run `java -version`.
 */
#include "languagetool/status.hpp"

#include "languagetool/server.hpp"
#include "languagetool_packages/install_layout.hpp"

namespace sorvantide::languagetool {
namespace {

OrderedJson optional_text(const std::optional<std::string>& value) {
  // Keeps the key with a null value, so a reader can tell "unknown" from an empty string.
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

}  // namespace

OrderedJson LtStatus::to_json() const {
  OrderedJson json;
  json["installed"] = installed;
  json["running"] = running;
  json["managed"] = managed;
  json["legacyInstalled"] = legacy_installed;
  json["coreVersion"] = optional_text(core_version);
  json["corePackageVersion"] = optional_text(core_package_version);
  json["installedLanguages"] = installed_languages;
  json["operationProgress"] = operation_progress ? operation_progress->to_json() : OrderedJson(nullptr);
  json["extensionDir"] = extension_dir;
  json["javaPath"] = optional_text(java_path);
  json["serverJarPath"] = optional_text(server_jar_path);
  json["port"] = port;
  json["supportedLanguages"] = supported_languages;
  json["error"] = optional_text(error);
  return json;
}

LtStatus collect_lt_status(const LtSearchBases& bases) {
  namespace packages = languagetool_packages;
  const auto root = find_lt_root(bases);
  const auto runtime = find_lt_runtime(root);
  LtStatus status;
  status.installed = runtime.complete();
  // Independent of `installed`: a server started elsewhere on the same port makes this true even
  // when no runtime was found.
  status.running = is_lt_server_ready(grammar_port());
  status.managed = is_managed_layout(root);
  // A complete runtime outside the managed layout, for example a root with languagetool-server.jar
  // beside a `jre` folder. A managed root without Java is neither installed nor legacy. The
  // package helpers below receive this flag to know which layout to read.
  status.legacy_installed = !status.managed && status.installed;
  const bool single_folder = status.legacy_installed;
  status.installed_languages = packages::installed_language_packages(root, single_folder);
  status.supported_languages = packages::resolve_supported_languages(root, status.installed_languages, single_folder);
  status.core_version = packages::read_manifest_version(root, single_folder);
  status.core_package_version = packages::read_core_package_version(root);
  status.operation_progress = packages::operation_progress_snapshot();
  // Bytes of a path name that are not valid UTF-8 become replacement characters when
  // the reply is serialised.
  status.extension_dir = root.string();
  if (runtime.java_path) status.java_path = runtime.java_path->string();
  if (runtime.server_jar_path) status.server_jar_path = runtime.server_jar_path->string();
  status.port = grammar_port();
  return status;
}

}  // namespace sorvantide::languagetool
