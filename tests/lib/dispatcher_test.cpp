#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "fake_app.hpp"
#include "lib/dispatcher.hpp"
#include "lib/startup.hpp"

namespace sorvantide::lib {
namespace {

struct Answer {
  bool ok = false;
  std::string body;  // JSON text, or the raw text of a TextReply
};

std::string body_text(const CommandResult& result) {
  if (const auto* text = std::get_if<TextReply>(&result)) return text->text;
  return std::get<OrderedJson>(result).dump();
}

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : app(default_window_configs()), dispatcher(table, app) {
    // A command taking one parameter of every kind, in this order.
    table.add({"every_kind", CommandKind::Sync, [](const CommandArgs& args, AppHandle&) -> CommandResult {
                 OrderedJson out;
                 out["text"] = args.text("text");
                 out["optionalText"] = args.optional_text("optionalText").value_or("<absent>");
                 out["flag"] = args.boolean("flag");
                 out["bytes"] = args.byte_list("bytes");
                 out["names"] = args.text_list("names");
                 return out;
               }});
    table.add({"fails_plain", CommandKind::Sync, [](const CommandArgs&, AppHandle&) -> CommandResult {
                 throw CommandFailure("File not found");
               }});
    table.add({"fails_record", CommandKind::Async, [](const CommandArgs&, AppHandle&) -> CommandResult {
                 throw CommandFailure(CommandError{"invalid_url", "Invalid URL 'x': bad", std::nullopt, false});
               }});
    table.add({"throws_other", CommandKind::Sync, [](const CommandArgs&, AppHandle&) -> CommandResult {
                 throw std::runtime_error("disk on fire");
               }});
    table.add({"big_text", CommandKind::Sync, [](const CommandArgs&, AppHandle&) -> CommandResult {
                 return TextReply{"line \"one\"\n"};
               }});
  }

  // Dispatches and waits for the single answer; fails the test on a second answer.
  Answer call(const std::string& name, Json args) {
    auto answers = std::make_shared<std::vector<Answer>>();
    auto mutex = std::make_shared<std::mutex>();
    std::promise<void> first;
    auto done = first.get_future();
    auto first_ptr = std::make_shared<std::promise<void>>(std::move(first));
    const bool handled = dispatcher.invoke_handler(
        {name, std::move(args), "main", [answers, mutex, first_ptr](bool ok, CommandResult body) {
           std::lock_guard lock(*mutex);
           answers->push_back({ok, body_text(body)});
           if (answers->size() == 1) first_ptr->set_value();
         }});
    if (!handled) return {false, Dispatcher::not_found_message(name)};
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    std::lock_guard lock(*mutex);
    EXPECT_EQ(answers->size(), 1u);
    return answers->front();
  }

  CommandTable table;
  testing::FakeApp app;
  Dispatcher dispatcher;
};

TEST_F(DispatcherTest, DecodesArgumentsAndRejectsTheFirstBadOne) {
  const Json good = {{"text", "a"}, {"flag", true}, {"bytes", {0, 255}}, {"names", {"x", "y"}}};
  struct Case {
    const char* what;
    Json args;
    bool ok;
    std::string expected;
  };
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
  const std::vector<Case> cases = {
      {"all present, optional missing", good, true,
       R"({"text":"a","optionalText":"<absent>","flag":true,"bytes":[0,255],"names":["x","y"]})"},
      {"optional null counts as absent", with("optionalText", nullptr), true,
       R"({"text":"a","optionalText":"<absent>","flag":true,"bytes":[0,255],"names":["x","y"]})"},
      {"missing key names command and key", without("text"), false,
       R"("invalid args `text` for command `every_kind`: command every_kind missing required key text")"},
      {"null required key is missing", with("flag", nullptr), false,
       R"("invalid args `flag` for command `every_kind`: command every_kind missing required key flag")"},
      {"number where text is required", with("text", 5), false,
       R"("invalid args `text` for command `every_kind`: invalid type: number, expected a string")"},
      {"byte above 255", with("bytes", Json::array({1, 256})), false,
       R"("invalid args `bytes` for command `every_kind`: invalid value: 256, expected u8")"},
      {"negative byte", with("bytes", Json::array({-1})), false,
       R"("invalid args `bytes` for command `every_kind`: invalid value: -1, expected u8")"},
      {"list with a non-string", with("names", Json::array({"x", 1})), false,
       R"("invalid args `names` for command `every_kind`: invalid type: number, expected a string")"},
      {"first bad parameter wins", Json::object(), false,
       R"("invalid args `text` for command `every_kind`: command every_kind missing required key text")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Answer answer = call("every_kind", c.args);
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.body, c.expected);
  }
}

TEST_F(DispatcherTest, MatchesNamesExactly) {
  for (const char* name : {"EVERY_KIND", "every_kind ", "every", "", "every_kindx"}) {
    SCOPED_TRACE(name);
    const Answer answer = call(name, Json::object());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.body, std::string("Command ") + name + " not found");
  }
}

TEST_F(DispatcherTest, ErrorsKeepTheirWireForm) {
  EXPECT_EQ(call("fails_plain", Json::object()).body, R"("File not found")");
  const Answer record = call("fails_record", Json::object());
  EXPECT_FALSE(record.ok);
  EXPECT_EQ(record.body, R"({"code":"invalid_url","message":"Invalid URL 'x': bad","status":null,"retryable":false})");
  const Answer stray = call("throws_other", Json::object());
  EXPECT_FALSE(stray.ok);
  EXPECT_EQ(stray.body, R"("disk on fire")");
}

TEST_F(DispatcherTest, TextRepliesTravelUnescaped) {
  const Answer answer = call("big_text", Json::object());
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.body, "line \"one\"\n");
}

TEST_F(DispatcherTest, SynchronousCommandsAnswerInArrivalOrderBeforeReturning) {
  std::vector<int> order;
  table.add({"record_order", CommandKind::Sync, [&order](const CommandArgs& args, AppHandle&) -> CommandResult {
               order.push_back(std::stoi(args.text("n")));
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
  std::mutex mutex;
  std::condition_variable changed;
  bool second_done = false;
  std::vector<std::string> answers;
  table.add({"slow", CommandKind::Async, [&](const CommandArgs&, AppHandle&) -> CommandResult {
               std::unique_lock lock(mutex);
               changed.wait(lock, [&] { return second_done; });
               return OrderedJson("slow");
             }});
  table.add({"fast", CommandKind::Async, [](const CommandArgs&, AppHandle&) -> CommandResult {
               return OrderedJson("fast");
             }});
  auto record = [&](bool, CommandResult body) {
    std::lock_guard lock(mutex);
    answers.push_back(std::get<OrderedJson>(body).get<std::string>());
    if (answers.back() == "fast") second_done = true;
    changed.notify_all();
  };
  ASSERT_TRUE(dispatcher.invoke_handler({"slow", Json::object(), "main", record}));
  ASSERT_TRUE(dispatcher.invoke_handler({"fast", Json::object(), "main", record}));
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return answers.size() == 2; }));
  EXPECT_EQ(answers, (std::vector<std::string>{"fast", "slow"}));
}

TEST(CommandTable, RefusesARepeatedName) {
  CommandTable table;
  table.add({"x", CommandKind::Sync, {}});
  EXPECT_THROW(table.add({"x", CommandKind::Async, {}}), std::logic_error);
}

}  // namespace
}  // namespace sorvantide::lib
