/*
 * Holds the JSON readers to the library's own parser as the measure: ordinary documents must give
 * equal values, broken ones must be refused. On top of that come the two rules the readers add, a
 * limit on nesting and, in one of them, no repeated keys. Most checks run through a table that
 * gives the readers one common signature, so a new reader is covered by adding a row.
 */
#include "util/json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace sorvantide::util {
namespace {

// Repeats `open`, puts `inside` in the middle and closes as often: nested(2, "[", "]", "1") gives
// [[1]].
std::string nested(std::size_t depth, const std::string& open = "[", const std::string& close = "]",
                   const std::string& inside = "") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inside;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

struct Reader {
  const char* name;
  std::function<Json(std::string_view)> parse;
};

const Reader kReaders[] = {
    {"parse_json", parse_json},
    {"parse_json_without_duplicate_keys", parse_json_without_duplicate_keys},
    {"parse_json_or_nothing",
     [](std::string_view text) {
       auto parsed = parse_json_or_nothing(text);
       // This reader reports every refusal as an empty optional, so for it the table shows only
       // that a text was refused, not why.
       if (!parsed) throw JsonTooDeep();  // stands for "refused" in the table below
       return *parsed;
     }},
};

TEST(JsonReaders, RefuseNestingDeeperThanTheLimit) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // With the limit at 64, 64 levels pass and 65 do not. The mixed case opens two levels each time:
  // 64 / 2 + 1 = 33 repeats make 66 levels.
  const Case cases[] = {
      {"arrays at the limit", nested(kMaxJsonDepth), true},
      {"arrays one past the limit", nested(kMaxJsonDepth + 1), false},
      {"objects at the limit", nested(kMaxJsonDepth, "{\"a\":", "}", "1"), true},
      {"objects one past the limit", nested(kMaxJsonDepth + 1, "{\"a\":", "}", "1"), false},
      {"mixed, past the limit", nested(kMaxJsonDepth / 2 + 1, "[{\"k\":", "}]", "null"), false},
      // A 400 KB file of brackets only: refused early, never built.
      {"200,000 open brackets", std::string(200'000, '['), false},
      {"deep inside a string is only text", "\"" + std::string(10'000, '[') + "\"", true},
  };
  for (const auto& reader : kReaders) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(reader.name) + ": " + c.name);
      if (c.accepted) {
        EXPECT_EQ(reader.parse(c.text), Json::parse(c.text));
      } else {
        // Written out instead of EXPECT_THROW so that the message can be compared too; an
        // exception of another type leaves the test and fails it.
        try {
          reader.parse(c.text);
          ADD_FAILURE() << "accepted";
        } catch (const JsonTooDeep& error) {
          EXPECT_STREQ(error.what(), "[json.exception.parse_error.190] JSON nested deeper than 64 levels");
        }
      }
    }
  }
}

// Everything that is not nesting behaves as the library's own parser does.
TEST(JsonReaders, ReadOrdinaryDocumentsAsTheLibraryDoes) {
  // Includes the largest unsigned and the smallest signed 64-bit integer, which would lose digits
  // if read as doubles, and a surrogate pair that must become one character.
  const std::string documents[] = {
      "{}", "[]", "null", "true", "-0.5e3", "18446744073709551615", "-9223372036854775808", "\"\\u00e9\\ud83d\\ude00\"",
      R"({"b":[1,{"c":null}],"a":"x","e":{"f":[[],{}]}})", R"([1, 2.5, "three", [false], {"four": 4}])",
  };
  for (const auto& reader : kReaders) {
    for (const auto& text : documents) {
      SCOPED_TRACE(std::string(reader.name) + ": " + text);
      EXPECT_EQ(reader.parse(text), Json::parse(text));
    }
  }
  // The last one is well formed but too large for a double, which the library reports as an error
  // too.
  const std::string broken[] = {"", "{", "[1,]", "{\"a\" 1}", "tru", "\"\\x\"", "[1] 2", "1e999999"};
  for (const auto& text : broken) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parse_json(text), Json::exception);
    EXPECT_THROW(parse_json_without_duplicate_keys(text), Json::exception);
    EXPECT_EQ(parse_json_or_nothing(text), std::nullopt);
  }
}

TEST(JsonReaders, RepeatedKeysAreRefusedOnlyWhereAsked) {
  const std::string text = R"({"outer":{"k":1,"k":2}})";
  EXPECT_EQ(parse_json(text), Json::parse(text));  // the last one wins
  // The message names the repeated key. It is caught as std::runtime_error, which the library's
  // own exceptions do not derive from.
  try {
    parse_json_without_duplicate_keys(text);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "duplicate field `k`");
  }
  // The same key in sibling objects is no repeat.
  EXPECT_NO_THROW(parse_json_without_duplicate_keys(R"([{"k":1},{"k":2}])"));
}

}  // namespace
}  // namespace sorvantide::util
