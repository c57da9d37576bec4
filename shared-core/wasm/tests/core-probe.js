// The suites' handle on the test module quelt-core-probe (core_probe.cpp): IndexedDbStore one
// operation per call, records in and out as the store's JSON; the fetch transport's read marker.
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { MODULE_DIR, importFromModuleDir } from './support.js';

export async function loadCoreProbe() {
  const { startModule } = await importFromModuleDir('module-runtime.js');
  const { default: createCoreProbe } = await importFromModuleDir('quelt-core-probe.mjs');
  const runtime = await startModule(createCoreProbe, pathToFileURL(join(MODULE_DIR, 'quelt-core-probe.wasm')));
  return {
    async open(userId) {
      const handle = await runtime.call((call) =>
        runtime.withTexts([userId], (...id) => runtime.module._quelt_probe_open(call, ...id))
      );
      return new ProbeStore(runtime, handle);
    },
    sendReadMarker(baseUrl, token, workspaceId, channelId, seq) {
      return runtime.call((call) =>
        runtime.withTexts([baseUrl, token, workspaceId, channelId], (...texts) =>
          runtime.module._quelt_probe_read_marker(call, ...texts, seq)
        )
      );
    },
  };
}

class ProbeStore {
  constructor(runtime, handle) {
    this.runtime = runtime;
    this.handle = handle;
  }

  run(op, a = '', b = '') {
    return this.runtime.call((call) =>
      this.runtime.withTexts([op, a, b], (...texts) => this.runtime.module._quelt_probe_run(this.handle, call, ...texts))
    );
  }

  upsertChannel(channel) {
    return this.run('upsert_channel', JSON.stringify(channel));
  }
  async listChannels() {
    return JSON.parse(await this.run('list_channels'));
  }
  async lastSeq(channelId) {
    return BigInt(await this.run('last_seq', channelId));
  }
  setLastSeq(channelId, value) {
    return this.run('set_last_seq', channelId, String(value));
  }
  async lastRead(channelId) {
    return BigInt(await this.run('last_read', channelId));
  }
  setLastRead(channelId, value) {
    return this.run('set_last_read', channelId, String(value));
  }
  upsertMessage(message) {
    return this.run('upsert_message', JSON.stringify(message));
  }
  upsertMessages(messages) {
    return this.run('upsert_messages', JSON.stringify(messages));
  }
  async loadMessages(channelId) {
    return JSON.parse(await this.run('load_messages', channelId));
  }
  clearChannel(channelId) {
    return this.run('clear_channel', channelId);
  }
  replaceChannel(channelId, window, head) {
    return this.run('replace_channel', channelId, `${head} ${JSON.stringify(window)}`);
  }
  close() {
    this.runtime.module._quelt_probe_close(this.handle);
  }
}
