'use strict';
// One self-overwriting status line on a terminal: "cadenza: 1234/10000 files, 3 failed".

const INTERVAL_MS = 100;

class Progress {
  constructor(stream, total, enabled) {
    this.stream = stream;
    this.total = total;
    this.enabled = enabled;
    this.done = 0;
    this.failed = 0;
    this.shown = false;
    this.lastDraw = 0;
  }

  /** Counts one finished file and redraws: at once after a clear(), else every INTERVAL_MS. */
  tick(passed) {
    this.done += 1;
    if (!passed) this.failed += 1;
    if (!this.enabled) return;
    const now = Date.now();
    if (this.shown && now - this.lastDraw < INTERVAL_MS && this.done < this.total) return;
    this.lastDraw = now;
    this.draw();
  }

  /** Whether output to `stream` would land on the progress line. */
  sharesLineWith(stream) {
    return this.enabled && (stream === this.stream || Boolean(stream.isTTY && this.stream.isTTY));
  }

  draw() {
    const failed = this.failed ? `, ${this.failed} failed` : '';
    this.stream.write(`\r\x1b[Kcadenza: ${this.done}/${this.total} files${failed}`);
    this.shown = true;
  }

  /** Removes the line, so that other output starts on a clean line. */
  clear() {
    if (!this.shown) return;
    this.stream.write('\r\x1b[K');
    this.shown = false;
  }
}

module.exports = { Progress };
