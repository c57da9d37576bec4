// The IndexedDB requests of quelt/indexeddb (kv_database.cpp). Each answers its JsCall once,
// with the failure texts of the store: the C++ side passes them on as they are.
mergeInto(LibraryManager.library, {
  $QueltIdb__deps: ['$QueltBridge'],
  $QueltIdb: {
    describe: function (error) {
      return error == null ? 'unknown error' : String(error);
    },
  },

  quelt_idb_open__deps: ['$QueltBridge', '$QueltIdb'],
  quelt_idb_open: function (call, name, nameSize) {
    const factory = globalThis.indexedDB;
    if (factory == null || typeof factory.open !== 'function') {
      QueltBridge.failure(call, 'indexed db not found');
      return;
    }
    let request;
    try {
      request = factory.open(QueltBridge.text(name, nameSize), 1);
    } catch (error) {
      QueltBridge.failure(call, 'failed to open indexed db: ' + QueltIdb.describe(error));
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains('kv')) db.createObjectStore('kv');
    };
    request.onsuccess = () => QueltBridge.value(call, '', QueltBridge.hold(request.result));
    request.onerror = () => QueltBridge.failure(call, QueltIdb.describe(request.error));
  },

  quelt_idb_close__deps: ['$QueltBridge'],
  quelt_idb_close: function (db) {
    QueltBridge.object(db).close();
  },

  // Answers at once: a transaction over "kv", read-only or read-write.
  quelt_idb_begin__deps: ['$QueltBridge', '$QueltIdb'],
  quelt_idb_begin: function (call, db, readWrite) {
    let transaction;
    try {
      transaction = QueltBridge.object(db).transaction('kv', readWrite ? 'readwrite' : 'readonly');
    } catch (error) {
      QueltBridge.failure(call, 'failed to open new transaction: ' + QueltIdb.describe(error));
      return;
    }
    QueltBridge.value(call, '', QueltBridge.hold(transaction));
  },

  // A string value is the text; anything else, an absent key included, is absent.
  quelt_idb_get__deps: ['$QueltBridge', '$QueltIdb'],
  quelt_idb_get: function (call, tx, key, keySize) {
    let request;
    try {
      request = QueltBridge.object(tx).objectStore('kv').get(QueltBridge.text(key, keySize));
    } catch (error) {
      QueltBridge.failure(call, 'failed to get a value: ' + QueltIdb.describe(error));
      return;
    }
    request.onsuccess = () => {
      if (typeof request.result === 'string') QueltBridge.value(call, request.result);
      else QueltBridge.absent(call);
    };
    request.onerror = () => QueltBridge.failure(call, 'failed to get a value: ' + QueltIdb.describe(request.error));
  },

  // Answers once the transaction has committed, or with its failure.
  quelt_idb_put__deps: ['$QueltBridge', '$QueltIdb'],
  quelt_idb_put: function (call, tx, key, keySize, text, textSize) {
    const transaction = QueltBridge.object(tx);
    let request;
    try {
      request = transaction.objectStore('kv').put(QueltBridge.text(text, textSize), QueltBridge.text(key, keySize));
    } catch (error) {
      QueltBridge.failure(call, 'failed to update a value: ' + QueltIdb.describe(error));
      return;
    }
    let refused = null;
    request.onerror = () => {
      refused = 'failed to update a value: ' + QueltIdb.describe(request.error);
    };
    request.onsuccess = () => {
      if (typeof transaction.commit === 'function') transaction.commit();
    };
    transaction.oncomplete = () => QueltBridge.value(call, '');
    transaction.onabort = () => QueltBridge.failure(call, refused ?? QueltIdb.describe(transaction.error));
  },
});
