#include "shell/network_defences.hpp"

namespace brevora::shell {
namespace {

// Nothing listens on port 0, and GLib refuses a proxy address with that port before it opens a socket, so every
// request fails at once. With a proxy set the network process resolves no host names either: the proxy would.
constexpr const char* unreachable_proxy = "http://127.0.0.1:0";

}  // namespace

void route_network_nowhere(WebKitWebContext* context) {
    std::unique_ptr<WebKitNetworkProxySettings, decltype(&webkit_network_proxy_settings_free)> proxy(
        webkit_network_proxy_settings_new(unreachable_proxy, nullptr), webkit_network_proxy_settings_free);
    webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                           WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy.get());
}

void disable_network_features(WebKitSettings* settings) {
    // The media element plays the previewed video or song, which only our scheme's media host serves (the page's
    // policy allows no other media source); streaming sources, capture, Web Audio and the rest stay off.
    webkit_settings_set_enable_media(settings, TRUE);
    webkit_settings_set_enable_mediasource(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webrtc(settings, FALSE);
    // A preview plays at once, as the user asked for it by opening the file.
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    // DNS prefetching and hyperlink auditing are no settings any more (setting them only prints a warning): WebKit
    // prefetches no names for a page of a scheme other than http, and the proxy above takes every ping.
}

gobject_ptr<WebKitWebsitePolicies> page_website_policies() {
    return adopt(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
}

}  // namespace brevora::shell
