// Ids and times. Ids carry a prefix and a per-server counter so tests can read them easily.

export class IdSource {
  constructor() {
    this.next = 1;
  }

  make(prefix, taken) {
    for (;;) {
      const id = `${prefix}${this.next++}`;
      if (!taken || !taken(id)) return id;
    }
  }
}

export const nowSecs = () => Math.floor(Date.now() / 1000);
