// Pushes the whole settings record to the TV after a quiet spell: every change restarts the wait, and
// at most one push is on its way; a change made meanwhile is pushed again once that one has answered.

export const PUSH_DELAY_MS = 300;

export class SettingsPush {
  constructor(send, delayMs = PUSH_DELAY_MS) {
    this.send = send;
    this.delayMs = delayMs;
    this.timer = null;
    this.running = null;
    this.again = false;
  }

  schedule() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.flush();
    }, this.delayMs);
  }

  // Pushes now; resolves with the last push's result once nothing is left to push.
  flush() {
    this.cancel();
    if (this.running) {
      this.again = true;
      return this.running;
    }
    this.running = (async () => {
      let result;
      try {
        do {
          this.again = false;
          result = await this.send();
        } while (this.again);
      } finally {
        this.running = null;
      }
      return result;
    })();
    return this.running;
  }

  // Drops a push that is still waiting; one on its way finishes, and is not repeated.
  cancel() {
    clearTimeout(this.timer);
    this.timer = null;
    this.again = false;
  }
}
