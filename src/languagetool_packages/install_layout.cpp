/*
 * Answers what is installed under a root by reading its files anew on each call; nothing is
 * cached. The caller's `single_folder` flag picks the source: the managed layout is described by
 * install-state.json, the older one by manifest.json and its rule folders. Control runs in two
 * stages: installed_language_packages finds the short codes, and resolve_supported_languages turns
 * such codes into full language tags.
 */
#include "languagetool_packages/install_layout.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "util/json.hpp"
#include "util/stored_file.hpp"

namespace sorvantide::languagetool_packages {
namespace fs = std::filesystem;
namespace {

// The install records are a few kilobytes; a FIFO, a folder or a huge file in their
// place is no record.
constexpr std::uint64_t kMaxRecordBytes = 1024 * 1024;

// Every kind of read error, including a file over the size limit, ends as nullopt, so callers
// cannot tell a damaged record from a missing one.
std::optional<std::string> read_text(const fs::path& file) {
  auto read = util::read_stored_file(file, kMaxRecordBytes);
  if (std::holds_alternative<util::StoredFileError>(read)) return std::nullopt;
  return std::move(std::get<std::string>(read));
}

std::optional<Json> read_json(const fs::path& file) {
  auto text = read_text(file);
  if (!text) return std::nullopt;
  return util::parse_json_or_nothing(*text);
}

// For " 6.6\r\n" the first kept index is 1 and the last is 3, so three characters remain: "6.6".
// Text of nothing but white space gives an empty string.
std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

// Changes A to Z only, independent of the locale; bytes of non-ASCII characters pass through
// unchanged.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Accepts lower case only, so "DE" fails unless the caller lowers it first. It also keeps out
// longer folder names found in the rules scan.
bool is_pack_code(std::string_view code) {
  return (code.size() == 2 || code.size() == 3) &&
         std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// Stands in when the install state lists no tags for a code. Other codes have no fallback and
// yield nothing.
std::vector<std::string> builtin_tags(std::string_view code) {
  if (code == "de") return {"de-DE", "de-AT", "de-CH"};
  if (code == "en") return {"en-US", "en-GB", "en-CA", "en-AU"};
  return {};
}

// Entries that are not strings are skipped one by one; the rest of the list is still used.
std::vector<std::string> manifest_languages(const fs::path& root) {
  std::vector<std::string> list;
  auto manifest = read_json(root / "manifest.json");
  if (!manifest || !manifest->is_object()) return list;
  auto found = manifest->find("supportedLanguages");
  if (found == manifest->end() || !found->is_array()) return list;
  for (const auto& entry : *found) {
    if (entry.is_string()) list.push_back(entry.get<std::string>());
  }
  return list;
}

// Without a separator the search gives npos and the whole tag is returned, so "de" stays "de".
std::string first_subtag(std::string_view tag, std::string_view separators) {
  return std::string(tag.substr(0, tag.find_first_of(separators)));
}

}  // namespace

// All or nothing: one field of the wrong type rejects the whole state. `schemaVersion` is
// required, while the other fields may be missing and then stay empty.
std::optional<LtInstallState> read_install_state(const fs::path& root) {
  auto parsed = read_json(root / "install-state.json");
  if (!parsed || !parsed->is_object()) return std::nullopt;
  try {
    LtInstallState state;
    const Json& schema = parsed->at("schemaVersion");
    // The range is checked before the 32-bit read because that conversion would wrap silently:
    // 4294967297 would become 1. Negative and fractional numbers fail the unsigned test.
    if (!schema.is_number_unsigned() || schema.get<std::uint64_t>() > 0xFFFFFFFFull) return std::nullopt;
    state.schema_version = schema.get<std::uint32_t>();
    if (auto core = parsed->find("coreVersion"); core != parsed->end() && !core->is_null()) {
      state.core_version = core->get<std::string>();
    }
    if (auto languages = parsed->find("languages"); languages != parsed->end()) {
      state.languages = languages->get<std::map<std::string, std::string>>();
    }
    if (auto codes = parsed->find("languageCodes"); codes != parsed->end()) {
      state.language_codes = codes->get<std::map<std::string, std::vector<std::string>>>();
    }
    return state;
  } catch (const Json::exception&) {
    // Catches both a missing `schemaVersion`, which `at` throws for, and values that do not
    // convert.
    return std::nullopt;
  }
}

std::optional<std::string> read_package_version(const fs::path& dir) {
  auto text = read_text(dir / "package-version.txt");
  if (!text) return std::nullopt;
  std::string version = trim(*text);
  if (version.empty()) return std::nullopt;
  return version;
}

std::optional<std::string> read_core_package_version(const fs::path& root) { return read_package_version(root / "core"); }

std::optional<std::string> read_manifest_version(const fs::path& root, bool single_folder) {
  if (!single_folder) {
    auto state = read_install_state(root);
    return state ? state->core_version : std::nullopt;
  }
  auto manifest = read_json(root / "manifest.json");
  if (!manifest || !manifest->is_object()) return std::nullopt;
  auto version = manifest->find("version");
  if (version == manifest->end() || !version->is_string()) return std::nullopt;
  // For example, "6.5-rc1" gives "6.5".
  return first_subtag(version->get<std::string>(), "-");
}

// In the managed layout a package needs both its record and its folder, so a folder deleted by
// hand drops out. In a single folder either source is enough: the manifest's codes come first,
// then those found only as rule folders.
std::vector<std::string> installed_language_packages(const fs::path& root, bool single_folder) {
  std::vector<std::string> codes;
  if (!single_folder) {
    auto state = read_install_state(root);
    if (!state) return codes;
    for (const auto& [code, version] : state->languages) {
      if (is_pack_code(code) && is_folder(root / "languages" / code)) codes.push_back(code);
    }
    return codes;
  }
  auto take = [&codes](std::string_view candidate) {
    std::string code = ascii_lower(candidate);
    if (is_pack_code(code) && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  };
  // Both separators occur as cut points, so "de-DE" and "de_DE" each give "de".
  for (const auto& tag : manifest_languages(root)) take(first_subtag(tag, "_-"));
  std::error_code error;
  // A missing rules folder sets the error and the loop never starts. A failed step ends the scan,
  // keeping the codes found so far.
  for (fs::directory_iterator it(root / "server" / "org" / "languagetool" / "rules", error), end; !error && it != end;
       it.increment(error)) {
    std::error_code kind_error;
    if (it->is_directory(kind_error)) take(it->path().filename().string());
  }
  return codes;
}

// Tags follow the order of `codes`, and the first spelling of a repeated tag wins. In a single
// folder, codes {"de"} with manifest tags "en-US", "de-DE", "de-AT" give "de-DE", "de-AT"; a code
// known only from a rule folder gets no tags.
std::vector<std::string> resolve_supported_languages(const fs::path& root, const std::vector<std::string>& codes,
                                                     bool single_folder) {
  std::vector<std::string> tags;
  auto add = [&tags](const std::string& tag) {
    const std::string lower = ascii_lower(tag);
    const bool seen = std::any_of(tags.begin(), tags.end(), [&](const std::string& t) { return ascii_lower(t) == lower; });
    if (!seen) tags.push_back(tag);
  };
  if (single_folder) {
    std::vector<std::string> manifest;
    for (const auto& tag : manifest_languages(root)) {
      if (is_valid_language_tag(tag)) manifest.push_back(tag);
    }
    for (const auto& code : codes) {
      for (const auto& tag : manifest) {
        // Cutting at "-" alone is enough, because tags with "_" were already dropped as invalid.
        if (ascii_lower(first_subtag(tag, "-")) == ascii_lower(code)) add(tag);
      }
    }
    return tags;
  }
  const auto state = read_install_state(root);
  for (const auto& code : codes) {
    std::vector<std::string> served;
    if (state) {
      if (auto found = state->language_codes.find(code); found != state->language_codes.end()) served = found->second;
    }
    // Covers an unreadable state, a code missing from it and an empty tag list alike.
    if (served.empty()) served = builtin_tags(code);
    for (const auto& tag : served) add(tag);
  }
  return tags;
}

// Follows links, so a dangling `java` link does not count as an installed Core.
bool has_core_files(const fs::path& dir) {
  return path_exists(dir / "jre" / "bin" / "java") && path_exists(dir / "server" / "languagetool-server.jar");
}

// Walks the parts between hyphens. "de-DE" passes as "de" and then "DE"; "de-" fails because its
// last part is empty, and an empty text fails the first length test.
bool is_valid_language_tag(std::string_view text) {
  std::size_t start = 0;
  bool first = true;
  while (true) {
    const auto end = text.find('-', start);
    const std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto is_alnum = [&](char c) { return is_alpha(c) || (c >= '0' && c <= '9'); };
    if (first) {
      if (part.size() < 2 || part.size() > 3 || !std::all_of(part.begin(), part.end(), is_alpha)) return false;
    } else if (part.empty() || part.size() > 8 || !std::all_of(part.begin(), part.end(), is_alnum)) {
      return false;
    }
    first = false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace sorvantide::languagetool_packages
