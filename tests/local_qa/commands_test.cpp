/*
 * Sends the local QA commands through a dispatcher and compares their replies with expected JSON.
 * A test publishes a small document with open_document, which records its version in the fixture;
 * run_args then builds arguments naming that version, and invoke sends them and turns the outcome
 * into a Reply. Because run_args reads the version when it is called, it has to come after
 * open_document. The store and the command table last for the whole test, so published documents
 * and cancelled request ids carry over from one invoke to the next.
 */
#include <future>

#include <gtest/gtest.h>

#include "lib/dispatcher.hpp"
#include "lib/invoke.hpp"
#include "lib/fake_app.hpp"
#include "local_qa/commands/local_qa_commands.hpp"
#include "local_qa/findings_reply_decode.hpp"

namespace sorvantide::local_qa {
namespace {

struct Reply {
  bool ok;
  OrderedJson body;
};

class LocalQaCommandsTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, although they are declared further down, so the table
  // and the store are ready to be handed over. Tests publish into this same store afterwards.
  LocalQaCommandsTest() { register_local_qa_commands(table_, store_); }

  // Goes through the dispatcher, so asynchronous commands run on the executor.
  Reply invoke(const std::string& name, Json args) {
    // Each call gets its own dispatcher over the shared table, so what one command leaves for the
    // next, such as an early cancel, has to be kept outside it.
    lib::Dispatcher dispatcher(table_, app_);
    const lib::CommandOutcome outcome = lib::invoke_and_wait(dispatcher, name, std::move(args));
    EXPECT_TRUE(outcome.answered) << name;
    // A run answers its findings as a text reply, read here as the page reads it.
    if (outcome.ok && std::holds_alternative<lib::TextReply>(outcome.value)) {
      return {true, testing::decode_findings_reply(outcome.body())};
    }
    // Failures come through here, with either a coded object or a plain string as the body, and so
    // do successes that are not text, such as the `false` of cancel_local_qa.
    return {outcome.ok, outcome.json()};
  }

  // Opens three segments (the first untranslated, the second with an extra tag) in
  // `workspace` and makes it the document the runs name.
  void open_document(const char* workspace = document::kCheckWorkspace, const std::string& id_prefix = "") {
    document::ParsedDocument parsed;
    // The prefix goes into `id` alone, so findings tell which document they came from while
    // display_id stays "1" to "3". Without a raw_target the plain target is used for both, which
    // leaves segment 2 as the one whose raw text holds a tag its source lacks.
    const auto add = [&](std::string id, std::string source, std::string target, std::string raw_target = "") {
      document::Segment segment;
      segment.id = id_prefix + id;
      segment.display_id = id;
      segment.source = source;
      segment.target = target;
      segment.raw_source = source;
      segment.raw_target = raw_target.empty() ? target : raw_target;
      parsed.segments.push_back(segment);
    };
    add("1", "One", "");
    add("2", "Two", "Zwei", "Zwei<x id=\"3\"/>");
    add("3", "Three", "Drei");
    // Another call overwrites version_, so a test working with two documents must save the first
    // version before it opens the second.
    version_ = store_.publish(workspace, "/tmp/doc.sdlxliff", "digest", std::move(parsed))->version();
  }

  Json run_args(Json extra = Json::object()) const {
    Json args = {{"requestId", "r1"},
                 {"documentVersion", version_},
                 {"options", {{"omissions", true}, {"tags", true}}},
                 {"uiLang", "en"},
                 {"targetLang", "de"},
                 {"context", {{"regexTerminology", true}, {"sourceLang", "en"}, {"translationDomain", "domain_patent"}}}};
    // update replaces top-level keys whole and does not merge nested objects: passing {"options":
    // {"tags": "yes"}} also drops `omissions`.
    args.update(extra);
    return args;
  }

  lib::CommandTable table_;
  document::DocumentStore store_;
  testing::FakeApp app_{{}};
  std::uint64_t version_ = 0;
};

// Gives one id per issue in reply order, so a segment with two findings would be listed twice.
std::vector<std::string> segment_ids_of(const OrderedJson& reply) {
  std::vector<std::string> ids;
  for (const auto& issue : reply["issues"]) ids.push_back(issue["segmentId"]);
  return ids;
}

TEST_F(LocalQaCommandsTest, RunsOnTheOpenDocument) {
  open_document();
  const Reply reply = invoke("run_local_qa", run_args());
  ASSERT_TRUE(reply.ok) << reply.body.dump();
  // Segment 1 has a source but no target, segment 2 has the extra tag, and segment 3 gives no
  // finding.
  EXPECT_EQ(segment_ids_of(reply.body), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(reply.body["issues"][0]["category"], "Empty Translation");
  EXPECT_EQ(reply.body["issues"][1]["ruleKey"], "tag_extra");
  EXPECT_EQ(reply.body["documentVersion"], version_);
}

TEST_F(LocalQaCommandsTest, PartialRunAnswersOnlyTheNamedSegments) {
  open_document();
  // Segment 1 would give a finding too, so its absence shows the restriction at work; segment 3 is
  // named but has nothing to report.
  const Reply reply = invoke("run_local_qa", run_args({{"segmentIds", {"2", "3"}}}));
  ASSERT_TRUE(reply.ok) << reply.body.dump();
  EXPECT_EQ(segment_ids_of(reply.body), (std::vector<std::string>{"2"}));
}

// Expected body of a failure that carries a code. Argument errors are compared with plain strings
// instead.
OrderedJson coded(const char* code, const char* message) {
  return lib::CommandError{code, message, std::nullopt, false}.to_json();
}

TEST_F(LocalQaCommandsTest, RunsTheDocumentItNamesAndNeverAnother) {
  open_document(document::kCheckWorkspace, "check-");
  const auto check_version = version_;
  open_document(document::kPracticeWorkspace, "practice-");
  const auto practice_version = version_;
  const Reply check = invoke("run_local_qa", run_args({{"documentVersion", check_version}}));
  ASSERT_TRUE(check.ok) << check.body.dump();
  EXPECT_EQ(segment_ids_of(check.body), (std::vector<std::string>{"check-1", "check-2"}));
  const Reply practice = invoke("run_local_qa", run_args({{"documentVersion", practice_version}}));
  ASSERT_TRUE(practice.ok) << practice.body.dump();
  EXPECT_EQ(segment_ids_of(practice.body), (std::vector<std::string>{"practice-1", "practice-2"}));

  // The check page opens another file: a run still naming the replaced one fails
  // instead of checking the new one (or the practice document).
  open_document(document::kCheckWorkspace, "next-");
  EXPECT_EQ(invoke("run_local_qa", run_args({{"documentVersion", check_version}})).body,
            coded("document_changed", "The document changed"));
}

TEST_F(LocalQaCommandsTest, Failures) {
  // Nothing has been published yet, so the answer is no_document and not document_changed,
  // whatever version the run names.
  EXPECT_EQ(invoke("run_local_qa", run_args({{"documentVersion", 1}})).body, coded("no_document", "No document is open"));
  open_document();
  // The store has a document now, but none was published under this version.
  EXPECT_EQ(invoke("run_local_qa", run_args({{"documentVersion", version_ + 5}})).body,
            coded("document_changed", "The document changed"));
  Json unnamed = run_args();
  unnamed.erase("documentVersion");
  EXPECT_EQ(invoke("run_local_qa", unnamed).body,
            "invalid args `documentVersion` for command `run_local_qa`: command run_local_qa missing required key "
            "documentVersion")
      << "a run names the document it means";
  const Reply bad_options = invoke("run_local_qa", run_args({{"options", {{"tags", "yes"}}}}));
  EXPECT_FALSE(bad_options.ok);
  EXPECT_EQ(bad_options.body, "invalid args `options` for command `run_local_qa`: options.tags must be a boolean");
  const Reply bad_language = invoke("run_local_qa", run_args({{"uiLang", "pt"}}));
  EXPECT_EQ(bad_language.body, "invalid args `uiLang` for command `run_local_qa`: unknown interface language pt");
}

TEST_F(LocalQaCommandsTest, ACancelThatArrivesFirstStillCancelsTheRun) {
  open_document();
  // Uses the same request id as run_args, "r1". The cancel is remembered for that id, and the next
  // run under it uses it up, which is why the second run below succeeds.
  const Reply cancel = invoke("cancel_local_qa", {{"requestId", "r1"}});
  EXPECT_TRUE(cancel.ok);
  EXPECT_EQ(cancel.body, false);  // nothing was running yet
  const Reply run = invoke("run_local_qa", run_args());
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.body, coded("cancelled", "Local QA cancelled"));
  // The request id is free again afterwards.
  EXPECT_TRUE(invoke("run_local_qa", run_args()).ok);
}

}  // namespace
}  // namespace sorvantide::local_qa
