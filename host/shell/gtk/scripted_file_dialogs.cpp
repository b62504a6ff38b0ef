// Test builds only: the folder picker and save dialog answered by the test through the folder
// named by test_switches::kDialogDir. Each dialog appends a line to requests.log there (the
// request, its title and the folder it opens in, separated by tabs) and takes the first line of
// answers: "cancel" or a path. No answer left means cancel. Like a real dialog it
// keeps the main loop turning for a moment, so requests that arrive meanwhile meet the same
// re-entrancy.
#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "base/test_switches.h"
#include "host/commands/file_dialogs.h"
#include "host/shell/gtk/dialog_folders.h"

namespace palvix::shell::gtk {

namespace {

class ScriptedFileDialogs final : public commands::FileDialogs {
 public:
  explicit ScriptedFileDialogs(std::string dir) : dir_(std::move(dir)) {}

  std::optional<std::string> pick_folder() override {
    auto folder = answer("pick_folder", kPickFolderTitle);
    if (folder) folders_.remember_folder(*folder);
    return folder;
  }

  std::optional<std::string> choose_save_path(const commands::SaveDialogOptions& options) override {
    std::string request = "save_file " + options.proposed_name + " " + options.filter_name;
    for (const auto& extension : options.extensions) request += " " + extension;
    auto file = answer(request, kSaveTitle);
    if (file) folders_.remember_file(*file);
    return file;
  }

 private:
  std::optional<std::string> answer(const std::string& request, const char* title) {
    std::ofstream(dir_ + "/requests.log", std::ios::app)
        << request << '\t' << title << '\t' << folders_.start_folder() << "\n";
    spin_main_loop(dialog_milliseconds());
    const std::string answers_path = dir_ + "/answers";
    std::ifstream in(answers_path);
    std::string first;
    if (!std::getline(in, first)) return std::nullopt;
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::ofstream(answers_path, std::ios::trunc) << rest;
    if (first == "cancel") return std::nullopt;
    return first;
  }

  // How long the "dialog" stays open, running the main loop as a modal dialog's nested loop
  // does; benchmarks set it to 0 so that only the app's own time is measured.
  static int dialog_milliseconds() {
    const char* text = g_getenv(test_switches::kDialogMilliseconds);
    if (text == nullptr) return 150;
    return static_cast<int>(std::clamp<gint64>(g_ascii_strtoll(text, nullptr, 10), 0, 60000));
  }

  static void spin_main_loop(int milliseconds) {
    const gint64 until = g_get_monotonic_time() + milliseconds * 1000;
    while (g_get_monotonic_time() < until) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
  }

  std::string dir_;
  DialogFolders folders_;
};

}  // namespace

std::unique_ptr<commands::FileDialogs> make_scripted_file_dialogs() {
  return std::make_unique<ScriptedFileDialogs>(g_getenv(test_switches::kDialogDir));
}

}  // namespace palvix::shell::gtk
