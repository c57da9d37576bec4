/*
 * Builds the script that gives a page its calls into the shell, and checks the name of the global
 * it defines. The C++ side writes the settings as constants at the top of a function, and the
 * fixed body below reads them by name. A call leaves through the WebKit message handler and waits
 * in a map under its id. The shell's later dispatch settles that promise, or hands an event to its
 * listeners.
 */
#include "bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace webview_shell {

namespace {
// Relies on GLOBAL, HANDLER, KEY and LOOPBACK being declared ahead of it, and on an enclosing
// function for its early returns. Arguments are encoded twice: {a:1} becomes the text {"a":1} and
// then a JSON string, because parse_ipc_message accepts only strings. An id joins a per-page
// prefix and a counter, so a reply meant for an earlier document finds no pending call. Listeners
// are wrapped in an entry object, so a function registered twice can be removed once, and events
// go to a copy of the set, so handlers may unsubscribe while it is walked.
constexpr const char* body = R"JS(
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, GLOBAL)) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers[HANDLER];
  if (!channel) return;
  // What the bridge calls is taken now, before any script of the page runs, so that a page
  // that replaces a global later neither sees the key nor changes what is sent.
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var toText = String;
  var EVENT_NAME = /^[A-Za-z0-9\-\/:_]+$/;
  var page = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var next = 0;
  var pending = new Map();
  var listeners = new Map();

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var text;
      try {
        text = stringify(args === undefined ? {} : args);
      } catch (error) {
        reject(toText(error && error.message ? error.message : error));
        return;
      }
      if (typeof text !== 'string') {
        reject('arguments must be a JSON value');
        return;
      }
      var id = page + '-' + (++next);
      pending.set(id, { resolve: resolve, reject: reject });
      // Written field by field from texts: an object would pass through the page's toJSON.
      post('{"id":' + stringify(id) + ',"key":' + stringify(KEY) + ',"cmd":' + stringify(toText(cmd)) +
           ',"args":' + stringify(text) + '}');
    });
  }

  function listen(event, handler) {
    if (typeof event !== 'string' || !EVENT_NAME.test(event)) throw new TypeError('invalid event name: ' + event);
    if (typeof handler !== 'function') throw new TypeError('the handler must be a function');
    var set = listeners.get(event);
    if (!set) {
      set = new Set();
      listeners.set(event, set);
    }
    var entry = { handler: handler };
    set.add(entry);
    return function () { set.delete(entry); };
  }

  function fileSourceUrl(path, scheme) {
    var encoded = encodeURIComponent(path);
    if (Object.prototype.hasOwnProperty.call(LOOPBACK, scheme)) return LOOPBACK[scheme] + encoded;
    return scheme + '://localhost/' + encoded;
  }

  function dispatch(kind, id, ok, data) {
    if (kind === 'reply') {
      var call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (!ok) {
        call.reject(data);
        return;
      }
      var value;
      try {
        value = parse(data);
      } catch (error) {
        call.reject('the command replied with invalid JSON');
        return;
      }
      call.resolve(value);
    } else if (kind === 'event') {
      var set = listeners.get(id);
      if (!set || set.size === 0) return;
      var payload;
      try {
        payload = parse(data);
      } catch (error) {
        console.error('event ' + id + ' carried invalid JSON');
        return;
      }
      Array.from(set).forEach(function (entry) {
        try {
          entry.handler(payload);
        } catch (error) {
          console.error(error);
        }
      });
    }
  }

  Object.defineProperty(window, GLOBAL, {
    value: Object.freeze({ invoke: invoke, listen: listen, fileSourceUrl: fileSourceUrl }),
  });
  Object.defineProperty(window, '__WEBVIEW_SHELL_DISPATCH__', { value: dispatch });
)JS";
}  // namespace

std::string bridge_script(const BridgeSettings& settings) {
  // Starts as an object because a default json value dumps as null, on which the script's
  // hasOwnProperty call would throw.
  nlohmann::json loopback = nlohmann::json::object();
  for (const auto& [scheme, base] : settings.loopback_bases) loopback[scheme] = base;
  std::string script = "(function () {\n  'use strict';\n  var GLOBAL = ";
  // Dumping through JSON yields a quoted, escaped literal, so a quote or backslash in a setting
  // cannot end the string early. dump throws if the text is not valid UTF-8.
  script += nlohmann::json(settings.global).dump();
  script += ";\n  var HANDLER = ";
  script += nlohmann::json(bridge_handler_name).dump();
  script += ";\n  var KEY = ";
  script += nlohmann::json(settings.key).dump();
  script += ";\n  var LOOPBACK = ";
  script += loopback.dump();
  script += ";\n";
  script += body;
  script += "})();\n";
  return script;
}

// "app2" passes and "2app" fails, since a digit is refused at index 0 only. The comparisons are
// plain ASCII ranges, so the locale has no effect and bytes of other letters are refused.
bool is_page_global_name(std::string_view name) {
  auto allowed = [](char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || (!first && c >= '0' && c <= '9');
  };
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!allowed(name[i], i == 0)) return false;
  }
  return true;
}

}  // namespace webview_shell
