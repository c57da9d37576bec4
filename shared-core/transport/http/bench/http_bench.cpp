// 2,000 small GETs to a loopback HTTPS server: our pooled client against a fresh libcurl easy
// handle per request (no connection reuse), and against a bare libcurl loop that reuses one
// easy handle (the cost of libcurl alone). The same pair runs over plain HTTP too, where the
// client's own work weighs most. The ratios are printed at the end.

#include <quelt/http/http_client.hpp>
#include <quelt/testing/loopback_server.hpp>
#include <quelt/testing/test_certificates.hpp>
#include <quelt/testing/thread_scheduler.hpp>
#include <quelt/tls/builtin_roots.hpp>
#include <quelt/tls/root_store.hpp>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace quelt::core {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers the test run only checks that the benchmark still works.
constexpr int requests = 100;
#else
constexpr int requests = 2000;
#endif

// Members are initialised in declaration order, and root_pem, roots and tls all derive from root,
// so root has to stay first.
struct Setup {
  testing::TestCertificate root = testing::make_test_root("Bench Root");
  std::string root_pem = root.pem();
  RootStore roots = *build_root_store(builtin_public_roots(), std::vector<std::string>{root_pem});
  testing::LoopbackServer tls{
      [](const testing::ReceivedRequest&) { return testing::http_reply(200, "OK", "{\"ok\":true}"); },
      testing::ServerTls(testing::make_localhost_certificate(root))};
  testing::LoopbackServer plain{
      [](const testing::ReceivedRequest&) { return testing::http_reply(200, "OK", "{\"ok\":true}"); }};
};

// Built on the first call, which each benchmark makes before its timed loop, so creating the
// certificates and the two servers stays out of the measurements.
Setup& setup() {
  static Setup instance;
  return instance;
}

std::string url_of(bool tls) { return tls ? setup().tls.url("/ping") : setup().plain.url("/ping"); }

// Sends the requests one after another and returns the total of body bytes, with 0 as the failure
// mark. A good run cannot give 0: every reply body is the 11 bytes {"ok":true}, so 2,000 requests
// make 22,000. The coroutine frame owns client and url across suspensions, but scheduler is a
// reference and must outlive the task.
Task<std::size_t> get_many(HttpClient client, std::string url, Scheduler& scheduler) {
  std::size_t bytes = 0;
  for (int i = 0; i < requests; ++i) {
    auto response = co_await client.send(HttpRequest("GET", url), scheduler);
    if (!response) co_return 0;
    // The body is read to its end because dropping the response earlier would stop the transfer
    // instead of leaving its connection for the next request.
    auto body = co_await response->bytes();
    if (!body) co_return 0;
    bytes += body->size();
  }
  co_return bytes;
}

// The client is built once, outside the timed loop, so later iterations can find the connection
// that the first one opened.
void pooled_client(benchmark::State& state, bool tls) {
  HttpClient client = *HttpClientBuilder(setup().roots).build();
  testing::ThreadScheduler scheduler;
  for (auto _ : state) {
    std::size_t bytes = block_on(scheduler, get_many(client, url_of(tls), scheduler)).value_or(0);
    if (bytes == 0) state.SkipWithError("request failed");
  }
}

// Reports every byte as consumed, since another count makes libcurl abort the transfer. Without a
// write callback libcurl would print the bodies to stdout.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Hands libcurl the same store the pooled client trusts, so both sides verify against equal roots.
// The set1 call takes its own reference, so freeing the context leaves the store alive.
CURLcode trust_roots(CURL*, void* context, void*) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), setup().roots.native());
  return CURLE_OK;
}

void prepare(CURL* easy, const std::string& url) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_CAINFO, static_cast<char*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &trust_roots);
}

// A handle owns its connection cache and cleanup closes it, so each request pays for a new TCP
// connection and, over https, a handshake.
void fresh_easy_handle(benchmark::State& state, bool tls) {
  const std::string url = url_of(tls);
  for (auto _ : state) {
    for (int i = 0; i < requests; ++i) {
      CURL* easy = curl_easy_init();
      prepare(easy, url);
      // SkipWithError marks the run as failed but does not leave the function, so the cleanup
      // below is still reached.
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
      curl_easy_cleanup(easy);
    }
  }
}

void bare_curl_loop(benchmark::State& state, bool tls) {
  const std::string url = url_of(tls);
  CURL* easy = curl_easy_init();
  prepare(easy, url);
  for (auto _ : state) {
    for (int i = 0; i < requests; ++i) {
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    }
  }
  curl_easy_cleanup(easy);
}

// The iteration count becomes part of the reported name, as in "pooled_client/https/iterations:3".
// main() looks times up by that name, so a count changed here must be changed there too.
BENCHMARK_CAPTURE(pooled_client, https, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(fresh_easy_handle, https, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(bare_curl_loop, https, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(pooled_client, http, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(fresh_easy_handle, http, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(bare_curl_loop, http, false)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps each benchmark's time per iteration so that the ratios can be printed afterwards.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregates such as a mean are left out; with repetitions, the last run's time replaces the
      // earlier ones.
      if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }

  // How many times `slower` takes the time of `faster`.
  void print_ratio(const char* what, const std::string& faster, const std::string& slower) const {
    const auto a = times_.find(faster);
    const auto b = times_.find(slower);
    // A benchmark filtered out on the command line has no entry, and its ratio is then left out.
    // Times of 100 and 350 print as 3.50x.
    if (a == times_.end() || b == times_.end() || a->second <= 0) return;
    std::printf("%s: %.2fx\n", what, b->second / a->second);
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace
}  // namespace quelt::core

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  quelt::core::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("%d GETs per iteration\n", quelt::core::requests);
  reporter.print_ratio("https: fresh easy handle per request / pooled client (goal >= 3)",
                       "pooled_client/https/iterations:3", "fresh_easy_handle/https/iterations:1");
  reporter.print_ratio("https: pooled client / bare libcurl loop (goal <= 1.2)", "bare_curl_loop/https/iterations:3",
                       "pooled_client/https/iterations:3");
  reporter.print_ratio("http: fresh easy handle per request / pooled client", "pooled_client/http/iterations:3",
                       "fresh_easy_handle/http/iterations:1");
  reporter.print_ratio("http: pooled client / bare libcurl loop", "bare_curl_loop/http/iterations:3",
                       "pooled_client/http/iterations:3");
  benchmark::Shutdown();
  return 0;
}
