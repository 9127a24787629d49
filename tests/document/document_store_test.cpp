#include <gtest/gtest.h>

#include <thread>

#include "document/document_store.hpp"

namespace sorvantide::document {
namespace {

ParsedDocument two_segments(const std::string& prefix) {
  ParsedDocument doc;
  doc.segments.push_back(Segment{.id = prefix + "_1_0", .display_id = "1"});
  doc.segments.push_back(Segment{.id = prefix + "_2_0", .display_id = "2"});
  return doc;
}

TEST(DocumentStoreTest, PublishesVersionsAndFindsSegmentsById) {
  DocumentStore store;
  EXPECT_EQ(store.current(kCheckWorkspace), nullptr);
  EXPECT_FALSE(store.any_open());
  auto first = store.publish(kCheckWorkspace, "/a.sdlxliff", "d1", two_segments("p"));
  auto second = store.publish(kCheckWorkspace, "/b.sdlxliff", "d2", two_segments("q"));
  EXPECT_EQ(first->version() + 1, second->version());
  EXPECT_EQ(store.current(kCheckWorkspace), second);
  EXPECT_EQ(store.find(second->version()), second);
  EXPECT_EQ(store.find(first->version()), nullptr) << "a replaced document is no longer open";
  ASSERT_NE(second->find_segment("q_2_0"), nullptr);
  EXPECT_EQ(second->find_segment("q_2_0")->display_id, "2");
  EXPECT_EQ(second->find_segment("p_2_0"), nullptr);
  // A reader holding the old snapshot keeps a working document.
  ASSERT_NE(first->find_segment("p_1_0"), nullptr);
}

TEST(DocumentStoreTest, EachWorkspaceKeepsItsOwnDocument) {
  DocumentStore store;
  auto check = store.publish(kCheckWorkspace, "/claims.sdlxliff", "d1", two_segments("c"));
  auto practice = store.publish(kPracticeWorkspace, "", "d2", two_segments("t"));
  EXPECT_EQ(store.current(kCheckWorkspace), check) << "the practice document does not replace the user's";
  EXPECT_EQ(store.current(kPracticeWorkspace), practice);
  EXPECT_EQ(store.find(check->version()), check);
  EXPECT_EQ(store.find(practice->version()), practice);
  EXPECT_EQ(practice->workspace(), kPracticeWorkspace);

  EXPECT_FALSE(store.clear(kPracticeWorkspace, check->version())) << "a workspace closes only its own document";
  EXPECT_TRUE(store.clear(kPracticeWorkspace, practice->version()));
  EXPECT_EQ(store.current(kPracticeWorkspace), nullptr);
  EXPECT_EQ(store.current(kCheckWorkspace), check);
  EXPECT_TRUE(store.any_open());
}

TEST(DocumentStoreTest, ClearOnlyForgetsTheNamedVersion) {
  DocumentStore store;
  auto doc = store.publish(kCheckWorkspace, "/a.sdlxliff", "d", two_segments("p"));
  EXPECT_FALSE(store.clear(kCheckWorkspace, doc->version() + 1));
  EXPECT_EQ(store.current(kCheckWorkspace), doc);
  EXPECT_TRUE(store.clear(kCheckWorkspace, doc->version()));
  EXPECT_EQ(store.current(kCheckWorkspace), nullptr);
  EXPECT_FALSE(store.clear(kCheckWorkspace));
}

TEST(DocumentStoreTest, ClosingAWorkspaceLeavesTheOtherAndLaterOpensStillOpen) {
  DocumentStore store;
  auto practice = store.publish(kPracticeWorkspace, "", "d", two_segments("t"));
  store.publish(kCheckWorkspace, "/a.sdlxliff", "d", two_segments("p"));
  store.clear(kCheckWorkspace);
  EXPECT_EQ(store.current(kCheckWorkspace), nullptr);
  EXPECT_EQ(store.current(kPracticeWorkspace), practice);
  auto next = store.publish(kCheckWorkspace, "/b.sdlxliff", "d", two_segments("q"));
  EXPECT_EQ(store.current(kCheckWorkspace), next) << "a parse begun after the close opens";
}

TEST(DocumentStoreTest, ConcurrentPublishesLeaveTheHighestVersion) {
  DocumentStore store;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&store, i] {
      const char* workspace = i % 2 == 0 ? kCheckWorkspace : kPracticeWorkspace;
      for (int k = 0; k < 50; ++k) store.publish(workspace, "/f" + std::to_string(i), "d", two_segments("s"));
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_NE(store.current(kCheckWorkspace), nullptr);
  ASSERT_NE(store.current(kPracticeWorkspace), nullptr);
  EXPECT_EQ(std::max(store.current(kCheckWorkspace)->version(), store.current(kPracticeWorkspace)->version()), 400u);
}

}  // namespace
}  // namespace sorvantide::document
