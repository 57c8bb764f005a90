// What the pairing screen shows after asking for the code while another remote is paired: the TV asks
// its staff, and the page waits as long as the TV keeps the request up, then says it went unanswered.

export class PairingWait {
  constructor(onChange) {
    this.onChange = onChange;
    this.state = 'none'; // 'none', 'waiting' or 'expired'
    this.timer = null;
  }

  start(seconds) {
    clearTimeout(this.timer);
    this.state = 'waiting';
    this.timer = setTimeout(() => {
      this.timer = null;
      this.state = 'expired';
      this.onChange();
    }, seconds * 1000);
    this.onChange();
  }

  // A code shown, a pairing made or refused: the waiting is over without a word.
  clear() {
    clearTimeout(this.timer);
    this.timer = null;
    this.state = 'none';
  }
}
