// Every reader of JSON from a file or a peer, given documents nested far deeper than any
// record: each refuses them with its usual error path (naming the nesting where it
// reports a reason) instead of building them, and none crashes. A 400 KB file of "["
// once crashed the application at every start.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "ai/vantaproof_config.hpp"
#include "ai/webview_keys.hpp"
#include "lib/command.hpp"
#include "qa_whitelist/store.hpp"
#include "support/test_folder.hpp"
#include "termbase/records.hpp"
#include "update/records.hpp"
#include "util/json.hpp"

namespace sorvantide {
namespace {

constexpr const char* kNesting = "JSON nested deeper than 64 levels";

// `depth` arrays around `inside`.
std::string deep(std::size_t depth, const std::string& inside = "1") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

// What a reader made of a text: "accepted", or "refused: " and the reason it gives.
using Reader = std::function<std::string(const std::string&)>;

template <typename T>
std::string outcome_of(const update::ReadResult<T>& result) {
  if (const auto* error = std::get_if<std::string>(&result)) return "refused: " + *error;
  return "accepted";
}

std::string refused_by_exception(const std::function<void()>& read) {
  try {
    read();
    return "accepted";
  } catch (const std::exception& error) {
    return std::string("refused: ") + error.what();
  }
}

TEST(HostileJson, EveryReaderRefusesDeepNesting) {
  testing::TestFolder folder("hostile-json");
  struct Row {
    const char* reader;
    Reader read;
    // The documents: `hostile` is shaped like the reader's record with the nesting in a
    // member; all also get a bare 400 KB run of "[".
    std::string hostile;
    bool names_the_reason;  // false: the reader only answers "nothing"
  };
  const Row rows[] = {
      {"whitelist store", [](const std::string& text) { return refused_by_exception([&] { qa_whitelist::parse_store(text); }); },
       R"({"entries":[],"migratedOrigins":)" + deep(100) + "}", true},
      {"update release record", [](const std::string& text) { return outcome_of(update::read_release(text)); },
       R"({"version":"1.0.0","notes":)" + deep(100) + "}", true},
      {"update version cache", [](const std::string& text) { return outcome_of(update::read_version_cache(text)); },
       R"({"sha256":"ab","version":)" + deep(100) + "}", true},
      {"termbase concept line",
       [](const std::string& text) { return refused_by_exception([&] { termbase::parse_concept_line(text); }); },
       R"({"conceptId":"1","sourceTerms":)" + deep(100) + "}", true},
      {"termbase progress",
       [](const std::string& text) {
         termbase::ImportProgress progress;
         return termbase::parse_import_progress(text, progress) ? std::string("accepted") : std::string("refused");
       },
       R"({"completed":1,"total":)" + deep(100) + "}", false},
      {"predecessor settings file",
       [&folder](const std::string& text) {
         const auto path = folder / "config.json";
         std::ofstream(path, std::ios::binary) << text;
         return refused_by_exception([&] { ai::read_vantaproof_config(path); });
       },
       R"({"provider":"gemini","providerApiKeyLists":)" + deep(100) + "}", true},
      {"web-storage record",
       [](const std::string& text) {
         return ai::newest_settings_record("vantaproof_ai_config" + text) ? std::string("accepted") : std::string("refused");
       },
       R"({"providerApiKeyLists":)" + deep(100) + "}", false},
      {"any other reader", [](const std::string& text) { return refused_by_exception([&] { util::parse_json(text); }); },
       R"({"a":)" + deep(100) + "}", true},
  };
  const std::string brackets(200'000, '[');
  for (const auto& row : rows) {
    for (const std::string* text : {&row.hostile, &brackets}) {
      SCOPED_TRACE(std::string(row.reader) + (text == &brackets ? ": 200,000 brackets" : ": nested member"));
      const std::string outcome = row.read(*text);
      ASSERT_TRUE(outcome.starts_with("refused")) << outcome;
      if (row.names_the_reason && text == &row.hostile) {
        EXPECT_NE(outcome.find(kNesting), std::string::npos) << outcome;
      }
    }
  }
}

}  // namespace
}  // namespace sorvantide
