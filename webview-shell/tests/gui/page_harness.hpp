#pragma once

// Runs an application whose pages test the shell from the inside: a page calls "report"
// with its findings, which ends the run.

#include <map>
#include <string>

#include <webview_shell/app_builder.hpp>

#include "../map_assets.hpp"

namespace webview_shell::testing {

struct PageRun {
  bool built = false;
  std::string error;
  std::string report;  // the argument object of the page's "report" call
  int exit_code = -1;
};

// Points GTK at the X server of the test fixture.
void use_test_display();

// A config for one "main" window on "index.html" under a fresh data folder (or the given one).
AppConfig page_config(std::map<std::string, std::string> files, const std::string& data_dir = {});

// Runs until the page reports or the time is up (exit code 124).
PageRun run_pages(AppBuilder& builder, AppConfig config, InvokeHandler handler = nullptr, unsigned timeout_s = 40);

}  // namespace webview_shell::testing
