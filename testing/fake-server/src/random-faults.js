// Random server errors, set through the control API: a share of the REST requests is answered
// with one of the given statuses. A seed makes the sequence of choices repeatable.
import { defaultBody } from './forced.js';

export class RandomFaults {
  constructor() {
    this.clear();
  }

  // { share, statuses, seed? }: share in (0, 1], statuses a non-empty list of 4xx/5xx codes.
  set({ share, statuses, seed = Date.now() }) {
    if (typeof share !== 'number' || !(share > 0 && share <= 1)) throw new Error('"share" must be a number in (0, 1]');
    if (!Array.isArray(statuses) || statuses.length === 0 || !statuses.every((s) => Number.isInteger(s) && s >= 400 && s <= 599)) {
      throw new Error('"statuses" must be a non-empty list of 4xx or 5xx statuses');
    }
    if (!Number.isInteger(seed)) throw new Error('"seed" must be an integer');
    this.share = share;
    this.statuses = statuses;
    this.next = mulberry32(seed);
    this.injected = 0;
  }

  clear() {
    this.share = 0;
    this.statuses = [];
    this.next = null;
    this.injected = 0;
  }

  // The reply that replaces this request, or null to serve it.
  take() {
    if (this.next === null || this.next() >= this.share) return null;
    const status = this.statuses[Math.floor(this.next() * this.statuses.length)];
    this.injected += 1;
    return { status, body: defaultBody(status), headers: {} };
  }

  summary() {
    return { share: this.share, statuses: this.statuses, injected: this.injected };
  }
}

// A small seeded generator of numbers in [0, 1).
function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
