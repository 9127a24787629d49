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
  EXPECT_EQ(store.current(), nullptr);
  auto first = store.publish("/a.sdlxliff", "d1", two_segments("p"));
  auto second = store.publish("/b.sdlxliff", "d2", two_segments("q"));
  EXPECT_EQ(first->version() + 1, second->version());
  EXPECT_EQ(store.current(), second);
  ASSERT_NE(second->find_segment("q_2_0"), nullptr);
  EXPECT_EQ(second->find_segment("q_2_0")->display_id, "2");
  EXPECT_EQ(second->find_segment("p_2_0"), nullptr);
  // A reader holding the old snapshot keeps a working document.
  ASSERT_NE(first->find_segment("p_1_0"), nullptr);
}

TEST(DocumentStoreTest, ClearOnlyForgetsTheNamedVersion) {
  DocumentStore store;
  auto doc = store.publish("/a.sdlxliff", "d", two_segments("p"));
  EXPECT_FALSE(store.clear(doc->version() + 1));
  EXPECT_EQ(store.current(), doc);
  EXPECT_TRUE(store.clear(doc->version()));
  EXPECT_EQ(store.current(), nullptr);
  EXPECT_FALSE(store.clear());
}

TEST(DocumentStoreTest, ConcurrentPublishesLeaveTheHighestVersion) {
  DocumentStore store;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&store, i] {
      for (int k = 0; k < 50; ++k) store.publish("/f" + std::to_string(i), "d", two_segments("s"));
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_NE(store.current(), nullptr);
  EXPECT_EQ(store.current()->version(), 400u);
}

}  // namespace
}  // namespace sorvantide::document
