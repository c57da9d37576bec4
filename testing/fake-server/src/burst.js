// A burst of messages posted by the server itself at a steady rate, set through the control
// API: a client sees `rate` message frames a second without a test process keeping the pace.
const TICK_MS = 10;

export class MessageBurst {
  // post(i) posts the i-th message of the burst.
  constructor() {
    this.timer = null;
    this.posted = 0;
    this.total = 0;
  }

  start({ rate, seconds }, post) {
    if (this.timer !== null) throw new Error('a burst is running');
    if (!Number.isInteger(rate) || rate < 1 || rate > 10000) throw new Error('"rate" must be an integer from 1 to 10000');
    if (typeof seconds !== 'number' || !(seconds > 0 && seconds <= 600)) throw new Error('"seconds" must be in (0, 600]');
    this.posted = 0;
    this.total = Math.round(rate * seconds);
    const started = Date.now();
    // Each tick posts what the clock says is due, so a late tick catches up.
    this.timer = setInterval(() => {
      const due = Math.min(this.total, Math.floor(((Date.now() - started) * rate) / 1000));
      while (this.posted < due) post(this.posted++);
      if (this.posted >= this.total) this.stop();
    }, TICK_MS);
  }

  stop() {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  status() {
    return { posted: this.posted, total: this.total, running: this.timer !== null };
  }
}
