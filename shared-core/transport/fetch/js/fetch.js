// The one request of quelt/fetch (fetch_transport.cpp): the page's fetch with the browser's
// defaults. It answers with the status and, when asked, the whole body as text; a failure of
// fetch or of reading the body answers with the browser's error as it renders itself.
mergeInto(LibraryManager.library, {
  quelt_fetch__deps: ['$QueltBridge'],
  quelt_fetch: function (call, method, methodSize, url, urlSize, token, tokenSize, body, bodySize, hasBody, readBody) {
    const init = {
      method: QueltBridge.text(method, methodSize),
      headers: { Authorization: 'Bearer ' + QueltBridge.text(token, tokenSize) },
    };
    if (hasBody) {
      init.headers['Content-Type'] = 'application/json';
      init.body = QueltBridge.text(body, bodySize);
    }
    let request;
    try {
      request = new Request(QueltBridge.text(url, urlSize), init);
    } catch (error) {
      QueltBridge.failure(call, String(error));
      return;
    }
    fetch(request)
      .then(async (response) => QueltBridge.value(call, readBody ? await response.text() : '', response.status))
      .catch((error) => QueltBridge.failure(call, String(error)));
  },
});
