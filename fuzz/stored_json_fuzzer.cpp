// The readers of the files this application keeps and of the predecessor's settings file,
// on any text: the whitelist, the update version cache, the grammar engine's install
// state and manifest, and VantaProof's config.json (read and handed on as a command's
// reply, the way the pages load it at every start). Each reader takes the text or
// refuses it with its error, and what a reader takes writes back and reads again as the
// same thing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "ai/vantaproof_config.hpp"
#include "fuzz_folder.hpp"
#include "languagetool_packages/install_layout.hpp"
#include "lib/command.hpp"
#include "qa_whitelist/store.hpp"
#include "update/records.hpp"

namespace {

using namespace sorvantide;

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void whitelist(std::string_view text) {
  qa_whitelist::StoreContent content;
  try {
    content = qa_whitelist::parse_store(text);
  } catch (const std::exception&) {
    return;
  }
  qa_whitelist::StoreContent again;
  try {
    again = qa_whitelist::parse_store(qa_whitelist::serialize_store(content));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    fault("the whitelist as written is refused when read");
  }
  if (again.entries != content.entries || again.migrated_origins != content.migrated_origins) {
    fault("the whitelist as written reads as another list");
  }
}

void version_cache(std::string_view text) {
  const auto read = update::read_version_cache(text);
  const auto* cache = std::get_if<update::VersionCache>(&read);
  if (cache == nullptr) return;
  const auto again = update::read_version_cache(update::write_version_cache(*cache));
  const auto* reread = std::get_if<update::VersionCache>(&again);
  if (reread == nullptr || reread->sha256 != cache->sha256 || reread->version != cache->version) {
    fault("the version cache as written reads as another cache");
  }
}

void install_layout(const fuzz::FuzzFolder& folder, std::string_view text) {
  namespace lp = languagetool_packages;
  folder.write("install-state.json", text);
  folder.write("manifest.json", text);
  const auto state = lp::read_install_state(folder.path());
  for (const bool single_folder : {false, true}) {
    (void)lp::read_manifest_version(folder.path(), single_folder);
    const auto codes = lp::installed_language_packages(folder.path(), single_folder);
    (void)lp::resolve_supported_languages(folder.path(), codes, single_folder);
  }
  if (state) {
    for (const auto& [code, tags] : state->language_codes) (void)lp::resolve_supported_languages(folder.path(), {code}, false);
  }
}

void predecessor_settings(const fuzz::FuzzFolder& folder, std::string_view text) {
  const auto path = folder.write("config.json", text);
  Json settings;
  try {
    settings = ai::read_vantaproof_config(path);
  } catch (const lib::CommandFailure&) {
    return;
  }
  for (const char* provider : {"gemini", "openai", "deepseek", "openrouter", "azure", "custom"}) {
    if (const auto key = ai::active_provider_key(settings, provider)) {
      if (key->empty() || key->front() == ' ' || key->back() == ' ') fault("an active key is not trimmed");
    }
  }
  // A command answers with an ordered copy of the record, written out as JSON.
  const OrderedJson reply(settings);
  (void)reply.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::FuzzFolder folder;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  whitelist(text);
  version_cache(text);
  install_layout(folder, text);
  predecessor_settings(folder, text);
  return 0;
}
