// The file manager and the default applications through GIO: the desktop's standard
// org.freedesktop.FileManager1 call shows a file selected in its folder; where no file manager
// answers it, the folder itself is opened.

#include <gio/gio.h>

#include <memory>
#include <string>

#include "host/commands/file_identity.h"
#include "host/shell/desktop_services.h"

namespace palvix::shell {

namespace {

std::string uri_of(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  std::string text = uri;
  g_free(uri);
  g_object_unref(file);
  return text;
}

// what opens the failure sentence, so it is a capitalised phrase or a file name.
Status launch_default(const std::string& uri, const std::string& what) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return ok_status();
  Error failure{what + " could not be opened (" + error->message + ")."};
  g_error_free(error);
  return failure;
}

// Runs when the ShowItems call is answered, fails or times out. It takes over the string allocated
// in show_in_folder and frees it on either path.
void folder_instead(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> folder_uri(static_cast<std::string*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return;
  }
  g_error_free(error);
  (void)launch_default(*folder_uri, "The folder");
}

class GioFileLauncher final : public commands::FileLauncher {
 public:
  // Once the call is sent, ok means only that: the fallback runs later and its result is dropped.
  // Without a session bus the folder is opened at once and that result is returned.
  Status show_in_folder(const std::string& path) override {
    const std::string folder_uri = uri_of(commands::folder_of(path));
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return launch_default(folder_uri, "The folder");
    const std::string uri = uri_of(path);
    // The "^as" format needs a null-terminated array. g_variant_new copies the strings, so these
    // locals may go before the answer comes.
    const gchar* uris[] = {uri.c_str(), nullptr};
    // Answered later; the window goes on meanwhile.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                           nullptr, folder_instead, new std::string(folder_uri));
    // The pending call holds its own reference to the connection.
    g_object_unref(bus);
    return ok_status();
  }

  Status open(const std::string& path) override {
    return launch_default(uri_of(path), commands::file_name_of(path));
  }
};

}  // namespace

std::unique_ptr<commands::FileLauncher> create_file_launcher() {
  return std::make_unique<GioFileLauncher>();
}

}  // namespace palvix::shell
