// The application's own files and the asynchronous schemes as a page loads them: content
// types, byte ranges, and an audio clip played from the loopback entry point.

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "page_harness.hpp"

namespace webview_shell {
namespace {

// Writes the low bytes of the value, least significant first, as RIFF files store numbers: 8000
// (0x1F40) in 4 bytes becomes 40 1F 00 00. Bytes above the count are dropped.
void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Half a second of a 440 Hz tone, 16-bit mono PCM at 8 kHz.
std::string tone_wav() {
  constexpr std::uint32_t rate = 8000;
  // Half of the rate gives 4000 samples, so 8000 bytes of data and a file of 8044 bytes.
  constexpr std::uint32_t samples = rate / 2;
  std::string wav = "RIFF";
  // The RIFF size leaves out its own 8-byte chunk header: 36 bytes of headers follow it, then the
  // samples, so 8036 here.
  put_le(wav, 36 + samples * 2, 4);
  wav += "WAVEfmt ";
  put_le(wav, 16, 4);
  // Format 1 is plain PCM, and the 1 after it is the channel count. The byte rate (16000) and the
  // block size (2) below follow from one 16-bit channel and must change with it.
  put_le(wav, 1, 2);
  put_le(wav, 1, 2);
  put_le(wav, rate, 4);
  put_le(wav, rate * 2, 4);
  put_le(wav, 2, 2);
  put_le(wav, 16, 2);
  wav += "data";
  put_le(wav, samples * 2, 4);
  for (std::uint32_t i = 0; i < samples; ++i) {
    double value = std::sin(2 * M_PI * 440 * i / rate) * 12000;
    // The cast goes through a signed 16-bit value because converting a negative double straight to
    // unsigned is undefined; -1 ends up as 0xFFFF. The peak of 12000 fits the type.
    put_le(wav, static_cast<std::uint32_t>(static_cast<std::int16_t>(value)) & 0xFFFF, 2);
  }
  return wav;
}

// Serves one file with byte ranges, as a media server does; remembers the ranges asked.
struct RangeServer {
  // The body and type are set before the run and only read by the handler, so the mutex guards
  // just the list of ranges.
  std::string body;
  std::string type;
  std::mutex mutex;
  std::vector<std::string> ranges;

  void serve(App& app, SchemeRequest request, SchemeResponder responder) {
    auto range = request.header("range");
    {
      std::lock_guard lock(mutex);
      // A request without a Range header is recorded as an empty string, so the list has an entry
      // for each request.
      ranges.emplace_back(range ? *range : "");
    }
    // The page's origin differs from this scheme's, so its fetch needs the allow-origin header,
    // and its script can read content-range only because that header is exposed.
    SchemeResponse response{200,
                            {{"access-control-allow-origin", "*"},
                             {"access-control-expose-headers", "content-range"},
                             {"accept-ranges", "bytes"},
                             {"content-type", type}},
                            {}};
    // A preflight is answered without a body and permits the Range header; the ranged request
    // itself comes separately.
    if (request.method == "OPTIONS") {
      response.status = 204;
      response.headers.emplace_back("access-control-allow-headers", "range");
    } else if (range && range->starts_with("bytes=")) {
      std::string_view byte_range = range->substr(6);
      std::size_t start = std::stoul(std::string(byte_range.substr(0, byte_range.find('-'))));
      std::string_view end_text = byte_range.substr(byte_range.find('-') + 1);
      // Both ends are inclusive. For the 8044-byte clip, "bytes=0-3" gives 0 to 3, while
      // "bytes=100-" has no end and runs to 8043; an end past the file is cut to its last byte.
      std::size_t end =
          end_text.empty() ? body.size() - 1 : std::min(body.size() - 1, std::stoul(std::string(end_text)));
      response.status = 206;
      response.headers.emplace_back("content-range", "bytes " + std::to_string(start) + "-" + std::to_string(end) +
                                                         "/" + std::to_string(body.size()));
      // The inclusive end makes the length one more than the difference: 0-3 yields 4 bytes.
      response.body = body.substr(start, end - start + 1);
    } else {
      response.body = body;
    }
    // Answered later, from the runtime, as real handlers do.
    app.runtime().spawn([responder = std::move(responder), response = std::move(response)]() mutable {
      // Both captures are moved out here, which is why the lambda is mutable and can answer only
      // once.
      responder.respond(std::move(response));
    });
  }
};

// Any exception lands in "unexpected" and the report is still sent. The audio promise settles on
// whichever comes first of the end, a media error or a refused play; if none comes, the harness's
// time limit ends the run.
constexpr const char* media_page = R"HTML(<!doctype html><html><meta charset="utf-8"><body><script>
(async () => {
  const shell = window.__QUELT_SHELL__;
  const result = {};
  try {
    const wasm = await fetch('/core.wasm');
    result.wasmType = wasm.headers.get('content-type');
    const module = await WebAssembly.compileStreaming(fetch('/core.wasm'));
    result.wasmCompiled = module instanceof WebAssembly.Module;
    result.routeType = (await fetch('/some/route')).headers.get('content-type');

    const ranged = await fetch('media-test://localhost/clip.wav', { headers: { Range: 'bytes=0-3' } });
    result.rangedStatus = ranged.status;
    result.rangedContentRange = ranged.headers.get('content-range');
    result.rangedBody = await ranged.text();

    result.audioUrl = shell.fileSourceUrl('clip.wav', 'media-test');
    const audio = new Audio();
    // Pages may start muted playback on their own; sound needs a user's gesture.
    audio.muted = true;
    result.audio = await new Promise((resolve) => {
      audio.addEventListener('ended', () => resolve({ ended: true, duration: audio.duration }));
      audio.addEventListener('error', () => resolve({ error: audio.error && audio.error.code }));
      audio.src = result.audioUrl;
      audio.play().catch((e) => resolve({ playError: String(e) }));
    });
  } catch (e) {
    result.unexpected = String(e);
  }
  await shell.invoke('report', result);
})();
</script></body></html>)HTML";

TEST(Schemes, ContentTypesRangesAndLoopbackAudio) {
  // Shared with the scheme handler, so that the test can still read the recorded ranges after the
  // run.
  auto clip = std::make_shared<RangeServer>();
  clip->body = tone_wav();
  clip->type = "audio/wav";
  AppBuilder builder;
  builder.async_uri_scheme(
      "media-test",
      [clip](App& app, SchemeRequest request, SchemeResponder responder) {
        clip->serve(app, std::move(request), std::move(responder));
      },
      SchemeOptions{true});
  // The explicit length is needed because the literal begins with a NUL and would otherwise give
  // an empty string. These 8 bytes, the magic and the version, are a complete empty WebAssembly
  // module.
  auto config = testing::page_config({{"/index.html", media_page}, {"/core.wasm", std::string("\0asm\1\0\0\0", 8)}});
  auto run = testing::run_pages(builder, std::move(config));
  ASSERT_EQ(run.exit_code, 0) << run.error;
  auto report = nlohmann::json::parse(run.report);
  // Checked ahead of the results, since an exception in the page leaves the later ones unset.
  EXPECT_EQ(report.value("unexpected", ""), "");
  EXPECT_EQ(report["wasmType"], "application/wasm");
  EXPECT_EQ(report["wasmCompiled"], true);
  // No file has this path, so the answer is the page itself.
  EXPECT_EQ(report["routeType"], "text/html");
  EXPECT_EQ(report["rangedStatus"], 206);
  EXPECT_EQ(report["rangedContentRange"], "bytes 0-3/" + std::to_string(clip->body.size()));
  EXPECT_EQ(report["rangedBody"], "RIFF");
  EXPECT_TRUE(report["audioUrl"].get<std::string>().starts_with("http://127.0.0.1:")) << report["audioUrl"];
  EXPECT_EQ(report["audio"].value("ended", false), true) << report["audio"];
  // 4000 samples at 8000 a second last 0.5 s; the margin allows for the media engine's rounding.
  EXPECT_NEAR(report["audio"].value("duration", 0.0), 0.5, 0.05);
  std::lock_guard lock(clip->mutex);
  // Shows that the page's Range header reached the handler unchanged, beyond the response merely
  // looking right.
  EXPECT_NE(std::find(clip->ranges.begin(), clip->ranges.end(), "bytes=0-3"), clip->ranges.end());
}

}  // namespace
}  // namespace webview_shell
