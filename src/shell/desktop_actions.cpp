/*
 * Carries out the page's desktop requests through GIO and GTK, finishing the slow ones in
 * callbacks. To open a file, a heap-allocated Launch travels through the asynchronous launch to
 * on_launched, which answers the page and frees it. To copy one, a ClipboardOffer goes to the
 * clipboard directly, or first through a GTask whose worker adds the image's bytes. The clipboard
 * then owns the offer: on_clipboard_get reads from it whenever an application asks for a target,
 * and on_clipboard_clear deletes it.
 */
#include "shell/desktop_actions.hpp"

#include <gio/gio.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/opened_file.hpp"
#include "core/preview/classification.hpp"
#include "core/text/path_text.hpp"
#include "shell/glib_handles.hpp"

namespace brevora::shell {
namespace {

// An image larger than this goes on the clipboard as a file only: its bytes would be held in memory until the
// clipboard changes.
constexpr std::uint64_t clipboard_image_limit_bytes = 64ULL * 1024 * 1024;

// Everything on_launched needs after the starting call has returned. The reply is a raw pointer
// because it is not a GObject, so gobject_ptr cannot hold it; its reference is dropped by hand.
struct Launch {
    gobject_ptr<GtkWindow> window;
    WebKitScriptMessageReply* reply;
    gobject_ptr<JSCContext> context;  // the reply's answer is made in the context of the page's message
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) noexcept {
    // Takes back the ownership given up in open_with_default_application, so both outcomes free
    // the launch.
    std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
    GErrorSlot failure;
    if (g_app_info_launch_default_for_uri_finish(result, failure.out())) {
        auto answer = adopt(jsc_value_new_null(launch->context.get()));
        webkit_script_message_reply_return_value(launch->reply, answer.get());
        // The page is answered before its window closes. The reference held in launch keeps the
        // window object valid even if the user closed it meanwhile.
        gtk_window_close(launch->window.get());
    } else {
        const std::string reason = failure ? failure.take()->message : "no application";
        webkit_script_message_reply_return_error_message(launch->reply, ("Cannot open the file: " + reason).c_str());
    }
    // Balances the reference taken when the Launch was made, on success and failure alike.
    webkit_script_message_reply_unref(launch->reply);
}

// What the clipboard offers of one file, for as long as the clipboard holds it.
struct ClipboardOffer {
    std::string uri;
    std::string path;
    std::string image_type;  // empty: no image target
    std::string image_bytes;
};

// Registered with each target and handed back as info, which tells on_clipboard_get what to
// produce.
enum TargetInfo : guint { uri_list, copied_files, path_text, image };

void on_clipboard_get(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) noexcept {
    const auto& offer = *static_cast<const ClipboardOffer*>(data);
    const auto set = [&](const std::string& bytes) {
        // Answers under the very target that was asked for, in units of 8 bits. The cast to gint
        // holds for images, whose size is at most 64 MiB (67108864).
        gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                               reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
    };
    switch (info) {
    case uri_list:
        set(offer.uri + "\r\n");
        break;
    case copied_files:
        set("copy\n" + offer.uri);
        break;
    case path_text:
        // GTK converts the path to whichever text target was requested, which is why all the text
        // targets can share one info value.
        gtk_selection_data_set_text(selection, offer.path.c_str(), static_cast<gint>(offer.path.size()));
        break;
    case image:
        set(offer.image_bytes);
        break;
    default:
        break;
    }
}

void on_clipboard_clear(GtkClipboard*, gpointer data) noexcept {
    delete static_cast<ClipboardOffer*>(data);
}

void offer_on_clipboard(GdkDisplay* display, std::unique_ptr<ClipboardOffer> offer) {
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, uri_list);
    gtk_target_list_add(targets, gdk_atom_intern_static_string("x-special/gnome-copied-files"), 0, copied_files);
    gtk_target_list_add_text_targets(targets, path_text);
    if (!offer->image_type.empty())
        gtk_target_list_add(targets, gdk_atom_intern(offer->image_type.c_str(), FALSE), 0, image);
    gint count = 0;
    GtkTargetEntry* entries = gtk_target_table_new_from_list(targets, &count);
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    // The clipboard takes the offer only when this succeeds. On failure its callbacks are never
    // called, so offer keeps ownership and frees the contents on return.
    if (gtk_clipboard_set_with_data(clipboard, entries, static_cast<guint>(count), on_clipboard_get, on_clipboard_clear,
                                    offer.get())) {
        // A clipboard manager may keep the file once this process has gone.
        gtk_clipboard_set_can_store(clipboard, nullptr, 0);
        offer.release();  // on_clipboard_clear frees it
    }
    // Freed in either case, since the clipboard builds its own list from the entries.
    gtk_target_table_free(entries, count);
    gtk_target_list_unref(targets);
}

// On a worker thread: the image's type by its content and name, and its bytes when they are within the bound.
void read_image_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) noexcept {
    // The offer belongs to the task, and nothing else touches it until on_image_read runs, so it
    // is filled in place without a lock.
    auto& offer = *static_cast<ClipboardOffer*>(data);
    try {
        core::OpenedFile file = core::OpenedFile::open(offer.path);
        const core::FileClassification kind = core::classify_file(file, core::path_name(offer.path));
        const auto& metadata = file.metadata();
        // Only a regular file's st_size tells how much there is to read. The limit is inclusive:
        // exactly 64 MiB is still offered as an image, one byte more is not.
        if (kind.kind == core::PreviewKind::Image && metadata && S_ISREG(metadata->st_mode) &&
            static_cast<std::uint64_t>(metadata->st_size) <= clipboard_image_limit_bytes) {
            auto bytes = file.take_prefix(static_cast<std::size_t>(metadata->st_size));
            if (bytes) {
                offer.image_type = kind.mime_type;
                offer.image_bytes = std::move(bytes).value();
            }
        }
    } catch (...) {
        // An exception can come after the type was set but before the bytes were, and a type alone
        // would advertise an empty image.
        offer.image_type.clear();
        offer.image_bytes.clear();
    }
    // Returns TRUE even when no image could be read: the file is then still offered by URI and
    // path, without the image target.
    g_task_return_boolean(task, TRUE);
}

// The display, not the window: the window may have closed while the file was read.
void on_image_read(GObject* display, GAsyncResult* result, gpointer) noexcept {
    // Runs in the main context that started the task, where GTK may be used. The task holds a
    // reference to the display, its source object.
    auto* offer = static_cast<ClipboardOffer*>(g_task_get_task_data(G_TASK(result)));
    // The task frees its data; the clipboard gets the offer's contents.
    offer_on_clipboard(GDK_DISPLAY(display), std::make_unique<ClipboardOffer>(std::move(*offer)));
}

}  // namespace

void open_with_default_application(const std::string& file, GtkWindow* window, WebKitScriptMessageReply* reply,
                                   JSCContext* context) {
    auto location = adopt(g_file_new_for_path(file.c_str()));
    gchar_ptr uri(g_file_get_uri(location.get()));
    auto launcher = adopt(gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window))));
    // The call below returns before the launch is over, so the window, reply and context each get
    // a reference that lasts until on_launched.
    auto* launch = new Launch{retain(window), webkit_script_message_reply_ref(reply), retain(context)};
    g_app_info_launch_default_for_uri_async(uri.get(), G_APP_LAUNCH_CONTEXT(launcher.get()), nullptr, on_launched,
                                            launch);
}

void copy_file_to_clipboard(const std::string& file, bool as_image, GtkWindow* window) {
    auto location = adopt(g_file_new_for_path(file.c_str()));
    gchar_ptr uri(g_file_get_uri(location.get()));
    auto offer = std::make_unique<ClipboardOffer>(ClipboardOffer{uri.get(), file, {}, {}});
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (!as_image) {
        offer_on_clipboard(display, std::move(offer));
        return;
    }
    auto task = adopt(g_task_new(display, nullptr, on_image_read, nullptr));
    // From here the task owns the offer and deletes it after on_image_read has moved its contents
    // out.
    g_task_set_task_data(task.get(), offer.release(), [](gpointer data) { delete static_cast<ClipboardOffer*>(data); });
    // The running task keeps a reference to itself, so dropping the local handle on return does
    // not end it.
    g_task_run_in_thread(task.get(), read_image_on_worker);
}

void toggle_fullscreen(GtkWindow* window) {
    // Null until the window is realized, which counts as not fullscreen. Asking for the current
    // state, not a stored flag, also respects changes made by the window manager.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    const bool fullscreen = surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    fullscreen ? gtk_window_unfullscreen(window) : gtk_window_fullscreen(window);
}

}  // namespace brevora::shell
