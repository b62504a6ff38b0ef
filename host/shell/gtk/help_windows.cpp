// The Help menu's windows: About and the keyboard shortcuts. Each is shown once; choosing it again
// brings the open one to the front.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "host/shell/gtk/gtk_shell.h"

namespace palvix::shell::gtk {

namespace {

// Presents `*shown` when it is open; otherwise shows `window` and remembers it until it closes.
void show_once(GtkWidget** shown, GtkWidget* window, GtkWindow* parent) {
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(window), parent);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
  *shown = window;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(shown));
  gtk_widget_show_all(window);
}

GdkPixbuf* pixbuf_of(const WindowIcon& icon) {
  if (icon.rgba.empty()) return nullptr;
  // The pixels are the executable's own and live as long as it.
  return gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                  icon.height, icon.width * 4, nullptr, nullptr);
}

GtkWidget* shortcut_group(const ShortcutGroup& group) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_GROUP, "title",
                                              group.title.c_str(), "visible", TRUE, nullptr));
  for (const Shortcut& shortcut : group.shortcuts) {
    const std::string keys = gtk_accelerator(shortcut.keys, shortcut.action);
    GtkWidget* row =
        GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SHORTCUT, "accelerator", keys.c_str(), "title",
                                shortcut.title.c_str(), "visible", TRUE, nullptr));
    gtk_container_add(GTK_CONTAINER(widget), row);
  }
  return widget;
}

}  // namespace

void show_about_dialog(GtkWindow* parent, const AboutInfo& about) {
  static GtkWidget* shown = nullptr;
  if (shown) return gtk_window_present(GTK_WINDOW(shown));
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* as_about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(as_about, about.name.c_str());
  gtk_about_dialog_set_version(as_about, about.version.c_str());
  // Without a logo the toolkit shows a missing-image symbol.
  if (GdkPixbuf* logo = pixbuf_of(about.logo)) {
    gtk_about_dialog_set_logo(as_about, logo);
    g_object_unref(logo);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  show_once(&shown, dialog, parent);
}

void show_shortcuts_window(GtkWindow* parent, const std::vector<ShortcutGroup>& groups) {
  static GtkWidget* shown = nullptr;
  if (shown) return gtk_window_present(GTK_WINDOW(shown));
  GtkWidget* window = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_WINDOW, "title",
                                              "Keyboard shortcuts", "modal", TRUE, nullptr));
  GtkWidget* section =
      GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SECTION, "section-name", "shortcuts", "max-height",
                              16, "visible", TRUE, nullptr));
  for (const ShortcutGroup& group : groups) {
    gtk_container_add(GTK_CONTAINER(section), shortcut_group(group));
  }
  gtk_container_add(GTK_CONTAINER(window), section);
  show_once(&shown, window, parent);
}

}  // namespace palvix::shell::gtk
