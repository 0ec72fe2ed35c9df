#pragma once
// What keeps the web view off the network, behind the page's content-security policy: a preview must not tell
// anyone that a file was opened, whatever the file holds.

#include <webkit2/webkit2.h>

#include "shell/glib_handles.hpp"

namespace brevora::shell {

// Sends every network request of context's views to a proxy that cannot be reached, so that a request the policy
// lets through still fails at once, with no connection made and no host name looked up.
void route_network_nowhere(WebKitWebContext* context);

// Turns off, in settings, the features the page never uses that load or play something on their own: media source
// extensions, Web Audio, WebGL, WebRTC, media capture. Media elements stay on for the previewed video or song, which
// the page's policy lets them load from our scheme's media host alone.
void disable_network_features(WebKitSettings* settings);

// Website policies for the page's view: the previewed video or song plays as soon as it is shown.
[[nodiscard]] gobject_ptr<WebKitWebsitePolicies> page_website_policies();

}  // namespace brevora::shell
