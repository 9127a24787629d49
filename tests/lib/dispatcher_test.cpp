/*
 * Drives the dispatcher from a call's name, window and JSON arguments to the answer it gives,
 * covering decoding, grants, error forms and the order of answers. The fixture registers sample
 * commands in a table that the dispatcher shares, and tests add further ones before calling them.
 * Most tests go through call, which waits for the outcome; the ordering tests use invoke_handler
 * directly and collect answers in their own callback. Those with commands that wait share a mutex,
 * a condition variable and local state between bodies and callback, so they must have every answer
 * before they return.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "fake_app.hpp"
#include "lib/dispatcher.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"

namespace sorvantide::lib {
namespace {

// A record argument decoded through its own from_json, as module records are.
struct Span {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// Reports a bad record by throwing. The dispatcher puts the exception's text behind its usual
// prefix, so the page reads "invalid args `span` for command `every_kind`: a span needs start and
// end".
void from_json(const Json& json, Span& span) {
  if (!json.is_object() || !json.contains("start") || !json.contains("end")) {
    throw std::invalid_argument("a span needs start and end");
  }
  span.start = detail::decode_json<std::uint32_t>(json["start"]);
  span.end = detail::decode_json<std::uint32_t>(json["end"]);
}

class DispatcherTest : public ::testing::Test {
 protected:
  // The dispatcher is built while the table is still empty. Commands added afterwards, here or
  // inside a test, are found all the same.
  DispatcherTest() : app(default_window_configs()), dispatcher(table, app) {
    // A command taking one parameter of every kind, in this order.
    table.add({"every_kind", CommandKind::Sync, {kMainLabel}, [](const CommandArgs& args, AppHandle&) -> CommandResult {
                 // The order of these reads decides which bad parameter is reported, since the
                 // first failing get ends the body. With no arguments at all the error names text,
                 // not flag or bytes.
                 OrderedJson out;
                 out["text"] = args.get<std::string>("text");
                 // The fallbacks make absence visible in the reply: "<absent>" here, null for span
                 // and -1 for count, none of which the cases pass as a value.
                 out["optionalText"] = args.optional<std::string>("optionalText").value_or("<absent>");
                 out["flag"] = args.get<bool>("flag");
                 out["bytes"] = args.get<std::vector<std::uint8_t>>("bytes");
                 out["names"] = args.get<std::vector<std::string>>("names");
                 const auto span = args.optional<Span>("span");
                 out["span"] = span ? OrderedJson::array({span->start, span->end}) : OrderedJson(nullptr);
                 out["count"] = args.optional<std::int32_t>("count").value_or(-1);
                 return out;
               }});
    table.add({"fails_plain", CommandKind::Sync, {kMainLabel}, [](const CommandArgs&, AppHandle&) -> CommandResult {
                 throw CommandFailure("File not found");
               }});
    // Carries a whole error record, which reaches the page as a JSON object; the plain failure
    // above arrives as a bare string.
    table.add({"fails_record", CommandKind::Async, {kMainLabel}, [](const CommandArgs&, AppHandle&) -> CommandResult {
                 throw CommandFailure(CommandError{"invalid_url", "Invalid URL 'x': bad", std::nullopt, false});
               }});
    table.add({"fails_coded", CommandKind::Async, {kMainLabel}, [](const CommandArgs&, AppHandle&) -> CommandResult {
                 throw CommandFailure::coded(error_code::kCancelled, "Parsing cancelled");
               }});
    // Not a CommandFailure: stands for an exception that a body did not mean as an answer, which
    // must still become one.
    table.add({"throws_other", CommandKind::Sync, {kMainLabel}, [](const CommandArgs&, AppHandle&) -> CommandResult {
                 throw std::runtime_error("disk on fire");
               }});
    table.add({"big_text", CommandKind::Sync, {kMainLabel}, [](const CommandArgs&, AppHandle&) -> CommandResult {
                 return TextReply{"line \"one\"\n"};
               }});
  }

  // Calls a command as a page in the given window would and waits for the outcome. Every use also
  // checks that an answer came and that it came no more than once, so the tests themselves need
  // only look at its content.
  CommandOutcome call(const std::string& name, Json args, const std::string& window = kMainLabel) {
    InvokeOptions options;
    options.window_label = window;
    const CommandOutcome outcome = invoke_and_wait(dispatcher, name, std::move(args), options);
    EXPECT_TRUE(outcome.answered) << name;
    EXPECT_LE(outcome.answers, 1) << name << " answered more than once";
    return outcome;
  }

  // Members are built in this order and destroyed in reverse. The dispatcher is made from the
  // table and the app, so it has to stay last.
  CommandTable table;
  testing::FakeApp app;
  Dispatcher dispatcher;
};

TEST_F(DispatcherTest, DecodesArgumentsByTypeAndRejectsTheFirstBadOne) {
  // The JSON library turns a braced list of pairs with text keys into an object, while {0, 255}
  // and {"x", "y"} stay arrays. The optional parameters are left out so that each case can add
  // just one.
  const Json good = {{"text", "a"}, {"flag", true}, {"bytes", {0, 255}}, {"names", {"x", "y"}}};
  const std::string decoded_good =
      R"({"text":"a","optionalText":"<absent>","flag":true,"bytes":[0,255],"names":["x","y"],"span":null,"count":-1})";
  struct Case {
    const char* what;
    Json args;
    bool ok;
    std::string expected;
  };
  // Works on a copy, so a case differs from the good arguments in one key only. Passing nullptr
  // keeps the key with a null value, which is a different input from the erased key below.
  auto with = [&](const char* key, Json value) {
    Json copy = good;
    copy[key] = std::move(value);
    return copy;
  };
  auto without = [&](const char* key) {
    Json copy = good;
    copy.erase(key);
    return copy;
  };
  const std::string prefix = "invalid args ";
  // Each expected text is the complete reply body: a JSON object on success, a quoted JSON string
  // on rejection. List errors count items from 0, so [1, 256] fails at "item 1", and -1 alone
  // fails at "item 0".
  const std::vector<Case> cases = {
      {"all present, optional missing", good, true, decoded_good},
      {"optional null counts as absent", with("optionalText", nullptr), true, decoded_good},
      {"a record through its own from_json", with("span", {{"start", 2}, {"end", 5}}), true,
       R"({"text":"a","optionalText":"<absent>","flag":true,"bytes":[0,255],"names":["x","y"],"span":[2,5],"count":-1})"},
      {"missing key names command and key", without("text"), false,
       R"("invalid args `text` for command `every_kind`: command every_kind missing required key text")"},
      {"null required key is missing", with("flag", nullptr), false,
       R"("invalid args `flag` for command `every_kind`: command every_kind missing required key flag")"},
      {"number where text is required", with("text", 5), false,
       R"("invalid args `text` for command `every_kind`: type must be string, but is number")"},
      {"text where a boolean is required", with("flag", "yes"), false,
       R"("invalid args `flag` for command `every_kind`: type must be boolean, but is string")"},
      {"byte above 255", with("bytes", Json::array({1, 256})), false,
       R"("invalid args `bytes` for command `every_kind`: item 1: invalid value: 256, expected an integer from 0 to 255")"},
      {"negative byte", with("bytes", Json::array({-1})), false,
       R"("invalid args `bytes` for command `every_kind`: item 0: invalid value: -1, expected an integer from 0 to 255")"},
      {"fractional byte", with("bytes", Json::array({1.5})), false,
       R"("invalid args `bytes` for command `every_kind`: item 0: type must be an integer, but is number")"},
      {"list where a list is not given", with("names", "x"), false,
       R"("invalid args `names` for command `every_kind`: type must be array, but is string")"},
      {"list with a non-string", with("names", Json::array({"x", 1})), false,
       R"("invalid args `names` for command `every_kind`: item 1: type must be string, but is number")"},
      {"record without a required field", with("span", {{"start", 2}}), false,
       R"("invalid args `span` for command `every_kind`: a span needs start and end")"},
      {"integer beyond its type", with("count", 3'000'000'000LL), false,
       R"("invalid args `count` for command `every_kind`: invalid value: 3000000000, expected an integer from -2147483648 to 2147483647")"},
      {"first bad parameter wins", Json::object(), false,
       R"("invalid args `text` for command `every_kind`: command every_kind missing required key text")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CommandOutcome answer = call("every_kind", c.args);
    EXPECT_EQ(answer.ok, c.ok);
    // The exact text is compared because pages receive these messages as they stand.
    EXPECT_EQ(answer.body(), c.expected);
  }
}

TEST_F(DispatcherTest, AWindowReachesOnlyTheCommandsItIsGranted) {
  // Counts runs of both bodies, so a refusal that still ran the command would show even if its
  // answer looked right.
  int ran = 0;
  table.add({"main_only", CommandKind::Sync, {kMainLabel}, [&ran](const CommandArgs&, AppHandle&) -> CommandResult {
               ++ran;
               return OrderedJson(true);
             }});
  table.add({"splash_and_main", CommandKind::Async, {kSplashLabel, kMainLabel},
             [&ran](const CommandArgs&, AppHandle&) -> CommandResult {
               ++ran;
               return OrderedJson(true);
             }});
  struct Case {
    const char* command;
    const char* window;
    bool allowed;
  };
  // Besides the plain grants, the cases try a label in the wrong case, an empty label and one that
  // neither command lists. All three must be refused in the same way.
  const Case cases[] = {
      {"main_only", "main", true},
      {"main_only", "splashscreen", false},
      {"main_only", "Main", false},
      {"main_only", "", false},
      {"splash_and_main", "splashscreen", true},
      {"splash_and_main", "main", true},
      {"splash_and_main", "update", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.window);
    const int ran_before = ran;
    // A refused call is refused before its arguments are looked at.
    const CommandOutcome answer = call(c.command, Json("not an object"), c.window);
    EXPECT_EQ(answer.ok, c.allowed);
    // The counter runs on across the cases, so only its growth is compared: one for a granted
    // call, none for a refused one.
    EXPECT_EQ(ran - ran_before, c.allowed ? 1 : 0) << "the body runs only for a granted window";
    if (!c.allowed) {
      EXPECT_EQ(answer.body(), "\"Command " + std::string(c.command) + " not allowed by ACL\"");
    }
  }
}

TEST(CommandArgsTest, DialogFiltersDecodeAsThePagesPassThem) {
  struct Case {
    const char* what;
    Json filters;
    std::string expected;  // the decoded filters, or the rejection
  };
  // A missing name decodes as empty, giving ":json;", but missing extensions reject the filter.
  // Errors nest one "item" per list level: the 3 in the first filter's second place gives "item 0:
  // item 1".
  const std::vector<Case> cases = {
      {"name and extensions", Json::parse(R"([{"name": "SDLXLIFF", "extensions": ["sdlxliff", "xliff"]}])"),
       "SDLXLIFF:sdlxliff,xliff;"},
      {"no name", Json::parse(R"([{"extensions": ["json"]}])"), ":json;"},
      {"no extensions", Json::parse(R"([{"name": "JSON"}])"),
       "invalid args `filters` for command `plugin:dialog|save`: item 0: a filter needs a list of extensions"},
      {"an extension that is not text", Json::parse(R"([{"extensions": ["json", 3]}])"),
       "invalid args `filters` for command `plugin:dialog|save`: item 0: item 1: type must be string, but is number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Json args = {{"filters", c.filters}};
    std::string decoded;
    try {
      // Decodes directly, without a table or dispatcher; the command name passed here is only used
      // for the message. Each filter is flattened to "name:ext,ext;" so that success and rejection
      // can be compared as one string.
      for (const auto& filter : CommandArgs("plugin:dialog|save", args, kMainLabel).get<std::vector<FileDialogFilter>>("filters")) {
        decoded += filter.name + ":";
        for (std::size_t i = 0; i < filter.extensions.size(); ++i) decoded += (i ? "," : "") + filter.extensions[i];
        decoded += ";";
      }
    } catch (const CommandFailure& failure) {
      // A decoding failure is thrown as a CommandFailure whose reply is already the finished text,
      // here read back as a string.
      decoded = failure.reply().get<std::string>();
    }
    EXPECT_EQ(decoded, c.expected);
  }
}

TEST_F(DispatcherTest, MatchesNamesExactly) {
  // Covers wrong case, a trailing space, a prefix, an empty name and an extra letter, so any
  // trimming, case folding or prefix matching would be caught.
  for (const char* name : {"EVERY_KIND", "every_kind ", "every", "", "every_kindx"}) {
    SCOPED_TRACE(name);
    const CommandOutcome answer = call(name, Json::object());
    // An unknown name is marked as not handled, yet call still sees an answer, so a page is not
    // left waiting.
    EXPECT_FALSE(answer.handled);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json(), std::string("Command ") + name + " not found");
  }
}

TEST_F(DispatcherTest, ErrorsKeepTheirWireForm) {
  EXPECT_EQ(call("fails_plain", Json::object()).body(), R"("File not found")");
  const CommandOutcome record = call("fails_record", Json::object());
  EXPECT_FALSE(record.ok);
  // The status is written as null when there is none, rather than left out, and the keys keep this
  // order.
  EXPECT_EQ(record.body(), R"({"code":"invalid_url","message":"Invalid URL 'x': bad","status":null,"retryable":false})");
  const CommandOutcome coded = call("fails_coded", Json::object());
  EXPECT_FALSE(coded.ok);
  EXPECT_EQ(coded.body(), R"({"code":"cancelled","message":"Parsing cancelled","status":null,"retryable":false})");
  // The stray exception's own message becomes the answer, as a plain string with no code.
  const CommandOutcome stray = call("throws_other", Json::object());
  EXPECT_FALSE(stray.ok);
  EXPECT_EQ(stray.body(), R"("disk on fire")");
}

TEST_F(DispatcherTest, TextRepliesTravelUnescaped) {
  const CommandOutcome answer = call("big_text", Json::object());
  EXPECT_TRUE(answer.ok);
  // The body is the raw text: its inner quotes have no backslashes and no quotes are put around
  // it. An ordinary JSON string reply, such as the one of fails_plain, does have them.
  EXPECT_EQ(answer.body(), "line \"one\"\n");
  EXPECT_EQ(answer.json(), "line \"one\"\n") << "as one JSON value, a text reply is a string";
}

TEST_F(DispatcherTest, SynchronousCommandsAnswerInArrivalOrderBeforeReturning) {
  std::vector<int> order;
  // Records when the body ran, while the callback below records when the answer came. Keeping two
  // lists shows that both follow the order of the calls.
  table.add({"record_order", CommandKind::Sync, {kMainLabel}, [&order](const CommandArgs& args, AppHandle&) -> CommandResult {
               order.push_back(std::stoi(args.get<std::string>("n")));
               return OrderedJson(nullptr);
             }});
  std::vector<int> answered;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(dispatcher.invoke_handler(
        {"record_order", Json{{"n", std::to_string(i)}}, "main", [&answered, i](bool, CommandResult) {
           answered.push_back(i);
         }}));
    // The answer is given before invoke_handler returns: nothing else can run in between.
    ASSERT_EQ(answered.size(), static_cast<std::size_t>(i + 1));
  }
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(order[i], i);
    EXPECT_EQ(answered[i], i);
  }
}

TEST_F(DispatcherTest, AsynchronousCommandsAnswerInTheOrderTheyFinish) {
  // One mutex guards both the flag and the answers, because the bodies and the callback may run on
  // other threads than the test.
  std::mutex mutex;
  std::condition_variable changed;
  bool second_done = false;
  std::vector<std::string> answers;
  table.add({"slow", CommandKind::Async, {kMainLabel}, [&](const CommandArgs&, AppHandle&) -> CommandResult {
               std::unique_lock lock(mutex);
               // Waiting gives up the mutex, so the callback can take it to record the fast
               // answer. This body cannot finish until that has happened, which makes the order
               // certain without any sleep.
               changed.wait(lock, [&] { return second_done; });
               return OrderedJson("slow");
             }});
  table.add({"fast", CommandKind::Async, {kMainLabel}, [](const CommandArgs&, AppHandle&) -> CommandResult {
               return OrderedJson("fast");
             }});
  auto record = [&](bool, CommandResult body) {
    std::lock_guard lock(mutex);
    answers.push_back(std::get<OrderedJson>(body).get<std::string>());
    // The flag is set when the fast answer is delivered, not when its body returns. Set in the
    // body, it could let slow overtake between the two.
    if (answers.back() == "fast") second_done = true;
    changed.notify_all();
  };
  // The slow command is started first, so answers given in order of arrival would come out
  // reversed from what is expected.
  ASSERT_TRUE(dispatcher.invoke_handler({"slow", Json::object(), "main", record}));
  ASSERT_TRUE(dispatcher.invoke_handler({"fast", Json::object(), "main", record}));
  std::unique_lock lock(mutex);
  // The wait has a limit so that a lost answer fails the test. The lock is held again afterwards,
  // which makes reading the answers below sound.
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return answers.size() == 2; }));
  EXPECT_EQ(answers, (std::vector<std::string>{"fast", "slow"}));
}

// Commands that wait (on a peer, a child or the user) run on the blocking pool: however
// many of them wait, a computation still gets a worker.
TEST_F(DispatcherTest, WaitingCommandsDoNotHoldBackComputations) {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  std::vector<std::string> answers;
  // Blocking is the kind under test: declared Async, these waits could take every worker and the
  // computation would not start before they are released.
  table.add({"waits", CommandKind::Blocking, {kMainLabel}, [&](const CommandArgs&, AppHandle&) -> CommandResult {
               std::unique_lock lock(mutex);
               changed.wait(lock, [&] { return released; });
               return OrderedJson("waited");
             }});
  table.add({"computes", CommandKind::Async, {kMainLabel}, [](const CommandArgs&, AppHandle&) -> CommandResult {
               return OrderedJson("computed");
             }});
  auto record = [&](bool, CommandResult body) {
    std::lock_guard lock(mutex);
    answers.push_back(std::get<OrderedJson>(body).get<std::string>());
    changed.notify_all();
  };
  // More waits than the worker pool has threads.
  const std::size_t waits = app.executor().worker_count() + 1;
  for (std::size_t i = 0; i < waits; ++i) ASSERT_TRUE(dispatcher.invoke_handler({"waits", Json::object(), "main", record}));
  // Sent last, after all the waits, so it gets its turn only if they are not in its way.
  ASSERT_TRUE(dispatcher.invoke_handler({"computes", Json::object(), "main", record}));
  {
    std::unique_lock lock(mutex);
    // Wakes at the first answer. No wait can be answered yet, since released is still false, so
    // that answer has to be the computation's.
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return !answers.empty(); }));
    EXPECT_EQ(answers, (std::vector<std::string>{"computed"}));
    // Changed under the mutex, so a body cannot miss it between testing the flag and going to
    // sleep.
    released = true;
    changed.notify_all();
    // Expects one answer for each wait and one for the computation. The bodies and the callback
    // refer to this test's locals, so they must all be through before it returns.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return answers.size() == waits + 1; }));
  }
}

TEST(CommandTable, RefusesARepeatedNameAWindowlessCommandAndAMissingBody) {
  const CommandBody body = [](const CommandArgs&, AppHandle&) -> CommandResult { return OrderedJson(nullptr); };
  CommandTable table;
  // This first entry is valid and makes the name "x" taken. Each refused one below breaks a single
  // rule: a used name even with another kind, an empty window list, and an empty body.
  table.add({"x", CommandKind::Sync, {kMainLabel}, body});
  EXPECT_THROW(table.add({"x", CommandKind::Async, {kMainLabel}, body}), std::logic_error);
  EXPECT_THROW(table.add({"y", CommandKind::Sync, {}, body}), std::logic_error);
  EXPECT_THROW(table.add({"z", CommandKind::Sync, {kMainLabel}, {}}), std::logic_error);
}

}  // namespace
}  // namespace sorvantide::lib
