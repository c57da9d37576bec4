/*
 * Serves custom URI schemes to WebKit, either at once from assets or later through a handler. The
 * asset callback passes the result of serve_asset straight to finish. The async one copies the
 * request, keeps the WebKit object referenced and gives the handler a responder, which posts the
 * reply to the main thread for finish to send. Each registration hands WebKit a heap object with
 * what its callback needs, along with the function that deletes it.
 */
#include "uri_schemes.hpp"

#include "asset_resolver.hpp"
#include "gobject_ref.hpp"

namespace webview_shell {

namespace {
void finish(WebKitURISchemeRequest* request, SchemeResponse response) {
  // The bytes point into this string without copying it; it is deleted when the last reference to
  // them goes.
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  auto reply = GObjectRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
  g_bytes_unref(bytes);  // the stream holds its own
  webkit_uri_scheme_response_set_status(reply.get(), response.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    // The body's own length frames the reply, whatever a handler copied from elsewhere.
    if (header_name_equals(name, "content-length")) continue;
    // The type is set on the reply and also appended below with the other headers.
    if (header_name_equals(name, "content-type"))
      webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The reply takes ownership of headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// Copies everything into strings of its own, so the result can be read on another thread or after
// the WebKit request is gone.
SchemeRequest read_request(WebKitURISchemeRequest* request) {
  SchemeRequest out;
  out.uri = webkit_uri_scheme_request_get_uri(request);
  const gchar* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method ? method : "GET";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    // Called once for each stored value: a header sent twice gives two entries, of which
    // SchemeRequest::header finds the first.
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          static_cast<std::vector<Header>*>(data)->emplace_back(name, value);
        },
        &out.headers);
  }
  return out;
}

// Secure keeps an https page from treating the scheme as mixed content; CORS-enabled lets other
// origins request it under the CORS rules.
void secure_and_cors_enabled(WebKitWebContext* context, const std::string& scheme) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

struct AssetScheme {
  std::shared_ptr<const AssetSource> assets;
  std::vector<Header> extra_headers;
};

struct AsyncScheme {
  // Borrowed, so the app has to outlive the registration.
  App& app;
  AsyncSchemeHandler handler;
  std::shared_ptr<MainThreadQueue> queue;
};
}  // namespace

void register_asset_scheme(WebKitWebContext* context, const std::string& scheme,
                           std::shared_ptr<const AssetSource> assets, std::vector<Header> extra_headers) {
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        const auto* self = static_cast<const AssetScheme*>(data);
        // Only the path is passed on; the method, query and request headers have no effect on an
        // asset.
        finish(request, serve_asset(*self->assets, webkit_uri_scheme_request_get_path(request), self->extra_headers));
      },
      new AssetScheme{std::move(assets), std::move(extra_headers)},
      [](gpointer data) { delete static_cast<AssetScheme*>(data); });
  secure_and_cors_enabled(context, scheme);
}

void register_async_scheme(WebKitWebContext* context, const std::string& scheme, App& app, AsyncSchemeHandler handler,
                           std::shared_ptr<MainThreadQueue> queue) {
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<AsyncScheme*>(data);
        // Held until the main thread finishes it; WebKit objects are only touched there, so the
        // reference is given back there by hand (a holder's last copy could go on any thread).
        g_object_ref(request);
        // Weak, so that a responder held by a slow handler does not keep the queue alive.
        std::weak_ptr<MainThreadQueue> main_queue = self->queue;
        // A handler that drops its responder unanswered also ends up here, with the 500 sent by
        // the destructor.
        SchemeResponder responder([main_queue, request](SchemeResponse response) {
          if (auto alive = main_queue.lock()) {
            alive->post([request, response = std::move(response)]() mutable {
              finish(request, std::move(response));
              g_object_unref(request);
            });
          }
        });
        self->handler(self->app, read_request(request), std::move(responder));
      },
      new AsyncScheme{app, std::move(handler), std::move(queue)},
      [](gpointer data) { delete static_cast<AsyncScheme*>(data); });
  secure_and_cors_enabled(context, scheme);
}

}  // namespace webview_shell
