/*
 * Checks that DocumentStore keeps one current document per workspace, replaces it on publish and
 * forgets it on clear. A publish turns a ParsedDocument into a numbered snapshot, and that number
 * is the handle for find() and for a clear() aimed at one document. The numbers form one sequence
 * shared by both workspaces, so they also order publishes made in different workspaces. A snapshot
 * that a caller holds stays usable after the store has let go of it, because segment lookups run
 * on the snapshot and not on the store.
 */
#include <gtest/gtest.h>

#include <thread>

#include "document/document_store.hpp"

namespace sorvantide::document {
namespace {

// The prefix keeps the ids of two documents apart: "q" gives q_1_0 and q_2_0, so finding p_2_0 in
// the second document would mean that its index still held the first one's segments.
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

// Every segment of a large document is found by its id (the index wraps around its table
// and lets ids collide), an id no segment has is not, and of a repeated id (which the
// reader never makes) the first segment answers.
TEST(DocumentStoreTest, FindsEverySegmentOfALargeDocument) {
  ParsedDocument doc;
  for (int i = 0; i < 20000; ++i) doc.segments.push_back(Segment{.id = "u" + std::to_string(i) + "_1_0"});
  doc.segments.push_back(Segment{.id = "u7_1_0", .display_id = "repeat"});
  doc.segments.push_back(Segment{.id = "", .display_id = "empty"});
  DocumentStore store;
  const auto open = store.publish(kCheckWorkspace, "/large.sdlxliff", "d", std::move(doc));
  const auto& segments = open->parsed().segments;
  // Addresses are compared, so a copy with an equal id would not pass. The bound leaves out the
  // last segment, whose id is empty and which is checked on its own below. Index 20000 is the
  // repeated u7_1_0: its lookup answers &segments[7], so comparing it with its own address would
  // fail.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    if (i == 20000) continue;
    ASSERT_EQ(open->find_segment(segments[i].id), &segments[i]) << segments[i].id;
  }
  EXPECT_EQ(open->find_segment("u7_1_0"), &segments[7]);
  EXPECT_EQ(open->find_segment("")->display_id, "empty");
  // Near misses: one past the last number, a real id cut short and a real id with a trailing
  // space, so an index that matched prefixes or trimmed its input would show up here.
  for (const char* missing : {"u20000_1_0", "u1_1", "x", "u1_1_0 "}) EXPECT_EQ(open->find_segment(missing), nullptr) << missing;

  // With no segments the empty id finds nothing, although the same lookup found a segment above:
  // an empty id is an ordinary key.
  const auto empty = store.publish(kPracticeWorkspace, "", "d", ParsedDocument{});
  EXPECT_EQ(empty->find_segment("u1_1_0"), nullptr);
  EXPECT_EQ(empty->find_segment(""), nullptr);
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
  // Without a version, clear() closes whatever the workspace has open; here nothing is left, so it
  // reports false.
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
  // Eight threads with fifty publishes each use up the numbers 1 to 400. Which workspace receives
  // 400 depends on scheduling, hence the larger of the two. If the publish numbered 399 finished
  // late and replaced 400 in the same workspace, the maximum could fall short.
  EXPECT_EQ(std::max(store.current(kCheckWorkspace)->version(), store.current(kPracticeWorkspace)->version()), 400u);
}

}  // namespace
}  // namespace sorvantide::document
