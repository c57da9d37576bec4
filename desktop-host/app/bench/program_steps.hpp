#pragma once

// The bench's steps in the program's page, each a script run through the page (so the main
// loop runs while it waits). Each gives its finding or the text of what went wrong.

#include <webkit2/webkit2.h>

#include <quelt/base/result.hpp>

#include <cstdint>
#include <string>

namespace quelt::host::bench {

template <typename T>
using Step = core::Result<T, std::string>;

// Signs in through the sign-in screen and waits until the channel list shows.
Step<void> sign_in(WebKitWebView* view);
// Opens the channel by its row in the channel list and waits until its messages show.
Step<void> open_channel(WebKitWebView* view, const std::string& name, const std::string& channel_id);

// Has the engine page back through the channel's older messages until it stores all of them
// (what reading back to the start of a long chat does). It reads the state once, before the older
// pages, so that it leaves no state of its own in the page: see `messages_held` for the count.
Step<void> load_whole_channel(WebKitWebView* view, const std::string& channel_id);
// How many messages of the channel the engine's state holds (read in the page, which keeps that
// state's text and objects until its collector runs).
Step<std::int64_t> messages_held(WebKitWebView* view, const std::string& channel_id);

// Starts noting when message rows are added to the open chat's DOM and when the page's stores
// are handed an engine state (after the page's own listener, which was there first).
Step<void> watch_chat_rows(WebKitWebView* view);

struct FrameInPage {
  double state_handed = 0;  // the first engine state from `since_ms` on
  double row_added = 0;
};
// Waits until a row whose text holds `token` has been added (for at most ten seconds); times
// in milliseconds since the epoch.
Step<FrameInPage> frame_in_page(WebKitWebView* view, const std::string& token, double since_ms);

// Waits until the channel list has a row and two frames have gone by, so that it has been
// painted; gives when, in milliseconds since the epoch.
Step<double> channel_list_painted(WebKitWebView* view);

// When the page first painted something (its first contentful paint: the boot tile), in
// milliseconds since the epoch.
Step<double> first_paint(WebKitWebView* view);

// Waits as channel_list_painted does, then copies the screen at once (rows built later are not
// in it) as a page of its own: its DOM, with every style sheet the page holds then inlined, each
// blob: image as a data: URL (loaded when the copy paints, where the page's own were often still
// loading) and one script that scrolls its lists where the page had them. The page's scripts,
// links and content security policy are left out. The screen varies from start to start (rows
// still being built): the counts say which one was copied.
struct StaticCopy {
  std::string page;
  int elements = 0;  // in the page's DOM when it was copied
  int images = 0;
};
Step<StaticCopy> static_copy(WebKitWebView* view);

// Where a start's time went, as the page saw it: JSON of the navigation's start and its points,
// each loaded file's span and the page's own marks, in milliseconds since the epoch.
Step<std::string> start_timeline(WebKitWebView* view);

// After watch_chat_rows: waits until no engine state has come for `quiet_ms` and two frames
// have been drawn since (for at most ten seconds).
void wait_until_quiet(WebKitWebView* view, int quiet_ms);

// Lets the page run for a while.
void idle(WebKitWebView* view, int milliseconds);

}  // namespace quelt::host::bench
