// The toolkit's own parts take the page's colour scheme: the dark preference is set while the
// page's root is dark and cleared when it turns light, as often as it switches.

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "page_harness.hpp"

namespace webview_shell {
namespace {

// Each step changes the root and waits until the shell's preference answers it.
constexpr const char* theme_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body><script>
const shell = window.__QUELT_SHELL__;
const until = async (want) => {
  while ((await shell.invoke('prefers_dark')) !== want) await new Promise((done) => requestAnimationFrame(done));
  return want;
};
window.addEventListener('load', async () => {
  const root = document.documentElement;
  const seen = [await until(false)];
  root.style.colorScheme = 'dark';
  seen.push(await until(true));
  root.style.colorScheme = 'light';
  seen.push(await until(false));
  // A theme switch by attribute, as the app's stylesheet keys it.
  const sheet = document.createElement('style');
  sheet.textContent = ':root { color-scheme: dark } :root[data-theme="light"] { color-scheme: light }';
  document.head.append(sheet);
  root.style.colorScheme = '';
  seen.push(await until(true));
  root.setAttribute('data-theme', 'light');
  seen.push(await until(false));
  shell.invoke('report', { seen });
});
</script></body></html>)HTML";

TEST(Window, FollowsThePageColourSchemeWithTheToolkitsDarkPreference) {
  AppBuilder builder;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  auto run = testing::run_pages(builder, testing::page_config({{"/index.html", theme_page}}), [](App&, Invoke& call) {
    if (call.request.command != "prefers_dark") return false;
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    call.responder.resolve(dark ? "true" : "false");
    return true;
  });
  ASSERT_EQ(run.exit_code, 0) << run.error;
  EXPECT_EQ(nlohmann::json::parse(run.report), nlohmann::json::parse(R"({"seen": [false, true, false, true, false]})"));
}

}  // namespace
}  // namespace webview_shell
