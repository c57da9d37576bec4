/*
 * Runs measurements in processes of their own: the bench starts itself again with a role, the
 * role's values and a result file, and the child writes its finding there as JSON. The parent side
 * builds the arguments, waits for the child and reads the file; the child side picks the function
 * for its role. Several roles drive the real program through a callback on its page, while the
 * window roles show a plain page in a bare shell for comparison. A failure goes to the error
 * stream and the exit status, and the parent then does not read the file.
 */
#include "child_runs.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <quelt/host/app_context.hpp>
#include <quelt/testing/temporary_folder.hpp>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <span>
#include <thread>

#include <quelt/testing/fake_server_process.hpp>

#include "bench_seed.hpp"
#include "burst_figures.hpp"
#include "frame_latency.hpp"
#include "page_harness.hpp"
#include "process_memory.hpp"
#include "program_page.hpp"
#include "program_steps.hpp"
#include "wall_clock.hpp"

extern char** environ;

namespace quelt::host::bench {
namespace {

using nlohmann::json;
using Finding = core::Result<json, std::string>;

// How long a page is left to settle before its memory is taken: the engine's writes and the
// page's rendering after the last load are over by then.
constexpr int settle_ms = 2000;

json memory_finding() {
  const std::vector<ProcessMemory> tree = process_tree_memory(getpid());
  json processes = json::array();
  for (const ProcessMemory& process : tree) {
    processes.push_back({{"name", process.name},
                         {"pss_kib", process.pss_kib},
                         {"private_kib", process.private_kib},
                         {"anonymous_kib", process.anonymous_kib}});
  }
  json finding{{"pss_kib", total_pss_kib(tree)},
               {"private_kib", total_private_kib(tree)},
               {"anonymous_kib", total_anonymous_kib(tree)},
               {"processes", processes}};
  // The key is left out when there is no value, so a reader of the finding has to test for it.
  if (const std::optional<std::uint64_t> once = resident_once_kib(tree)) finding["resident_once_kib"] = *once;
  return finding;
}

// Runs the program, `drive` giving the finding or what failed; a fresh home unless one is named.
Finding drive_program(const std::string& server, const std::optional<std::filesystem::path>& home,
                      const std::function<Finding(WebKitWebView*)>& drive) {
  // Replaced once the page runs; a failure of the run itself wins over whatever `drive` found.
  Finding finding = core::unexpected(std::string("the program did not run its page"));
  const std::function<void(ProgramParts&)> none;
  auto step = [&](WebKitWebView* view) {
    finding = drive(view);
    return std::string();
  };
  auto ran = home ? testing::run_program_at(*home, server, none, step) : testing::run_program(server, none, step);
  if (!ran) return core::unexpected(ran.error());
  return finding;
}

Finding sign_in_child(const std::string& server, const std::filesystem::path& home) {
  return drive_program(server, home, [](WebKitWebView* view) -> Finding {
    if (auto signed_in = sign_in(view); !signed_in) return core::unexpected(signed_in.error());
    return json::object();
  });
}

Finding cold_start_child(const std::string& server, const std::filesystem::path& home) {
  // Does no sign-in, so the channel list it waits for depends on a home that has been signed in
  // before.
  return drive_program(server, home, [](WebKitWebView* view) -> Finding {
    Step<double> painted = channel_list_painted(view);
    if (!painted) return core::unexpected(painted.error());
    Step<double> tile = first_paint(view);
    if (!tile) return core::unexpected(tile.error());
    Step<std::string> timeline = start_timeline(view);
    if (!timeline) return core::unexpected(timeline.error());
    return json{{"painted", *painted}, {"first_paint", *tile}, {"timeline", json::parse(*timeline, nullptr, false)}};
  });
}

std::optional<int> count_of(const std::string& text) {
  int count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // The whole text has to be a number of at least 1: an empty text, "12x", "0" and a number too
  // large for int all give nothing.
  if (error != std::errc() || end != text.data() + text.size() || count < 1) return std::nullopt;
  return count;
}

Finding frames_child(const std::string& stored, const std::string& frames) {
  const std::optional<int> stored_count = count_of(stored), frame_count = count_of(frames);
  if (!stored_count || !frame_count) return core::unexpected("not counts: " + stored + " " + frames);
  auto latency = measure_frame_latency(*stored_count, *frame_count);
  if (!latency) return core::unexpected(latency.error());
  return json{{"stored", latency->stored},
              {"to_dom", latency->to_dom},
              {"to_socket", latency->to_socket},
              {"to_state", latency->to_state},
              {"floor", latency->floor}};
}

Finding memory_child(const std::string& server) {
  // No home is named, so the run gets a fresh one and signs in itself. The figure is taken with
  // the whole channel loaded and the page settled.
  return drive_program(server, std::nullopt, [](WebKitWebView* view) -> Finding {
    if (auto signed_in = sign_in(view); !signed_in) return core::unexpected(signed_in.error());
    if (auto opened = open_channel(view, bench_channel_name, bench_channel); !opened) {
      return core::unexpected(opened.error());
    }
    if (Step<void> loaded = load_whole_channel(view, bench_channel); !loaded) return core::unexpected(loaded.error());
    idle(view, settle_ms);
    json finding = memory_finding();
    // Counted after the figure, so that the count's own reading of the state is not in it.
    Step<std::int64_t> stored = messages_held(view, bench_channel);
    if (!stored) return core::unexpected(stored.error());
    finding["stored"] = *stored;
    return finding;
  });
}

// The soak's user: the channel open now, switched every minute while bob posts there every second.
class SoakUser {
 public:
  explicit SoakUser(std::string server_url) : server_url_(std::move(server_url)) {}
  // Stops the thread on an early return as well; destroying a std::thread that is still joinable
  // would end the process.
  ~SoakUser() { stop(); }

  void start() {
    // The thread uses this object's members, so the object must not go away before stop() has
    // joined it.
    poster_ = std::thread([this] {
      for (int i = 0; !stopped_.load(); ++i) {
        // The channel is read anew for each message, so a switch takes effect with the next post.
        const json body = {{"user_id", bench_poster},
                           {"channel_id", channels[open_.load()].id},
                           {"body", "Soak message " + std::to_string(i)}};
        auto reply = core::testing::fake_server_request(server_url_, {}, "POST", "/__test/messages", body.dump());
        // A failed post is counted and the soak goes on; the count is reported as `failed_posts`.
        if (!reply || reply->status != 201) failures_.fetch_add(1);
        std::unique_lock lock(mutex_);
        // The pause ends early when stop() is called. The second runs from the reply, so the posts
        // come slightly less often than once a second.
        wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopped_.load(); });
      }
    });
  }

  // Can be called twice, as soak_child and the destructor do: the second call finds nothing to
  // join.
  void stop() {
    stopped_.store(true);
    wake_.notify_all();
    if (poster_.joinable()) poster_.join();
  }

  // bob posts into the other channel from now on, so that it has a message to show once opened.
  Step<void> switch_channel(WebKitWebView* view) {
    const int next = 1 - open_.load();
    open_.store(next);
    return open_channel(view, channels[next].name, channels[next].id);
  }

  int failures() const { return failures_.load(); }

  struct Channel {
    const char* name;
    const char* id;
  };
  static constexpr Channel channels[2] = {{bench_channel_name, bench_channel}, {"random", "c-random"}};

 private:
  std::string server_url_;
  std::atomic<int> open_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<int> failures_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread poster_;
};

constexpr int early_minutes = 5;

Finding soak_child(const std::string& server_url, const std::string& minutes_text) {
  const std::optional<int> minutes = count_of(minutes_text);
  if (!minutes) return core::unexpected("not a count of minutes: " + minutes_text);
  return drive_program(server_url, std::nullopt, [&](WebKitWebView* view) -> Finding {
    if (auto signed_in = sign_in(view); !signed_in) return core::unexpected(signed_in.error());
    if (auto opened = open_channel(view, bench_channel_name, bench_channel); !opened) {
      return core::unexpected(opened.error());
    }
    // Made after the first channel is open, and index 0 is that channel, so the page and the
    // poster start out in the same one.
    SoakUser user(server_url);
    user.start();
    json finding = json::object();
    for (int minute = 1; minute <= *minutes; ++minute) {
      idle(view, 60000);
      // A run of five minutes or less takes the early figure at its last minute: with 3 minutes
      // both readings come after minute 3, the late one once the posting has stopped.
      if (minute == std::min(early_minutes, *minutes)) finding["early"] = memory_finding();
      // No switch after the last minute, so 10 minutes have 9 switches and the late figure is
      // taken in a channel that has been open for about a minute.
      if (minute == *minutes) break;
      if (Step<void> switched = user.switch_channel(view); !switched) return core::unexpected(switched.error());
    }
    // Joins the thread, so that no post runs during the late reading and the failure count is
    // final.
    user.stop();
    finding["late"] = memory_finding();
    finding["minutes"] = *minutes;
    finding["early_minutes"] = std::min(early_minutes, *minutes);
    finding["failed_posts"] = user.failures();
    return finding;
  });
}

// The reference pages' measure: when two frames have gone by after the page's end was parsed,
// and the memory two seconds later.
constexpr std::string_view measure_script = R"HTML(<script>
const shell = window.__QUELT_SHELL__;
requestAnimationFrame(() => requestAnimationFrame(async () => {
  const painted = performance.timeOrigin + performance.now();
  await new Promise((r) => setTimeout(r, 2000));
  const memory = await shell.invoke('measure_memory');
  shell.invoke('report', { painted, origin: performance.timeOrigin, ...memory });
}));
</script>)HTML";

// `page` in a window of the program's size, in a shell of its own with nothing else.
Finding reference_window(std::string page, const std::string& width, const std::string& height) {
  core::testing::TemporaryFolder data;
  webview_shell::AppConfig config =
      webview_shell::testing::page_config({{"/index.html", std::move(page)}}, data.path().string());
  // Accepts a text that is wholly a number above 0, the form empty_window_role() writes.
  const auto size = [](const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0 ? std::optional<double>(value)
                                                                                  : std::nullopt;
  };
  const std::optional<double> w = size(width), h = size(height);
  if (!w || !h || config.windows.empty()) return core::unexpected("no window size: " + width + "x" + height);
  config.windows.front().width = *w;
  config.windows.front().height = *h;
  webview_shell::AppBuilder builder;
  // The page's script asks for `measure_memory`, answered here with the figures of this process
  // tree, and then sends its report, which is read from the run below. Returning false marks a
  // command as not handled here.
  auto run = webview_shell::testing::run_pages(
      builder, config,
      [](webview_shell::App&, webview_shell::Invoke& call) {
        if (call.request.command != "measure_memory") return false;
        call.responder.resolve(memory_finding().dump());
        return true;
      });
  if (!run.error.empty()) return core::unexpected(run.error);
  json report = json::parse(run.report, nullptr, false);
  if (!report.is_object()) return core::unexpected("the reference window reported " + run.report);
  return report;
}

Finding empty_window_child(const std::string& width, const std::string& height) {
  return reference_window(R"(<!doctype html><html><meta charset="utf-8"><body>)" + std::string(measure_script) +
                              "</body></html>",
                          width, height);
}

Finding capture_child(const std::string& server, const std::filesystem::path& home, const std::filesystem::path& file) {
  return drive_program(server, home, [&file](WebKitWebView* view) -> Finding {
    Step<StaticCopy> copy = static_copy(view);
    if (!copy) return core::unexpected(copy.error());
    std::ofstream out(file, std::ios::binary);
    out << copy->page;
    // Closed before the test, because a failure to write buffered bytes may show only at this
    // point.
    out.close();
    if (!out) return core::unexpected("the static copy could not be written to " + file.string());
    return json{{"elements", copy->elements}, {"images", copy->images}};
  });
}

Finding static_window_child(const std::string& width, const std::string& height, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return core::unexpected("cannot read the page in " + file.string());
  std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last closing tag is the one sought, as the text may hold another before it. The script
  // goes in right there, so the content before it is parsed by the time it runs.
  const std::size_t end = page.rfind("</body>");
  if (end == std::string::npos) return core::unexpected("no page with a body in " + file.string());
  page.insert(end, measure_script);
  return reference_window(std::move(page), width, height);
}

}  // namespace

// The arguments are the program, the role, its values and last the result file: `--burst 500
// c-random out.json` gives the values 500 and c-random. Nothing returned means that this is no
// child's call; otherwise the number is meant as the exit status, which run_child checks.
std::optional<int> run_as_child(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  // At least three arguments are needed so that the role and the result file are two different
  // ones; with exactly three, `values` is empty.
  if (args.size() < 3 || !std::string_view(args[1]).starts_with("--")) return std::nullopt;
  const std::string role = args[1];
  const std::filesystem::path result_file = args.back();
  const std::vector<std::string> values(args.begin() + 2, args.end() - 1);
  Finding finding = core::unexpected("unknown role or wrong arguments: " + role);
  if (role == "--sign-in" && values.size() == 2) {
    finding = sign_in_child(values[0], values[1]);
  } else if (role == "--cold-start" && values.size() == 2) {
    finding = cold_start_child(values[0], values[1]);
  } else if (role == "--frames" && values.size() == 2) {
    finding = frames_child(values[0], values[1]);
  } else if (role == "--burst" && values.size() == 2) {
    finding = burst_child(values[0], values[1]);
  } else if (role == "--memory" && values.size() == 1) {
    finding = memory_child(values[0]);
  } else if (role == "--soak" && values.size() == 2) {
    finding = soak_child(values[0], values[1]);
  } else if (role == "--empty-window" && values.size() == 2) {
    finding = empty_window_child(values[0], values[1]);
  } else if (role == "--capture" && values.size() == 3) {
    finding = capture_child(values[0], values[1], values[2]);
  } else if (role == "--static-window" && values.size() == 3) {
    finding = static_window_child(values[0], values[1], values[2]);
  } else if (role.starts_with("--benchmark")) {
    return std::nullopt;  // scripts/bench passes its own options to every bench
  }
  if (!finding) {
    std::fprintf(stderr, "%s: %s\n", role.c_str(), finding.error().c_str());
    return 1;
  }
  // The temporary stream is closed at the end of the statement, so the finding is flushed before
  // the function returns.
  std::ofstream(result_file) << finding->dump();
  return 0;
}

// The context is built on the first call and the resulting role kept; later calls give a copy of
// it.
std::vector<std::string> empty_window_role() {
  // Read from the program's own context, built as the program builds it: on a thread of its own.
  static const std::vector<std::string> role = [] {
    std::optional<AppContext> context;
    std::thread([&context] { app_context_thread_main(context, {}); }).join();
    if (!context || context->config.windows.empty()) {
      std::fprintf(stderr, "program_bench: the program's context has no window to size the reference by\n");
      std::exit(1);
    }
    const auto& windows = context->config.windows;
    return std::vector<std::string>{"--empty-window", json(windows.front().width).dump(),
                                    json(windows.front().height).dump()};
  }();
  return role;
}

core::Result<ChildRun, std::string> run_child(std::vector<std::string> arguments,
                                              const std::filesystem::path& result_file) {
  // A file left from an earlier run must not pass for this child's finding.
  std::filesystem::remove(result_file);
  std::error_code unreadable;
  // On Linux this link names the running executable, so the child is the same program whatever the
  // current folder.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", unreadable);
  if (unreadable) return core::unexpected("cannot find the bench's own program: " + unreadable.message());
  arguments.insert(arguments.begin(), self.string());
  arguments.push_back(result_file.string());
  // The pointers go into the strings of `arguments`, so they are taken after the last insertion,
  // which could move the strings. posix_spawn needs the list ended by a null pointer.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  ChildRun run;
  // Taken before the spawn, so a time the child reports on the wall clock can be counted from here
  // with the process's start included.
  run.started_ms = wall_clock_ms();
  pid_t pid = 0;
  if (const int failed = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ)) {
    return core::unexpected("cannot start the bench's child: " + std::string(std::strerror(failed)));
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return core::unexpected(std::string("lost the bench's child"));
  // A child ended by a signal fails here as well as one with a non-zero exit status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return core::unexpected(arguments[1] + " failed (wait status " + std::to_string(status) + ")");
  }
  std::ifstream in(result_file);
  run.finding.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (run.finding.empty()) return core::unexpected(arguments[1] + " wrote no finding");
  return run;
}

std::vector<std::string> static_window_role(const std::filesystem::path& file) {
  // A copy, so the kept role stays as it is. The file goes last, which gives width, height and
  // file, the order static_window_child takes.
  std::vector<std::string> role = empty_window_role();
  role.front() = "--static-window";
  role.push_back(file.string());
  return role;
}

}  // namespace quelt::host::bench
