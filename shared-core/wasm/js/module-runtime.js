// Starting an emscripten-built module of the shared core in the page, and calling into it.
// The module's .wasm file is fetched and compiled from the response stream where the browser
// can; a server that sends the file with the wrong MIME type gets a console warning and the
// slower compilation from the whole body.

const WASM_MIME = 'application/wasm';

export const STREAMING_FALLBACK_WARNING =
  '`WebAssembly.instantiateStreaming` failed because the server does not send the module with the MIME type ' +
  '`application/wasm`. Falling back to `WebAssembly.instantiate`, which is slower. Original error:\n';

async function instantiate(url, imports) {
  const response = await fetch(url);
  if (typeof WebAssembly.instantiateStreaming === 'function') {
    try {
      return await WebAssembly.instantiateStreaming(response, imports);
    } catch (error) {
      const wrongType =
        response.ok &&
        ['basic', 'cors', 'default'].includes(response.type) &&
        response.headers.get('Content-Type') !== WASM_MIME;
      if (!wrongType) throw error;
      console.warn(STREAMING_FALLBACK_WARNING, error);
    }
  }
  return WebAssembly.instantiate(await response.arrayBuffer(), imports);
}

/** Loads the module made by `createModule` (emscripten's factory) from `wasmUrl`; rejects when it cannot. */
export async function startModule(createModule, wasmUrl) {
  let failLoad;
  const loadFailed = new Promise((_, reject) => {
    failLoad = reject;
  });
  const ready = createModule({
    instantiateWasm(imports, receive) {
      instantiate(wasmUrl, imports).then((result) => receive(result.instance, result.module), failLoad);
      return {};
    }
  });
  return new ModuleRuntime(await Promise.race([ready, loadFailed]));
}

// The page's calls into a started module: each call has a number, and the module settles it
// once through Module.queltSettle (page_settle.hpp): kind 0 nothing, 1 a text, 2 a number, 3 a
// rejection with a text.
class ModuleRuntime {
  #pending = new Map();
  #next = 1;

  constructor(module) {
    this.module = module;
    this.bridge = module.queltBridge;
    module.queltSettle = (call, kind, text, number) => this.#settle(call, kind, text, number);
  }

  /** A Promise that the module settles later; `start` gets the call's number. */
  call(start) {
    return new Promise((resolve, reject) => {
      const id = this.#take({ resolve, reject });
      start(id);
    });
  }

  /** A call that the module settles before `start` returns; a rejection is thrown as its text. */
  callNow(start) {
    let outcome = null;
    const id = this.#take({
      resolve: (value) => (outcome = { value }),
      reject: (text) => (outcome = { text })
    });
    start(id);
    if (outcome === null) {
      this.#pending.delete(id);
      throw new Error('the shared core did not answer');
    }
    if ('text' in outcome) throw outcome.text;
    return outcome.value;
  }

  withTexts(texts, use) {
    return this.bridge.withTexts(texts, use);
  }

  withBytes(arrays, use) {
    return this.bridge.withBytes(arrays, use);
  }

  #take(settlers) {
    const id = this.#next;
    this.#next = this.#next >= 0xffffffff ? 1 : this.#next + 1;
    this.#pending.set(id, settlers);
    return id;
  }

  #settle(call, kind, text, number) {
    const settlers = this.#pending.get(call);
    if (!settlers) return;
    this.#pending.delete(call);
    if (kind === 3) settlers.reject(text);
    else settlers.resolve(kind === 1 ? text : kind === 2 ? number : undefined);
  }
}
