// IndexedDbStore in the built module over fake-indexeddb. The first table holds the behaviours
// every MessageStore shares, under the names of the C++ conformance suite (store_conformance.cpp),
// ported here because that suite runs each operation to its end synchronously, which a store
// that waits for the page's event loop cannot do. Channel listing is the one behaviour where
// this store differs: stored order instead of byte order. The tests after the table are this
// store's own: its keys and their texts, lists that no longer read, overlapping upserts.
import 'fake-indexeddb/auto';
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { loadCoreProbe } from '../core-probe.js';
import { serveModuleFilesToFetch } from '../support.js';

let probe;
let databases = 0;
before(async () => {
  serveModuleFilesToFetch();
  probe = await loadCoreProbe();
});

const freshUser = () => `store-user-${++databases}`;
const openFresh = async () => {
  const user = freshUser();
  return { user, store: await probe.open(user) };
};

function pending(channel_id, client_msg_id, body) {
  return {
    id: null, channel_id, author_id: 'u1', client_msg_id, seq: 0, body, status: 'sending', created_at: null,
    edited_at: null, deleted_at: null, reply_to: null, forwarded_from: null, attachments: [], sticker_id: null,
  };
}

function sent(channel_id, client_msg_id, seq) {
  return {
    ...pending(channel_id, client_msg_id, `body ${seq}`),
    id: `srv-${client_msg_id}`, seq, status: 'sent', created_at: '2024-01-05T10:00:00Z',
  };
}

// Every field set, with times of each fraction length and attachments of every shape.
function fullMessage() {
  return {
    ...sent('c1', 'desktop-1:1', 42),
    body: 'héllo, "world"\n',
    status: 'failed',
    created_at: '2024-01-05T10:00:00.120Z',
    edited_at: '2024-01-05T10:01:02.123456Z',
    deleted_at: '1999-12-31T23:59:60.123456789Z',
    reply_to: { message_id: 'm0', author_id: null, excerpt: 'quoted', deleted: true },
    forwarded_from: { message_id: 'm9', author_id: 'u2', author_name: 'Ann', created_at: '2023-06-01T00:00:00.005Z' },
    attachments: [
      { id: 'a1', kind: 'image', status: 'ready', filename: 'cat.png', mime: 'image/png', size: 2048, width: 640,
        height: 480, duration_ms: null, waveform: null, thumb: 'thumb-a1', failed_reason: null },
      { id: 'a2', kind: 'voice', status: 'failed', filename: 'note.ogg', mime: 'audio/ogg', size: 99, width: null,
        height: null, duration_ms: 1500, waveform: [0, 128, 255], thumb: null, failed_reason: 'too long' },
    ],
    sticker_id: 'st-1',
  };
}

const clientIds = (messages) => messages.map((m) => m.client_msg_id);
const channelIds = (channels) => channels.map((c) => c.id);

const behaviours = {
  async PositionsStartAtZeroAndMoveApart(store) {
    assert.equal(await store.lastSeq('c1'), 0n);
    assert.equal(await store.lastRead('c1'), 0n);
    await store.setLastRead('c1', 7);
    assert.equal(await store.lastSeq('c1'), 0n);
    assert.equal(await store.lastRead('c1'), 7n);
    await store.setLastSeq('c2', 30);
    assert.equal(await store.lastRead('c2'), 0n);
    await store.setLastSeq('c1', 12);
    assert.equal(await store.lastRead('c1'), 7n, 'writing last_seq keeps last_read');
    assert.equal(await store.lastSeq('c1'), 12n);
  },
  async SettersLowerAsWellAsRaise(store) {
    await store.setLastSeq('c1', 100);
    await store.setLastSeq('c1', 40);
    assert.equal(await store.lastSeq('c1'), 40n);
    await store.setLastRead('c1', 100);
    await store.setLastRead('c1', -5);
    assert.equal(await store.lastRead('c1'), -5n);
    await store.setLastSeq('c1', '9223372036854775807');
    assert.equal(await store.lastSeq('c1'), 9223372036854775807n);
  },
  async ChannelsAreListedInStoredOrderAndReplacedWhole(store) {
    for (const id of ['b', 'a', 'B', 'ab', 'a1']) await store.upsertChannel({ id, workspace_id: 'w1', name: id, kind: 'public' });
    assert.deepEqual(channelIds(await store.listChannels()), ['b', 'a', 'B', 'ab', 'a1']);
    await store.upsertChannel({ id: 'a', workspace_id: '', name: 'renamed', kind: 'direct' });
    const channels = await store.listChannels();
    assert.equal(channels.length, 5);
    assert.deepEqual(channels[1], { id: 'a', workspace_id: '', name: 'renamed', kind: 'direct' });
  },
  async EmptyStoreListsNothing(store) {
    assert.deepEqual(await store.listChannels(), []);
    assert.deepEqual(await store.loadMessages('c1'), []);
    await store.clearChannel('c1');
  },
  async EveryFieldReadsBack(store) {
    await store.upsertMessage(fullMessage());
    assert.deepEqual(await store.loadMessages('c1'), [fullMessage()]);
  },
  async UpsertReplacesEveryFieldInTheFirstPlace(store) {
    await store.upsertMessage(fullMessage());
    await store.upsertMessage(sent('c1', 'later', 50));
    const replaced = pending('c1', 'desktop-1:1', 'second');
    await store.upsertMessage(replaced);
    const loaded = await store.loadMessages('c1');
    assert.equal(loaded.length, 2);
    assert.deepEqual(loaded[0], replaced, 'absent optional fields clear the stored ones');
    assert.equal(loaded[1].client_msg_id, 'later');
  },
  async MessagesKeepTheOrderOfFirstStorage(store) {
    await store.upsertMessage(pending('c1', 'p1', 'pending'));
    await store.upsertMessage(sent('c1', 's5', 5));
    await store.upsertMessage(sent('c1', 's3', 3));
    await store.upsertMessage(sent('c1', 'p1', 9)); // the server's copy of the pending one
    const loaded = await store.loadMessages('c1');
    assert.deepEqual(clientIds(loaded), ['p1', 's5', 's3']);
    assert.equal(loaded[0].seq, 9);
    assert.equal(loaded[0].status, 'sent');
  },
  async KeysArePerChannel(store) {
    await store.upsertMessage(sent('c1', 'x', 1));
    await store.upsertMessage(sent('c2', 'x', 2));
    assert.equal((await store.loadMessages('c1'))[0].seq, 1);
    assert.equal((await store.loadMessages('c2'))[0].seq, 2);
    assert.deepEqual(await store.loadMessages('c3'), []);
  },
  async ClearingRemovesMessagesOnly(store) {
    await store.upsertChannel({ id: 'c1', workspace_id: 'w1', name: 'general', kind: 'public' });
    await store.setLastSeq('c1', 10);
    await store.setLastRead('c1', 4);
    await store.upsertMessage(sent('c1', 'a', 1));
    await store.upsertMessage({ ...pending('c1', 'f', 'failed one'), status: 'failed' });
    await store.upsertMessage(sent('c2', 'other', 1));
    await store.clearChannel('c1');
    assert.deepEqual(await store.loadMessages('c1'), []);
    assert.equal((await store.loadMessages('c2')).length, 1);
    assert.equal((await store.listChannels()).length, 1);
    assert.equal(await store.lastSeq('c1'), 10n);
    assert.equal(await store.lastRead('c1'), 4n);
    // The channel starts its order afresh.
    await store.upsertMessage(sent('c1', 'n2', 2));
    await store.upsertMessage(sent('c1', 'a', 1));
    assert.deepEqual(clientIds(await store.loadMessages('c1')), ['n2', 'a']);
  },
  async MessagesOfUnknownChannelsAreKept(store) {
    await store.upsertMessage(pending('nowhere', 'p', 'orphan'));
    assert.equal((await store.loadMessages('nowhere')).length, 1);
    assert.deepEqual(await store.listChannels(), []);
  },
  async ABatchStoresAsItsUpsertsInOrderWould(store) {
    await store.upsertMessage(pending('c1', 'p1', 'pending'));
    await store.upsertMessage(sent('c2', 'x', 1));
    const batch = [sent('c1', 's5', 5), sent('c1', 'p1', 9), sent('c2', 'y', 2), sent('c1', 's6', 6), pending('c1', 's5', 'edited')];
    await store.upsertMessages(batch);
    const c1 = await store.loadMessages('c1');
    assert.deepEqual(clientIds(c1), ['p1', 's5', 's6']);
    assert.deepEqual(c1[0], batch[1]);
    assert.deepEqual(c1[1], batch[4]);
    assert.deepEqual(clientIds(await store.loadMessages('c2')), ['x', 'y']);
    await store.upsertMessages([]);
    assert.equal((await store.loadMessages('c1')).length, 3);
  },
  // The window path's write: the window first, then what the channel must not lose, in stored
  // order; a message the window brings replaces the stored one.
  async AReplacedChannelHoldsItsWindowThenWhatItKept(store) {
    await store.setLastSeq('c1', 2);
    const failed = { ...pending('c1', 'f1', 'failed one'), status: 'failed' };
    for (const m of [sent('c1', 's1', 1), pending('c1', 'p1', 'pending'), sent('c1', 's5', 5), failed,
      pending('c1', 'e1', 'echoed'), sent('c2', 'other', 1)]) {
      await store.upsertMessage(m);
    }
    const window = [sent('c1', 'w3', 3), sent('c1', 'w4', 4), sent('c1', 'e1', 2)];
    await store.replaceChannel('c1', window, 4);
    const c1 = await store.loadMessages('c1');
    assert.deepEqual(clientIds(c1), ['w3', 'w4', 'e1', 'p1', 's5', 'f1']);
    assert.deepEqual(c1[2], window[2], "the window's copy replaces the pending one");
    assert.deepEqual(c1[5], failed);
    assert.equal((await store.loadMessages('c2')).length, 1);
    assert.equal(await store.lastSeq('c1'), 2n, "positions are the engine's to move");

    await store.replaceChannel('c1', [], 5);
    assert.deepEqual(clientIds(await store.loadMessages('c1')), ['p1', 'f1']);
    await store.replaceChannel('c3', [sent('c3', 'n1', 1)], 1);
    assert.deepEqual(clientIds(await store.loadMessages('c3')), ['n1']);
  },
};

describe('MessageStoreConformance', () => {
  for (const [name, check] of Object.entries(behaviours)) {
    test(name, async () => {
      const { store } = await openFresh();
      await check(store);
    });
  }
});

// The raw database the store keeps, through the same IndexedDB the module uses.
function openRaw(user) {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(`quelt:${user}`);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function rawPut(user, key, value) {
  const db = await openRaw(user);
  await new Promise((resolve, reject) => {
    const transaction = db.transaction('kv', 'readwrite');
    transaction.objectStore('kv').put(value, key);
    transaction.oncomplete = resolve;
    transaction.onabort = () => reject(transaction.error);
  });
  db.close();
}

async function rawGet(user, key) {
  const db = await openRaw(user);
  const value = await new Promise((resolve, reject) => {
    const request = db.transaction('kv').objectStore('kv').get(key);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  db.close();
  return value;
}

describe('IndexedDbStore', () => {
  test('a new user gets the database "quelt:" + user id with the object store "kv"', async () => {
    const { user, store } = await openFresh();
    assert.deepEqual(await store.listChannels(), []);
    const names = (await indexedDB.databases()).map((d) => d.name);
    assert.ok(names.includes(`quelt:${user}`), names.join(', '));
    const db = await openRaw(user);
    assert.equal(db.version, 1);
    assert.deepEqual([...db.objectStoreNames], ['kv']);
    db.close();
  });

  test('records and positions are kept as compact JSON and decimal texts under their keys', async () => {
    const { user, store } = await openFresh();
    await store.upsertChannel({ id: 'c/1 ü', workspace_id: 'w1', name: 'x', kind: 'public' });
    await store.setLastSeq('c/1 ü', -42);
    await store.setLastRead('c/1 ü', 7);
    await store.upsertMessage(sent('c/1 ü', 'k', 3));
    assert.equal(await rawGet(user, 'channels'), '[{"id":"c/1 ü","workspace_id":"w1","name":"x","kind":"public"}]');
    assert.equal(await rawGet(user, 'seq:c/1 ü'), '-42');
    assert.equal(await rawGet(user, 'read:c/1 ü'), '7');
    assert.equal(await rawGet(user, 'messages:c/1 ü'), JSON.stringify([sent('c/1 ü', 'k', 3)]));
    await store.clearChannel('c/1 ü');
    assert.equal(await rawGet(user, 'messages:c/1 ü'), '[]');
  });

  test('stored position texts: a sign is allowed, anything else that is not a 64-bit integer reads as 0', async () => {
    const { user, store } = await openFresh();
    const cases = [
      ['12abc', 0n], ['+17', 17n], ['-17', -17n], ['', 0n], ['+', 0n], ['-', 0n], ['+-3', 0n], ['++3', 0n],
      [' 5', 0n], ['5 ', 0n], ['0x10', 0n], ['9223372036854775807', 9223372036854775807n],
      ['9223372036854775808', 0n], ['-9223372036854775808', -9223372036854775808n], ['1e3', 0n],
    ];
    for (const [text, expected] of cases) {
      await rawPut(user, 'seq:c1', text);
      await rawPut(user, 'read:c1', text);
      assert.equal(await store.lastSeq('c1'), expected, JSON.stringify(text));
      assert.equal(await store.lastRead('c1'), expected, JSON.stringify(text));
    }
    await rawPut(user, 'seq:c1', 12);
    assert.equal(await store.lastSeq('c1'), 0n, 'a value that is not a string reads as absent');
  });

  test('a list that does not read fails its operations with the reader message until it is cleared', async () => {
    const { user, store } = await openFresh();
    await rawPut(user, 'messages:c1', 'not json');
    await assert.rejects(store.loadMessages('c1'), (text) => typeof text === 'string' && /^storage error: .+ line 1 column \d+$/.test(text));
    await assert.rejects(store.upsertMessage(sent('c1', 'x', 1)), /^storage error: /);
    await assert.rejects(store.upsertMessages([sent('c1', 'y', 2), sent('c1', 'z', 3)]), /^storage error: /);
    assert.equal(await rawGet(user, 'messages:c1'), 'not json', 'a failed upsert writes nothing');
    await store.clearChannel('c1');
    await store.upsertMessage(sent('c1', 'x', 1));
    assert.deepEqual(clientIds(await store.loadMessages('c1')), ['x']);

    await rawPut(user, 'channels', '{"id":"c1"}');
    await assert.rejects(store.listChannels(), /^storage error: /);
  });

  test('stored messages: attachments may be missing, status may not, and only the three statuses read', async () => {
    const { user, store } = await openFresh();
    const { attachments, ...withoutAttachments } = sent('c1', 'a', 1);
    assert.deepEqual(attachments, []);
    await rawPut(user, 'messages:c1', JSON.stringify([{ ...withoutAttachments, id: undefined, created_at: undefined }]));
    assert.deepEqual(await store.loadMessages('c1'), [{ ...sent('c1', 'a', 1), id: null, created_at: null }]);
    const { status, ...withoutStatus } = sent('c2', 'b', 1);
    await rawPut(user, 'messages:c2', JSON.stringify([withoutStatus]));
    await assert.rejects(store.loadMessages('c2'), /^storage error: .*status/);
    await rawPut(user, 'messages:c3', JSON.stringify([{ ...sent('c3', 'c', 1), status: 'queued' }]));
    await assert.rejects(store.loadMessages('c3'), /^storage error: /);
  });

  test('overlapping upserts of one list all survive, also through two connections to one database', async () => {
    const { user, store } = await openFresh();
    const other = await probe.open(user);
    const writes = [];
    for (let i = 0; i < 20; i++) {
      writes.push((i % 2 ? other : store).upsertMessage(sent('c1', `m${i}`, i + 1)));
      writes.push((i % 2 ? store : other).upsertChannel({ id: `c${i}`, workspace_id: 'w', name: `n${i}`, kind: 'public' }));
    }
    await Promise.all(writes);
    assert.deepEqual(clientIds(await store.loadMessages('c1')).sort(), Array.from({ length: 20 }, (_, i) => `m${i}`).sort());
    assert.equal((await other.listChannels()).length, 20);
    other.close();
  });

  test('an open that the browser refuses fails with its description', async () => {
    const { user, store } = await openFresh();
    store.close();
    // A database at a higher version cannot be opened at version 1.
    await new Promise((resolve, reject) => {
      const request = indexedDB.open(`quelt:${user}`, 2);
      request.onsuccess = () => {
        request.result.close();
        resolve();
      };
      request.onerror = () => reject(request.error);
    });
    await assert.rejects(probe.open(user), (text) => typeof text === 'string' && text.startsWith('storage error: VersionError'));
  });

  // The window path reads what it keeps inside its own read-write transaction: a message stored
  // while it is under way, from this page or another engine on the same database, is never lost
  // between a read and a clearing.
  test('a message stored while the window replaces its channel is kept', async () => {
    const { user, store } = await openFresh();
    const other = await probe.open(user);
    await store.upsertMessage(sent('c1', 's1', 1));
    for (let round = 0; round < 5; round += 1) {
      const enqueued = pending('c1', `desktop-2:${round}`, 'sent meanwhile');
      await Promise.all([
        store.replaceChannel('c1', [sent('c1', `w${round}`, 100 + round)], 100 + round),
        other.upsertMessage(enqueued),
      ]);
      const ids = clientIds(await store.loadMessages('c1'));
      assert.ok(ids.includes(enqueued.client_msg_id), `round ${round}: ${ids}`);
    }
    other.close();
  });
});
