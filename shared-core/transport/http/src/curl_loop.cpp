/*
 * Runs HTTP exchanges on one dedicated thread that drives a libcurl multi handle. Other threads
 * only queue submit, cancel and resume commands under a mutex and wake the loop; the transfers
 * themselves belong to that thread until the destructor has joined it, so they need no lock. For
 * each hop, libcurl's callbacks parse the reply head and either pass body pieces to the Exchange
 * or record a redirect, and done() then starts the next hop or settles the exchange. Exchanges
 * that changed are gathered in touched_ and notified at the end of the round, outside libcurl's
 * callbacks.
 */
#include "curl_loop.hpp"

#include "header_rules.hpp"
#include "socket_bytes.hpp"

#include <openssl/ssl.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace quelt::core::detail {

using Clock = std::chrono::steady_clock;

// One request across all its hops. libcurl holds raw pointers to it as callback data, so its
// address must not change while the handle is in use, which is why the loop keeps each one behind
// a unique_ptr. start_hop() resets the state of a single hop, while followed, deadline and
// body_limit carry over redirects.
struct Transfer {
  std::shared_ptr<Exchange> exchange;
  std::vector<std::shared_ptr<Exchange>>* touched = nullptr;  // the loop's list to notify
  const OpenSockets* sockets = nullptr;                       // the loop's
  Hop hop;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  int followed = 0;
  std::uint16_t status = 0;
  std::vector<HttpHeader> reply_headers;
  bool head_delivered = false;
  std::optional<Hop> next;  // the redirect this hop's reply leads to
  bool redirect_failed = false;
  bool paused = false;
  curl_off_t uploaded = 0;
  bool connected = false;                  // the hop's request is going out on a connection
  curl_socket_t socket = CURL_SOCKET_BAD;  // that connection's
  std::optional<Clock::time_point> sent;   // when its last byte went
  std::uint64_t received = 0;              // on the connection, as last seen
  Clock::time_point last_activity;
  std::optional<Clock::time_point> deadline;
  std::optional<std::uint64_t> body_limit;
  std::uint64_t body_received = 0;
  bool declared_too_long = false;  // the final head's Content-Length is past the body limit
};

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The code of a status line such as "HTTP/1.1 404 Not Found" or "HTTP/2 200".
std::uint16_t status_code(std::string_view line) {
  std::size_t space = line.find(' ');
  // Three characters must follow the space: "HTTP/2 200" has it at index 6 and is 10 long, just
  // enough. A line without a code gives 0, which end_of_head() passes over like an interim reply.
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  std::uint16_t code = 0;
  for (char c : line.substr(space + 1, 3)) {
    if (c < '0' || c > '9') return 0;
    code = static_cast<std::uint16_t>(code * 10 + (c - '0'));
  }
  return code;
}

std::optional<std::string> first_value(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const HttpHeader& header : headers) {
    if (header.name == name) return header.value;
  }
  return std::nullopt;
}

// A Content-Length that is a number above `limit`. One that is no number libcurl refuses itself.
bool declares_more_than(const std::vector<HttpHeader>& headers, std::uint64_t limit) {
  std::optional<std::string> length = first_value(headers, "content-length");
  if (!length || length->empty()) return false;
  std::uint64_t value = 0;
  for (char c : *length) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so value cannot wrap. For 18446744073709551616 the value before
    // the last digit is 1844674407370955161, above (max - 6) / 10 = 1844674407370955160, so the
    // length exceeds any 64-bit limit.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return true;
    value = value * 10 + digit;
  }
  return value > limit;
}

// Runs at the blank line that closes a head and only records the outcome in head_delivered, next
// or redirect_failed. A handle must not be removed from the multi handle inside a callback, so
// done() acts on the outcome later.
void end_of_head(Transfer& t) {
  if (t.status < 200) return;  // an interim reply (100 Continue, 103 Early Hints): the real one follows
  RedirectStep step = next_hop(t.hop, t.status, first_value(t.reply_headers, "location"), t.followed);
  switch (step.action) {
    case RedirectStep::Final:
      t.head_delivered = true;
      // The head is handed over either way; a body declared too long then fails as it would mid-way.
      t.declared_too_long =
          t.body_limit && t.hop.method != "HEAD" && declares_more_than(t.reply_headers, *t.body_limit);
      // Moves the headers out, so the length check above has to come first.
      t.exchange->deliver_head({t.status, std::move(t.reply_headers), t.hop.url});
      t.touched->push_back(t.exchange);
      break;
    case RedirectStep::Follow: t.next = std::move(step.next); break;
    case RedirectStep::Fail: t.redirect_failed = true; break;
  }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  t.last_activity = Clock::now();
  if (t.head_delivered) return length;  // trailers
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t.status = status_code(line);
    // Each status line opens a new head, so headers of an earlier 1xx reply do not mix with the
    // final ones.
    t.reply_headers.clear();
  } else if (line.empty()) {
    end_of_head(t);
    // Any count other than the full length makes libcurl fail the transfer. The head is already
    // delivered, so error_for() reports this as a body error.
    if (t.declared_too_long) return 0;  // ends the transfer
  } else if ((line.front() == ' ' || line.front() == '\t') && !t.reply_headers.empty()) {
    t.reply_headers.back().value.append(" ").append(trim(line));  // a folded line continues the value
  } else if (std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    t.reply_headers.push_back({ascii_lowered(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))});
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t length = size * count;
  t.last_activity = Clock::now();
  // The body of a redirect is not read: the hop ends here, and done() goes on to the next.
  if (!t.head_delivered) return 0;
  // With a limit of 10 and 8 bytes received, a piece of 2 passes and one of 3 is refused.
  // body_received never exceeds the limit, so the subtraction cannot wrap.
  if (t.body_limit && length > *t.body_limit - t.body_received) return 0;  // too long: a body error
  if (!t.exchange->offer_body(std::string_view(data, length))) {
    // libcurl keeps a refused piece and offers it again after a Resume, so it must not be counted
    // in body_received yet.
    t.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  t.body_received += length;
  t.touched->push_back(t.exchange);
  return length;
}

// The hop has its connection, new or reused, and its request goes out next.
int on_connected(void* user, char*, char*, int remote_port, int local_port) {
  auto& t = *static_cast<Transfer*>(user);
  t.connected = true;
  t.socket = t.sockets->find(local_port, remote_port);
  return CURL_PREREQFUNC_OK;
}

// libcurl calls this even when nothing moves, so only a changed upload count may move the stall
// clock. Arriving bytes are noted elsewhere, and a nonzero return would abort the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto& t = *static_cast<Transfer*>(user);
  if (uploaded != t.uploaded) {
    t.uploaded = uploaded;
    t.last_activity = Clock::now();
  }
  return 0;
}

// Every TLS connection trusts exactly the client's root store, shared, not copied.
CURLcode on_tls_context(CURL*, void* context, void* store) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

bool has_header(const Hop& hop, std::string_view name) {
  return std::any_of(hop.headers.begin(), hop.headers.end(), [&](const HttpHeader& h) { return h.name == name; });
}

// The hop's headers and nothing of libcurl's own but what the wire needs (Host, Content-Length):
// no Accept, no Expect, and no form content type for a body.
curl_slist* header_list(const Hop& hop) {
  curl_slist* list = nullptr;
  auto add = [&](const std::string& line) { list = curl_slist_append(list, line.c_str()); };
  // In libcurl's list syntax "x-a;" sends x-a with an empty value, while "x-a:" would suppress the
  // header. The loop below uses that second form to remove libcurl's defaults.
  for (const HttpHeader& header : hop.headers)
    add(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  for (std::string_view name : {"Accept", "Expect", "Content-Type"}) {
    if (!has_header(hop, ascii_lowered(name))) add(std::string(name) + ":");
  }
  return list;
}

void set_method(CURL* easy, const Hop& hop) {
  if (hop.body) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
    // libcurl does not copy the body, so the hop must stay unchanged until its transfer is over.
    // The explicit size lets the body contain zero bytes.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, hop.body->data());
    // POSTFIELDS has already selected POST; this replaces only the method word, for instance with
    // PUT.
    if (hop.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  } else if (hop.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (hop.method == "HEAD") {
    // A custom "HEAD" method word alone would leave libcurl waiting for a body that does not come.
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
}

// Handles beyond this number are freed instead of kept for reuse. No connection is lost with them,
// as those live in the multi handle.
constexpr std::size_t max_idle_handles = 16;

// Neither the final head nor a redirect's has ended yet.
bool awaiting_head(const Transfer& t) { return !t.head_delivered && !t.next && !t.redirect_failed; }

// Before the head has ended: bytes that arrive move the stall clock (libcurl reports only whole
// header lines), and the head's time starts once the whole request has gone.
void note_head_progress(Transfer& t, Clock::time_point now) {
  if (std::optional<std::uint64_t> received = received_bytes(t.socket); received && *received != t.received) {
    t.received = *received;
    t.last_activity = now;
  }
  auto body_size = static_cast<curl_off_t>(t.hop.body ? t.hop.body->size() : 0);
  // A GET without a body has 0 of 0 bytes uploaded from the start, so connected is what keeps its
  // head time from running during the connect. With a 500-byte body the time starts once uploaded
  // reaches 500.
  if (!t.sent && t.connected && t.uploaded == body_size) t.sent = now;
}

HttpError error_for(const Transfer& t) {
  return t.head_delivered ? HttpError(HttpError::Body) : HttpError(HttpError::Request, t.hop.url);
}

}  // namespace

Result<std::shared_ptr<CurlLoop>, std::string> CurlLoop::start(RootStore roots, HttpTimeouts timeouts) {
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (initialised != CURLE_OK) return unexpected(std::string(curl_easy_strerror(initialised)));
  CURLM* multi = curl_multi_init();
  CURLSH* share = curl_share_init();
  if (multi == nullptr || share == nullptr) {
    curl_multi_cleanup(multi);
    curl_share_cleanup(share);
    return unexpected(std::string("libcurl could not be initialised"));
  }
  // The connections live in the multi handle; TLS sessions and DNS answers are shared too.
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  return std::shared_ptr<CurlLoop>(new CurlLoop(std::move(roots), timeouts, multi, share));
}

// run() can start as soon as thread_ is initialised, so the members it uses have to be declared
// before thread_.
CurlLoop::CurlLoop(RootStore roots, HttpTimeouts timeouts, CURLM* multi, CURLSH* share)
    : roots_(std::move(roots)), timeouts_(timeouts), multi_(multi), share_(share), thread_([this] { run(); }) {
  // Named before the client is handed out, so that its thread is known by name from the start.
  pthread_setname_np(thread_.native_handle(), "quelt-http");
}

// After the join no other thread uses the handles. Ending the transfers may put their handles on
// idle_, so idle_ is emptied afterwards; the multi handle and then the share go last, once no easy
// handle refers to them.
CurlLoop::~CurlLoop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  while (!transfers_.empty()) end(*transfers_.back());
  for (CURL* easy : idle_) curl_easy_cleanup(easy);
  curl_multi_cleanup(multi_);
  curl_share_cleanup(share_);
}

void CurlLoop::submit(std::shared_ptr<Exchange> exchange, Hop hop, Limits limits) {
  post({Command::Submit, std::move(exchange), std::move(hop), limits});
}
void CurlLoop::cancel(std::shared_ptr<Exchange> exchange) { post({Command::Cancel, std::move(exchange), {}, {}}); }
void CurlLoop::resume(std::shared_ptr<Exchange> exchange) { post({Command::Resume, std::move(exchange), {}, {}}); }

void CurlLoop::post(Command command) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
  }
  // curl_multi_wakeup may be called from any thread. A wake-up that arrives just before the poll
  // still ends that poll at once, so the command does not wait out the timeout.
  curl_multi_wakeup(multi_);
}

void CurlLoop::run() {
  while (take_commands()) {
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      char* user = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &user);
      // The result is passed by value because done() removes the handle, after which the message
      // is no longer valid.
      done(*reinterpret_cast<Transfer*>(user), message->data.result);
    }
    // Comes before notify_touched() so that an exchange failed by a timeout is notified in the
    // same round.
    check_timeouts();
    notify_touched();
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(poll_timeout_ms()), nullptr);
  }
}

bool CurlLoop::take_commands() {
  std::vector<Command> commands;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    commands.swap(commands_);
  }
  for (Command& command : commands) {
    Transfer* transfer = find(command.exchange.get());
    switch (command.kind) {
      case Command::Submit: begin(std::move(command.exchange), std::move(command.hop), command.limits); break;
      case Command::Cancel:
        // A transfer that has already ended is not found, so a late cancel or resume does nothing.
        if (transfer != nullptr) end(*transfer);
        break;
      case Command::Resume:
        if (transfer != nullptr && transfer->paused) {
          // Cleared before curl_easy_pause(), which may call on_body() at once and pause the
          // transfer again; clearing it afterwards would lose that pause. The stall clock restarts
          // because time spent paused does not count.
          transfer->paused = false;
          transfer->last_activity = Clock::now();
          curl_easy_pause(transfer->easy, CURLPAUSE_CONT);
        }
        break;
    }
  }
  return true;
}

void CurlLoop::begin(std::shared_ptr<Exchange> exchange, Hop hop, Limits limits) {
  auto made = std::make_unique<Transfer>();
  Transfer& t = *made;
  transfers_.push_back(std::move(made));
  t.exchange = std::move(exchange);
  t.hop = std::move(hop);
  t.touched = &touched_;
  t.sockets = &sockets_;
  std::optional<std::chrono::milliseconds> total = limits.total ? limits.total : timeouts_.total;
  // Fixed once per request, so all redirects share one total limit.
  if (total) t.deadline = Clock::now() + *total;
  t.body_limit = limits.body;
  if (idle_.empty()) {
    t.easy = curl_easy_init();
  } else {
    t.easy = idle_.back();
    idle_.pop_back();
  }
  if (t.easy == nullptr) {
    t.exchange->fail(error_for(t));
    end(t);
    return;
  }
  start_hop(t);
}

void CurlLoop::start_hop(Transfer& t) {
  CURL* easy = t.easy;
  curl_easy_reset(easy);
  // The old list is freed only after the reset, when the handle no longer points to it.
  curl_slist_free_all(std::exchange(t.header_list, header_list(t.hop)));
  t.status = 0;
  t.reply_headers.clear();
  t.uploaded = 0;
  t.connected = false;
  t.socket = CURL_SOCKET_BAD;
  t.sent.reset();
  t.received = 0;
  t.last_activity = Clock::now();

  curl_easy_setopt(easy, CURLOPT_URL, t.hop.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_SHARE, share_);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.header_list);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set_method(easy, t.hop);
  // Trust only the root store, never the system's CA files.
  curl_easy_setopt(easy, CURLOPT_CAINFO, static_cast<char*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &on_tls_context);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, roots_.native());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts_.connect.count()));
  if (t.deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*t.deadline - Clock::now());
    // Passes on what is left of the total: with a 10 s limit and 4 s used by earlier hops, this
    // hop gets 6000 ms. The minimum is 1 because libcurl takes 0 as no limit at all.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(left.count())));
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OpenSockets::open);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &sockets_);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &OpenSockets::close);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &sockets_);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &on_connected);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_multi_add_handle(multi_, easy);
}

// The redirect outcomes are tested before the code, since refusing a redirect's body makes libcurl
// report a write error. A followed redirect returns early and keeps the transfer; the other
// outcomes end it.
void CurlLoop::done(Transfer& t, CURLcode code) {
  curl_multi_remove_handle(multi_, t.easy);
  // A redirect's head decides the hop, whatever became of the body that on_body refused.
  if (t.redirect_failed) {
    t.exchange->fail(HttpError(HttpError::Redirect, t.hop.url));
  } else if (t.next) {
    t.hop = std::move(*t.next);
    t.next.reset();
    ++t.followed;
    start_hop(t);
    return;
  } else if (code != CURLE_OK || !t.head_delivered) {
    t.exchange->fail(error_for(t));
  } else {
    t.exchange->finish();
  }
  end(t);
}

void CurlLoop::check_timeouts() {
  Clock::time_point now = Clock::now();
  // Goes backwards because end() erases the transfer from the list, which shifts only entries
  // already visited.
  for (std::size_t i = transfers_.size(); i-- > 0;) {
    Transfer& t = *transfers_[i];
    bool waiting = awaiting_head(t);
    if (waiting) note_head_progress(t, now);
    bool stalled = !t.paused && now - t.last_activity > timeouts_.stall;
    bool head_late = waiting && t.sent && now - *t.sent > timeouts_.head;
    if (stalled || head_late) {
      t.exchange->fail(error_for(t));
      end(t);
    }
  }
}

// Waits until the nearest stall or head limit, but at most a second, so that head progress is
// sampled regularly. If a stall limit is 300 ms away the wait is 301 ms: the extra one makes up
// for truncation and the strict comparison in check_timeouts(). A moment already past gives 0.
long CurlLoop::poll_timeout_ms() const {
  auto wait = std::chrono::milliseconds(1000);
  Clock::time_point now = Clock::now();
  auto until = [&](Clock::time_point moment) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(moment - now);
    wait = std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(0), wait);
  };
  for (const auto& t : transfers_) {
    if (!t->paused) until(t->last_activity + timeouts_.stall);
    if (t->sent && awaiting_head(*t)) until(*t->sent + timeouts_.head);
  }
  return static_cast<long>(wait.count());
}

Transfer* CurlLoop::find(const Exchange* exchange) const {
  for (const auto& t : transfers_) {
    if (t->exchange.get() == exchange) return t.get();
  }
  return nullptr;
}

void CurlLoop::notify_touched() {
  for (const std::shared_ptr<Exchange>& exchange : touched_) exchange->notify();
  touched_.clear();
}

// Destroys t, so a caller must not use it afterwards; touched_ keeps the exchange alive until it
// is notified. The handle is reset or cleaned up before the header list is freed because it still
// points to that list.
void CurlLoop::end(Transfer& t) {
  // An ended transfer has finished or failed its exchange, or was cancelled.
  touched_.push_back(t.exchange);
  curl_multi_remove_handle(multi_, t.easy);
  if (t.easy != nullptr && idle_.size() < max_idle_handles) {
    curl_easy_reset(t.easy);
    idle_.push_back(t.easy);
  } else {
    curl_easy_cleanup(t.easy);
  }
  curl_slist_free_all(t.header_list);
  std::erase_if(transfers_, [&](const std::unique_ptr<Transfer>& held) { return held.get() == &t; });
}

}  // namespace quelt::core::detail
