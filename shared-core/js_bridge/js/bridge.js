// The JavaScript half of quelt/js_bridge/js_call.hpp and js_scheduler.hpp: texts across the
// boundary, the table of handles to JavaScript objects, replies of calls and the microtask
// that runs the module's task queue. Other libraries of the module build on $QueltBridge.
mergeInto(LibraryManager.library, {
  // The library's values are written into the module as source text (methods only as function
  // properties), so the state is made when the module starts; the page's side
  // (module-runtime.js) uses these helpers through Module.
  $QueltBridge__postset: 'QueltBridge.start(); Module.queltBridge = QueltBridge;',
  $QueltBridge: {
    start: function () {
      QueltBridge.decoder = new TextDecoder('utf-8');
      QueltBridge.encoder = new TextEncoder();
      QueltBridge.objects = new Map();
      QueltBridge.nextHandle = 1;
    },

    // The UTF-8 bytes at ptr as a string (bytes are taken exactly, NUL included).
    text: function (ptr, size) {
      return QueltBridge.decoder.decode(HEAPU8.subarray(ptr, ptr + size));
    },
    // Runs use(ptr1, size1, ptr2, size2, ...) with each byte array copied into module memory,
    // which is freed again afterwards.
    withBytes: function (arrays, use) {
      const pointers = [];
      try {
        const args = [];
        for (const bytes of arrays) {
          const ptr = _malloc(bytes.length || 1);
          pointers.push(ptr);
          HEAPU8.set(bytes, ptr);
          args.push(ptr, bytes.length);
        }
        return use(...args);
      } finally {
        for (const ptr of pointers) _free(ptr);
      }
    },
    // As withBytes, with the strings' UTF-8 bytes.
    withTexts: function (texts, use) {
      return QueltBridge.withBytes(texts.map((text) => QueltBridge.encoder.encode(String(text))), use);
    },
    hold: function (object) {
      const handle = QueltBridge.nextHandle++;
      QueltBridge.objects.set(handle, object);
      return handle;
    },
    object: function (handle) {
      return QueltBridge.objects.get(handle);
    },
    // Answers a JsCall: kind 0 a value (text and number), 1 absent, 2 a failure (text).
    reply: function (call, kind, text = '', number = 0) {
      QueltBridge.withTexts([text], (ptr, size) => _quelt_js_reply(call, kind, ptr, size, number));
    },
    value: function (call, text, number = 0) {
      QueltBridge.reply(call, 0, text, number);
    },
    absent: function (call) {
      QueltBridge.reply(call, 1);
    },
    failure: function (call, text) {
      QueltBridge.reply(call, 2, text);
    },
  },

  quelt_js_request_drain__deps: ['$QueltBridge'],
  quelt_js_request_drain: function () {
    queueMicrotask(() => _quelt_js_drain());
  },

  quelt_js_release__deps: ['$QueltBridge'],
  quelt_js_release: function (handle) {
    QueltBridge.objects.delete(handle);
  },
});
