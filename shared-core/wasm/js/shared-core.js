// The page's face of the shared core's browser build: the loader, WasmEngine and
// Sha256Hasher. The module's files lie beside this one among the front end's assets.
//
// Every asynchronous method of WasmEngine gives a Promise that rejects with a plain string:
// the core's error text ("storage error: …", "transport error: …") or, for JSON passed in,
// the JSON reader's message. A freed engine or a finished or freed hasher throws on every
// method; objects the page drops are released by the browser's finalisation.
import createQueltCore from './quelt-core.mjs';
import { startModule } from './module-runtime.js';

let loading = null;
let core = null;

/** Fetches and starts the module on the first call; every later call gives the same Promise. */
export function loadSharedCore() {
  loading ??= startModule(createQueltCore, new URL('quelt-core.wasm', import.meta.url)).then((runtime) => {
    core = runtime;
  });
  return loading;
}

/** An engine for the user with a fresh client id; "" as the base URL addresses the page's own origin. */
export async function createWasmEngine(baseUrl, token, userId) {
  await loadSharedCore();
  return WasmEngine.create(baseUrl, token, userId, crypto.randomUUID());
}

export async function createHasher() {
  await loadSharedCore();
  return new Sha256Hasher();
}

const engines = new FinalizationRegistry((handle) => core.module._quelt_engine_free(handle));
const hashers = new FinalizationRegistry((handle) => core.module._quelt_hasher_free(handle));
const fromCreate = Symbol('WasmEngine.create');

export class WasmEngine {
  #handle;

  /** Use WasmEngine.create or createWasmEngine. */
  constructor(token, handle) {
    if (token !== fromCreate) throw new TypeError('WasmEngine is made by WasmEngine.create');
    this.#handle = handle;
    engines.register(this, handle, this);
  }

  /** Opens the user's database "quelt:" + userId and builds the engine; no request is made. */
  static async create(baseUrl, token, userId, clientId) {
    await loadSharedCore();
    const handle = await core.call((call) =>
      core.withTexts([baseUrl, token, userId, clientId], (...texts) => core.module._quelt_engine_create(call, ...texts))
    );
    return new WasmEngine(fromCreate, handle);
  }

  hydrateChannels(channelsJson) {
    return this.#call((handle, call) =>
      core.withTexts([channelsJson], (...json) => core.module._quelt_engine_hydrate_channels(handle, call, ...json))
    );
  }

  /** The sync report as the text {"differenced":D,"snapshotted":S,"up_to_date":U}. */
  sync() {
    return this.#call((handle, call) => core.module._quelt_engine_sync(handle, call));
  }

  /** The new message's client message id; the message is sent by the next flush. */
  enqueueMessage(channelId, draftJson) {
    return this.#call((handle, call) =>
      core.withTexts([channelId, draftJson], (...texts) => core.module._quelt_engine_enqueue_message(handle, call, ...texts))
    );
  }

  flush() {
    return this.#call((handle, call) => core.module._quelt_engine_flush(handle, call));
  }

  /** Applies the text of one realtime frame; rejects with the reader's message if it is none. */
  applyEvent(json) {
    return this.#call((handle, call) =>
      core.withTexts([json], (...text) => core.module._quelt_engine_apply_event(handle, call, ...text))
    );
  }

  /**
   * Applies the texts of frames that arrived together, in order, then publishes the state once;
   * a text that is no realtime frame is passed over.
   */
  applyEvents(texts) {
    return this.#call((handle, call) =>
      core.withTexts([JSON.stringify(texts)], (...json) => core.module._quelt_engine_apply_events(handle, call, ...json))
    );
  }

  /** Empties the online users, then publishes the state again. */
  clearPresence() {
    return this.#call((handle, call) => core.module._quelt_engine_clear_presence(handle, call));
  }

  markRead(channelId, seq) {
    return this.#call((handle, call) =>
      core.withTexts([channelId], (...id) => core.module._quelt_engine_mark_read(handle, call, ...id, Number(seq)))
    );
  }

  /** How many messages the server returned. */
  loadOlder(channelId, beforeSeq, limit) {
    return this.#call((handle, call) =>
      core.withTexts([channelId], (...id) =>
        core.module._quelt_engine_load_older(handle, call, ...id, Number(beforeSeq), Number(limit))
      )
    );
  }

  /** Requests that start from now on carry the new token. */
  setToken(token) {
    const handle = this.#live();
    core.withTexts([token], (...text) => core.module._quelt_engine_set_token(handle, ...text));
  }

  /** The last published snapshot as JSON text. */
  state() {
    const handle = this.#live();
    return core.callNow((call) => core.module._quelt_engine_state(handle, call));
  }

  /** Lets go of the engine; calls still running keep it until they settle. */
  free() {
    const handle = this.#live();
    this.#handle = 0;
    engines.unregister(this);
    core.module._quelt_engine_free(handle);
  }

  #live() {
    if (!this.#handle) throw new Error('this WasmEngine has been freed');
    return this.#handle;
  }

  #call(start) {
    const handle = this.#live();
    return core.call((call) => start(handle, call));
  }
}

export class Sha256Hasher {
  #handle;

  constructor() {
    if (!core) throw new Error('the shared core is not loaded yet: use createHasher');
    this.#handle = core.module._quelt_hasher_new();
    hashers.register(this, this.#handle, this);
  }

  /** Appends the bytes (a Uint8Array, another typed array or an ArrayBuffer) to the message. */
  update(bytes) {
    const handle = this.#live();
    const view = ArrayBuffer.isView(bytes)
      ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength)
      : new Uint8Array(bytes);
    core.withBytes([view], (...data) => core.module._quelt_hasher_update(handle, ...data));
  }

  /** The digest as 64 lower-case hexadecimal digits; the hasher is spent. */
  finish() {
    const handle = this.#take();
    return core.callNow((call) => core.module._quelt_hasher_finish(handle, call));
  }

  free() {
    core.module._quelt_hasher_free(this.#take());
  }

  #live() {
    if (!this.#handle) throw new Error('this Sha256Hasher has been finished or freed');
    return this.#handle;
  }

  #take() {
    const handle = this.#live();
    this.#handle = 0;
    hashers.unregister(this);
    return handle;
  }
}
