/*
 * Shows GTK's native folder picker and save dialog and returns the chosen path, or nothing when
 * the user cancels. Both are made by new_chooser, then run and released by run_chooser. They share
 * one DialogFolders, so a folder used in either is where the next one opens.
 */
#include <memory>
#include <optional>
#include <string>

#include "base/test_switches.h"
#include "host/shell/gtk/dialog_folders.h"
#include "host/shell/gtk/gtk_shell.h"

namespace palvix::shell::gtk {

namespace {

// Titled by what it does, and opening where the user last was (not the toolkit's "Recent").
GtkFileChooserNative* new_chooser(const char* title, GtkFileChooserAction action,
                                  const DialogFolders& folders) {
  // The null labels leave GTK its default buttons.
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title, nullptr, action, nullptr, nullptr);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folders.start_folder().c_str());
  return chooser;
}

// Takes over the chooser and releases it, so callers must not use it afterwards. Nothing is
// returned both on a cancel and when the choice has no local file name.
std::optional<std::string> run_chooser(GtkFileChooserNative* chooser) {
  std::optional<std::string> path;
  // Modal: a nested loop runs until the user is done; the bridge queues what arrives meanwhile.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    if (char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      path = chosen;
      g_free(chosen);
    }
  }
  g_object_unref(chooser);
  return path;
}

// Case-insensitive "*.ext" for GTK 3, which has no suffix filters.
std::string any_case_pattern(const std::string& extension) {
  // "mp3" becomes "*.[mM][pP]3": a character whose two cases are equal, such as a digit, is added
  // as it is.
  std::string pattern = "*.";
  for (char c : extension) {
    const char lower = g_ascii_tolower(c), upper = g_ascii_toupper(c);
    if (lower == upper) {
      pattern += c;
    } else {
      pattern += std::string("[") + lower + upper + "]";
    }
  }
  return pattern;
}

class NativeFileDialogs final : public commands::FileDialogs {
 public:
  std::optional<std::string> pick_folder() override {
    auto folder =
        run_chooser(new_chooser(kPickFolderTitle, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, folders_));
    // A cancelled dialog leaves the remembered folder as it was.
    if (folder) folders_.remember_folder(*folder);
    return folder;
  }

  std::optional<std::string> choose_save_path(const commands::SaveDialogOptions& options) override {
    GtkFileChooserNative* chooser = new_chooser(kSaveTitle, GTK_FILE_CHOOSER_ACTION_SAVE, folders_);
    GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_current_name(as_chooser, options.proposed_name.c_str());
    gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
    // A new filter has a floating reference, which the chooser takes over when the filter is
    // added, so it is not released here.
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, options.filter_name.c_str());
    for (const auto& extension : options.extensions) {
      gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(as_chooser, filter);
    // All settings must be made before this call, which releases the chooser.
    auto file = run_chooser(chooser);
    if (file) folders_.remember_file(*file);
    return file;
  }

 private:
  DialogFolders folders_;
};

}  // namespace

#ifndef PALVIX_TEST_BUILD
std::unique_ptr<commands::FileDialogs> make_file_dialogs() {
  return std::make_unique<NativeFileDialogs>();
}
#else
std::unique_ptr<commands::FileDialogs> make_scripted_file_dialogs();

std::unique_ptr<commands::FileDialogs> make_file_dialogs() {
  // Decided once, when the dialogs are made, and not again for each dialog.
  if (g_getenv(test_switches::kDialogDir)) return make_scripted_file_dialogs();
  return std::make_unique<NativeFileDialogs>();
}
#endif

}  // namespace palvix::shell::gtk
