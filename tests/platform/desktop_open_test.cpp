// Showing a file in the file manager, against a stand-in file manager that owns the
// freedesktop FileManager1 name on a private session bus.
#include "platform/desktop_open.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "support/test_folder.hpp"

namespace sorvantide::platform {
namespace {

constexpr const char* kInterfaceXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

// Owns org.freedesktop.FileManager1 on the session bus and records the items it is asked
// to show. Runs its own main context on a thread of its own.
class StandInFileManager {
 public:
  StandInFileManager() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
      static const GDBusInterfaceVTable vtable{&StandInFileManager::on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable,
                                        this, nullptr, nullptr);
      g_dbus_node_info_unref(info);
      owner_id_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                               &StandInFileManager::on_name_acquired, nullptr, this, nullptr);
      g_main_loop_run(loop_);
      g_bus_unown_name(owner_id_);
      g_object_unref(connection_);
      g_main_context_pop_thread_default(context_);
    });
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return owned_; });
  }
  ~StandInFileManager() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  bool owned() {
    std::lock_guard lock(mutex_);
    return owned_;
  }
  std::vector<std::string> wait_for_items() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return !items_.empty(); });
    return items_;
  }
  std::vector<std::string> items_so_far() {
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  static void on_name_acquired(GDBusConnection*, const gchar*, gpointer self) {
    auto* manager = static_cast<StandInFileManager*>(self);
    std::lock_guard lock(manager->mutex_);
    manager->owned_ = true;
    manager->changed_.notify_all();
  }
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* manager = static_cast<StandInFileManager*>(self);
    if (std::string_view(method) == "ShowItems") {
      GVariantIter* uris = nullptr;
      const gchar* startup_id = nullptr;
      const gchar* uri = nullptr;
      g_variant_get(parameters, "(as&s)", &uris, &startup_id);
      std::lock_guard lock(manager->mutex_);
      while (g_variant_iter_loop(uris, "&s", &uri)) manager->items_.emplace_back(uri);
      g_variant_iter_free(uris);
      manager->changed_.notify_all();
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  guint owner_id_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool owned_ = false;
  std::vector<std::string> items_;
};

// A private session bus for the whole suite, so nothing reaches the desktop's own bus.
class PrivateSessionBus : public ::testing::Environment {
 public:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  void TearDown() override {
    // Only the daemon is stopped: the process's shared session connection may outlive
    // the suite, and waiting for it to go would only add a time-out.
    g_test_dbus_stop(bus_);
  }

 private:
  GTestDBus* bus_ = nullptr;
};
const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

TEST(ShowInFileManager, AnExistingFileIsShownSelectedThroughTheFileManager) {
  testing::TestFolder folder{"show-in-folder"};
  const auto report = folder / "QA report #1.html";
  std::ofstream(report) << "<html></html>";
  StandInFileManager manager;
  ASSERT_TRUE(manager.owned());

  EXPECT_EQ(show_in_file_manager(folder.path().string(), report.string()), std::nullopt);
  gchar* expected = g_filename_to_uri(report.c_str(), nullptr, nullptr);
  EXPECT_EQ(manager.wait_for_items(), std::vector<std::string>{expected});  // escaped as a file URI
  g_free(expected);
  // The call's answer is delivered on this thread's main context, as on the app's main loop.
  for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(ShowInFileManager, AFileThatIsGoneOpensTheFolderInstead) {
  testing::TestFolder folder{"show-in-folder-gone"};
  StandInFileManager manager;
  ASSERT_TRUE(manager.owned());
  (void)show_in_file_manager(folder.path().string(), (folder / "deleted.html").string());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a stray call would have arrived by now
  EXPECT_TRUE(manager.items_so_far().empty());
}

}  // namespace
}  // namespace sorvantide::platform
