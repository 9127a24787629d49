#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "host/gobject_ptr.hpp"

namespace sorvantide::host {
namespace {

// A plain GObject that records when it is finalised.
struct Watched {
  Watched() : object(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr))) {
    g_object_weak_ref(object, [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; }, &gone);
  }
  GObject* object;
  bool gone = false;
};

// Each way a hold can travel through callbacks: the caller's own reference is dropped
// first, so the object lives exactly as long as the holds.
TEST(GObjectRefTest, EveryCopyHoldsOneReferenceUntilItGoes) {
  struct Case {
    const char* what;
    std::function<void(GObjectRef<GObject>)> use;
  };
  std::vector<std::function<void()>> kept;
  const std::vector<Case> cases = {
      {"dropped unused", [](GObjectRef<GObject>) {}},
      {"copied into a callback that never runs", [](GObjectRef<GObject> ref) { std::function<void()> f = [ref] {}; }},
      {"moved through several owners",
       [](GObjectRef<GObject> ref) {
         GObjectRef<GObject> a = std::move(ref);
         GObjectRef<GObject> b;
         b = a;
         a.reset();
         b = GObjectRef<GObject>();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Watched watched;
    {
      auto ref = GObjectRef<GObject>::retain(watched.object);
      g_object_unref(watched.object);  // the creator's reference
      EXPECT_FALSE(watched.gone);
      c.use(ref);
      EXPECT_FALSE(watched.gone);  // `ref` still holds it
    }
    EXPECT_TRUE(watched.gone);
  }

  // A copy kept elsewhere keeps the object after the first hold goes.
  Watched watched;
  auto adopted = GObjectRef<GObject>::adopt(watched.object);
  std::function<void()> later = [copy = adopted] {};
  adopted.reset();
  EXPECT_FALSE(watched.gone);
  later = nullptr;
  EXPECT_TRUE(watched.gone);
}

}  // namespace
}  // namespace sorvantide::host
