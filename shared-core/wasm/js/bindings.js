// Settling the page's calls (quelt/wasm/page_settle.hpp): the page's side of the module
// (module-runtime.js) installs Module.queltSettle before the first call.
mergeInto(LibraryManager.library, {
  quelt_js_settle__deps: ['$QueltBridge'],
  quelt_js_settle: function (call, kind, text, size, number) {
    Module.queltSettle(call, kind, kind === 1 || kind === 3 ? QueltBridge.text(text, size) : undefined, number);
  },
});
