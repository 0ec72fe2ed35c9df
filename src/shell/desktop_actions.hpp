#pragma once
// What the page may ask of the desktop for the previewed file: open it in its own application, or put it on the
// clipboard.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace brevora::shell {

// Opens file (an absolute path) with the desktop's default application for its type, through GIO with a launch
// context of window's display (which carries the startup notification or activation token), and closes window once
// the application has started. Answers reply (which it references) with null then, made in context (the page
// message's), or with "Cannot open the file: {reason}" when no application could be started; the window stays open
// in that case.
void open_with_default_application(const std::string& file, GtkWindow* window, WebKitScriptMessageReply* reply,
                                   JSCContext* context);

// Puts file (an absolute path) on the clipboard as a file that a file manager can paste (text/uri-list and the
// copied-files target) and as its path in text; with as_image, also as an image of its own type, its bytes read on a
// worker thread first (up to a bound; a larger file goes on as a file only). The file's bytes are handed on as they
// are, never decoded here.
void copy_file_to_clipboard(const std::string& file, bool as_image, GtkWindow* window);

// Makes window fullscreen, or takes it back to its size when it is.
void toggle_fullscreen(GtkWindow* window);

}  // namespace brevora::shell
