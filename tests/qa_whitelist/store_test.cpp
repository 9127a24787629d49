/*
 * Drives the whitelist store within one process and checks its returned lists, its error messages
 * and the exact text of its file. The tables of cases open a fresh folder per case, so nothing
 * stored by one case reaches the next. Refused calls are compared by message through a helper that
 * gives an empty string on success, which lets one expectation cover both outcomes. Where a call
 * must fail, the file text is usually read before and after to show that the stored list did not
 * change.
 */
#include <gtest/gtest.h>

#include <functional>

#include "qa_whitelist/store.hpp"
#include "store_fixture.hpp"
#include "util/file_lock.hpp"

namespace sorvantide::qa_whitelist {
namespace {

// Only a StoreError becomes text. Any other exception passes through and fails the test, so an
// unexpected kind of error is not mistaken for a refusal.
std::string error_of(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const StoreError& error) {
    return error.what();
  }
  return "";
}

// Counts pieces, not bytes: repeat("é", 8'192) is 16,384 bytes long.
std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(WhitelistValidation, ListsOutsideTheLimitsAreRefusedBeforeTheFileIsTouched) {
  // `valid` decides both the expected message and whether the file's absence is checked
  // afterwards.
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    bool valid;
  };
  // "é" is two bytes in UTF-8 but one UTF-16 unit: the byte count is what counts.
  const std::vector<Case> cases = {
      {"10,000 entries", numbered(10'000), true},
      {"10,001 entries", numbered(10'001), false},
      {"16,384 bytes", {entry("untranslated", repeat("é", 8'192))}, true},
      {"16,385 bytes in 8,193 characters", {entry("untranslated", repeat("é", 8'192) + "a")}, false},
      {"16,384 bytes with blanks around", {entry("untranslated", " " + repeat("a", 16'382) + " ")}, true},
      {"only blanks", {entry("repeated-word", "  \t ")}, false},
      {"only an ideographic space", {entry("repeated-word", "\u3000")}, false},
      {"empty", {entry("repeated-word", "")}, false},
      {"unknown rule", {entry("spelling", "word")}, false},
      {"every known rule, any language or category text",
       {entry("foreign-residual", "a", "xx-invalid"), entry("uppercase-missing", "B"), entry("camelcase-missing", "cC"),
        entry("untranslated", "d"), entry("repeated-word", "e e"), entry("lt-typos", "f", "de", ""),
        entry("lt-recommended-spelling", "g", std::nullopt, "Anything")},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFolder folder;
    auto store = folder.store();
    // The same list goes in as the import, as `next` and as `previous`, so a bad entry is refused
    // in each position, even in a list that is just being deleted from. For a valid list the calls
    // build on one another: the first stores it, the second finds it already there, the third
    // removes it. With 10,000 entries the second call passes only because stored entries are not
    // added again.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { store.import_entries(c.entries); },
             [&] { store.update({}, c.entries); },
             [&] { store.update(c.entries, {}); },
         }) {
      EXPECT_EQ(error_of(call), c.valid ? "" : kInvalidEntries);
    }
    if (!c.valid) {
      EXPECT_FALSE(folder.exists()) << "an invalid argument list must not touch the file";
    }
  }
}

TEST(WhitelistLoad, TakesTheOlderListOverOncePerOrigin) {
  StoreFolder folder;
  auto store = folder.store();
  // An empty older list still records its origin, as the file text below shows. That is why the
  // same origin's later offer of "A" is ignored.
  EXPECT_TRUE(store.load("sorvantide://localhost", {}).empty());
  EXPECT_EQ(folder.read(), "{\n  \"entries\": [],\n  \"migratedOrigins\": [\n    \"sorvantide://localhost\"\n  ]\n}");

  // The first origin already took its list over; a second origin takes its own once.
  EXPECT_TRUE(store.load("sorvantide://localhost", {entry("untranslated", "A", "en")}).empty());
  // The second entry repeats the first and is dropped. The other two stay because a different or
  // absent language makes a different entry, so indexes 0, 2 and 3 are expected.
  const auto legacy = std::vector<Entry>{entry("untranslated", "A", "en"), entry("untranslated", "A", "en"),
                                         entry("untranslated", "A", "de"), entry("untranslated", "B")};
  const auto first = store.load("http://localhost:5173", legacy);
  EXPECT_EQ(first, (std::vector<Entry>{legacy[0], legacy[2], legacy[3]}));
  // The origin is recorded by now, so "C" is ignored and the call answers with the list as stored.
  EXPECT_EQ(store.load("http://localhost:5173", {entry("untranslated", "C")}), first);
}

TEST(WhitelistLoad, AnOlderListThatBreaksTheRulesFailsAndStaysToBeTakenOver) {
  struct Case {
    const char* name;
    std::size_t stored;  // entries already in the file
    std::vector<Entry> legacy;
  };
  std::vector<Entry> with_invalid = numbered(3, "old");
  // Placed at index 1, the oversized entry has valid ones on both sides. A load that kept the
  // valid part, or stopped at the bad entry, would change the file and fail the comparison below.
  with_invalid.insert(with_invalid.begin() + 1, entry("untranslated", repeat("x", 16'385)));
  // The last case has no bad entry: 9,998 stored plus 3 older ones make 10,001, so the limit also
  // applies to the merged list.
  const std::vector<Case> cases = {
      {"10,001 legacy entries", 0, numbered(10'001, "old")},
      {"an expression of 16,385 bytes among valid ones", 5, with_invalid},
      {"an expression of only blanks", 5, {entry("untranslated", "kept"), entry("untranslated", "   ")}},
      {"an unknown rule", 5, {entry("spelling", "word")}},
      {"valid entries that would take the list past 10,000", 9'998, numbered(3, "old")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFolder folder;
    auto store = folder.store();
    if (c.stored > 0) store.import_entries(numbered(c.stored, "stored"));
    // With nothing stored there is no file yet, and both that state and the state after the failed
    // load are compared as an empty string.
    const std::string before = folder.exists() ? folder.read() : "";
    EXPECT_EQ(error_of([&] { store.load("sorvantide://localhost", c.legacy); }), kInvalidEntries);
    EXPECT_EQ(folder.exists() ? folder.read() : "", before) << "a failed load leaves the file as it was";
    EXPECT_TRUE(folder.strays().empty());
  }

  // Once the older list is valid again it is taken over in full: nothing was lost.
  StoreFolder folder;
  auto store = folder.store();
  // The refused load must not record the origin. If it did, the next load from the same origin
  // would ignore its 10,000 entries and return an empty list.
  EXPECT_EQ(error_of([&] { store.load("sorvantide://localhost", numbered(10'001, "old")); }), kInvalidEntries);
  EXPECT_EQ(store.load("sorvantide://localhost", numbered(10'000, "old")).size(), 10'000u);
}

TEST(WhitelistLoad, AnOriginOver512BytesIsRefused) {
  StoreFolder folder;
  auto store = folder.store();
  EXPECT_EQ(error_of([&] { store.load(std::string(512, 'o'), {}); }), "");
  EXPECT_EQ(error_of([&] { store.load(std::string(513, 'o'), {}); }), kInvalidOrigin);
}

TEST(WhitelistUpdate, AppliesOnlyTheDifferenceOfThePagesTwoLists) {
  const auto a = entry("uppercase-missing", "ABC", "en");
  const auto b = entry("uppercase-missing", "DEF", "en");
  const auto typo = entry("lt-typos", "Zeug", "de", "Possible Typo");
  // `stored` is what the file holds, `previous` and `next` are the two lists a page sends, and
  // `expected` is both the answer and the stored result.
  struct Case {
    const char* name;
    std::vector<Entry> stored, previous, next, expected;
  };
  // Entries are matched without their category name, yet a changed name counts as a change. In the
  // second case "Possible Typo" is in `previous` and "TYPOS" in `next`, so the old entry goes and
  // the new one is appended after `a`. In the fifth case `a` is in both lists, which makes no
  // difference to apply, so the stored list stays {b} and the other window's delete holds.
  const std::vector<Case> cases = {
      {"a delete keeps what another window added meanwhile", {a, b}, {a}, {}, {b}},
      {"a changed category name replaces the entry and moves it to the end",
       {typo, a},
       {typo, a},
       {a, entry("lt-typos", "Zeug", "de", "TYPOS")},
       {a, entry("lt-typos", "Zeug", "de", "TYPOS")}},
      {"entries that differ only in language are both kept",
       {a},
       {a},
       {a, entry("uppercase-missing", "ABC", "de")},
       {a, entry("uppercase-missing", "ABC", "de")}},
      {"entries that differ only in category name are one entry; the first wins",
       {},
       {},
       {entry("lt-typos", "Zeug", "de", "X"), entry("lt-typos", "Zeug", "de", "Y")},
       {entry("lt-typos", "Zeug", "de", "X")}},
      {"an entry the other window deleted stays deleted when this one keeps it", {b}, {a, b}, {a, b}, {b}},
      {"an addition that is already stored is not repeated", {a}, {}, {a}, {a}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFolder folder;
    auto store = folder.store();
    // An update from an empty `previous` is a pure addition, which fills the store for the case.
    store.update({}, c.stored);
    EXPECT_EQ(store.update(c.previous, c.next), c.expected);
    // Reads the list again, so an answer that was computed but not written would be noticed.
    EXPECT_EQ(store.entries(), c.expected);
  }
}

TEST(WhitelistImport, CountsAddedAndDuplicateEntries) {
  StoreFolder folder;
  auto store = folder.store();
  store.import_entries({entry("untranslated", "Hello world", "en")});
  // The first entry repeats a stored one and the third repeats the second within the same call,
  // since the category name does not set entries apart. That gives 1 added and 2 duplicates out of
  // 3.
  const auto outcome = store.import_entries({entry("untranslated", "Hello world", "en"),
                                             entry("repeated-word", "das das", "de"),
                                             entry("repeated-word", "das das", "de", "ignored category")});
  EXPECT_EQ(outcome.added, 1u);
  EXPECT_EQ(outcome.duplicates, 2u);
  EXPECT_EQ(expressions(outcome.entries), (std::vector<std::string>{"Hello world", "das das"}));
}

TEST(WhitelistFile, IsWrittenInTheDocumentedShape) {
  StoreFolder folder;
  auto store = folder.store();
  store.import_entries({entry("lt-typos", "Zeug", "de", "Possible Typo"), entry("untranslated", "iOS \"x\"")});
  // The whole text is compared, so key order, indentation and the lack of a final newline are
  // fixed here. The second entry has no language or category, and those keys are left out rather
  // than written as null.
  EXPECT_EQ(folder.read(),
            "{\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"rule\": \"lt-typos\",\n"
            "      \"expression\": \"Zeug\",\n"
            "      \"language\": \"de\",\n"
            "      \"categoryName\": \"Possible Typo\"\n"
            "    },\n"
            "    {\n"
            "      \"rule\": \"untranslated\",\n"
            "      \"expression\": \"iOS \\\"x\\\"\"\n"
            "    }\n"
            "  ],\n"
            "  \"migratedOrigins\": []\n"
            "}");
  EXPECT_TRUE(folder.strays().empty()) << "no temporary file is left after a write";
  // The export has its own shape: keys in alphabetical order, a format name and a version, and no
  // list of origins.
  EXPECT_EQ(serialize_export(store.entries()),
            "{\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"categoryName\": \"Possible Typo\",\n"
            "      \"expression\": \"Zeug\",\n"
            "      \"language\": \"de\",\n"
            "      \"rule\": \"lt-typos\"\n"
            "    },\n"
            "    {\n"
            "      \"expression\": \"iOS \\\"x\\\"\",\n"
            "      \"rule\": \"untranslated\"\n"
            "    }\n"
            "  ],\n"
            "  \"format\": \"sorvantide-whitelist\",\n"
            "  \"version\": 1\n"
            "}");
}

TEST(WhitelistFile, ABrokenStoredFileFailsWithTheReadersMessageAndStaysAsItWas) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // a part of the message
  };
  // In the repeated `rule` case both values are known rules, so the repetition itself must cause
  // the error.
  const std::vector<Case> cases = {
      {"not JSON", "{\"entries\": [", "parse error"},
      {"no entries", "{\"migratedOrigins\": []}", "missing field `entries`"},
      {"an entry without expression", "{\"entries\": [{\"rule\": \"untranslated\"}]}", "missing field `expression`"},
      {"a repeated key in an entry",
       "{\"entries\": [{\"rule\": \"untranslated\", \"expression\": \"a\", \"rule\": \"lt-typos\"}]}",
       "duplicate field `rule`"},
      {"a repeated top-level key", "{\"entries\": [], \"entries\": []}", "duplicate field `entries`"},
      {"an invalid stored entry", "{\"entries\": [{\"rule\": \"nonsense\", \"expression\": \"a\"}]}",
       kInvalidEntries},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFolder folder;
    folder.write(c.text);
    auto store = folder.store();
    // `error` needs to be just a part of the message. A call that succeeds gives an empty string,
    // in which no part is found, so the expectation fails then too.
    EXPECT_NE(error_of([&] { store.import_entries({entry("untranslated", "new")}); }).find(c.error), std::string::npos)
        << error_of([&] { store.entries(); });
    // An import normally rewrites the file; when the old text cannot be read it must stay byte for
    // byte, or the user's list would be lost.
    EXPECT_EQ(folder.read(), c.text);
  }
}

TEST(WhitelistFile, NullOptionalFieldsAndUnknownKeysAreAccepted) {
  StoreFolder folder;
  // A null language or category reads as absent, a null origin list is accepted, and the unknown
  // `note` key does not stop the reading.
  folder.write(
      "{\"entries\": [{\"rule\": \"untranslated\", \"expression\": \"a\", \"language\": null, \"categoryName\": null, "
      "\"note\": 1}], \"migratedOrigins\": null}");
  EXPECT_EQ(folder.store().entries(), (std::vector<Entry>{entry("untranslated", "a")}));
}

TEST(WhitelistLock, ACommandGivesUpWithAClearMessageWhileAnotherHolderKeepsTheLock) {
  StoreFolder folder;
  folder.store().import_entries({entry("untranslated", "kept")});
  const std::string before = folder.read();
  auto held = util::lock_file_exclusively(folder.path() / kLockFileName, std::chrono::milliseconds(0));
  // Asserted, because without the lock in hand the busy message below could not be expected.
  ASSERT_TRUE(std::holds_alternative<util::FileLock>(held));
  // A wait of 20 ms keeps the test short, as the lock is held for the whole of the refused call.
  auto store = folder.store(StoreOptions{std::chrono::milliseconds(20), {}});
  EXPECT_EQ(error_of([&] { store.import_entries({entry("untranslated", "new")}); }), kStoreBusy);
  EXPECT_EQ(folder.read(), before);
  // Assigning the string alternative destroys the FileLock that the variant held.
  held = std::string("released");  // closing the lock file lets the next command in
  EXPECT_EQ(error_of([&] { store.import_entries({entry("untranslated", "new")}); }), "");
}

TEST(WhitelistLock, AFolderThatCannotBeCreatedGivesTheSystemsMessage) {
  testing::TestFolder root("whitelist-blocked");
  // The temporary stream closes at the end of this statement, leaving a regular file where the
  // store's path needs a folder.
  std::ofstream(root / "file") << "x";
  WhitelistStore store(root / "file" / "com.sorvantide.vexum");
  // Even a plain read reports the failure, so a blocked folder is not taken for an empty list.
  EXPECT_NE(error_of([&] { store.entries(); }).find("Not a directory"), std::string::npos);
}

}  // namespace
}  // namespace sorvantide::qa_whitelist
