#pragma once
// WebDriver automation for the test build: WebKitWebDriver starts the program with WEBKIT_INSPECTOR_SERVER set,
// and every session it opens drives the program's one web view.

#include <webkit2/webkit2.h>

namespace brevora::shell {

inline constexpr const char* automation_application_name = "Brevora";

// Allows automation on context and hands view (created with is-controlled-by-automation) to each session, which
// learns the application's name and version. view must belong to context.
void enable_automation(WebKitWebContext* context, WebKitWebView* view);

}  // namespace brevora::shell
