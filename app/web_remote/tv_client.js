// The page's side of the TV's control API. The TV is the page's own origin; the access token is kept
// in this browser for this TV. Every call takes the token when it starts, and its answer says whether
// that token is still the current one: an answer for a pairing that has since ended is not used.

import { t } from './texts.js';

const TOKEN_KEY = 'kelmor_web_token_v1';

// "Chrome, Android": the browser and the system a user agent names, or "" when it names neither.
export function browserAndSystem(userAgent = navigator.userAgent) {
  const system = [
    [/Android/, 'Android'], [/iPhone/, 'iPhone'], [/iPad/, 'iPad'], [/CrOS/, 'ChromeOS'],
    [/Windows/, 'Windows'], [/Mac OS X|Macintosh/, 'Mac'], [/Linux/, 'Linux'],
  ].find(([pattern]) => pattern.test(userAgent))?.[1];
  const browser = [
    [/Edg\//, 'Edge'], [/OPR\//, 'Opera'], [/SamsungBrowser\//, 'Samsung Internet'], [/Firefox\//, 'Firefox'],
    [/Chrome\//, 'Chrome'], [/Safari\//, 'Safari'],
  ].find(([pattern]) => pattern.test(userAgent))?.[1];
  return [browser, system].filter(Boolean).join(', ');
}

// "Web pult — Chrome, Android": how the TV's list of remotes names this browser, after the page's own
// word for a web remote.
export function remoteName(userAgent = navigator.userAgent, prefix = 'Web pult') {
  const parts = browserAndSystem(userAgent);
  return parts ? `${prefix} — ${parts}` : prefix;
}

function parse(text) {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

export class TvClient {
  constructor(storage = window.localStorage) {
    this.storage = storage;
    this.token = storage.getItem(TOKEN_KEY) || null;
    this.generation = 0;
    this.onTokenChange = () => {};
  }

  get isPaired() {
    return Boolean(this.token);
  }

  // What a call belongs to, taken when it starts.
  endpoint() {
    return { token: this.token, generation: this.generation };
  }

  isCurrent(endpoint) {
    return endpoint.generation === this.generation;
  }

  setToken(token) {
    this.token = token || null;
    this.generation += 1;
    if (this.token) this.storage.setItem(TOKEN_KEY, this.token);
    else this.storage.removeItem(TOKEN_KEY);
    this.onTokenChange();
  }

  // A 401 means the TV no longer knows the token the call carried; a token stored since then stays.
  forgetIfRejected(status, endpoint) {
    if (status === 401 && endpoint.token && endpoint.token === this.token) this.setToken(null);
  }

  async request(method, path, { json, timeoutMs, forget = true, endpoint = this.endpoint(), withToken = true } = {}) {
    const headers = {};
    let body;
    if (json !== undefined) {
      headers['Content-Type'] = 'application/json';
      body = JSON.stringify(json);
    }
    if (withToken && endpoint.token) headers['X-Kelmor-Token'] = endpoint.token;
    try {
      const response = await fetch(path, {
        method, headers, body, cache: 'no-store',
        signal: timeoutMs ? AbortSignal.timeout(timeoutMs) : undefined,
      });
      const data = parse(await response.text());
      if (forget) this.forgetIfRejected(response.status, endpoint);
      return { ok: response.status === 200, status: response.status, data, current: this.isCurrent(endpoint) };
    } catch (error) {
      return { ok: false, status: 0, data: null, error, current: this.isCurrent(endpoint) };
    }
  }

  ping() {
    return this.request('GET', '/api/ping', { timeoutMs: 5000, withToken: false, forget: false });
  }

  // null on success, else the text to show.
  async pair(code) {
    const answer = await this.request('POST', '/api/pair', {
      json: { code: code.trim(), name: remoteName(navigator.userAgent, t('webRemoteName')) }, timeoutMs: 10000, withToken: false, forget: false,
    });
    if (answer.status === 0) return t('tvNotResponding');
    if (answer.status === 429) return t('tooManyAttempts');
    if (answer.status === 401) return t('wrongOrExpiredCode');
    if (answer.status !== 200) return t('errorStatusPrefix') + answer.status;
    if (!isObject(answer.data)) return t('tvNotResponding');
    const token = answer.data.token == null ? '' : String(answer.data.token);
    if (!token) return t('noToken');
    this.setToken(token);
    return null;
  }

  async unpair() {
    const endpoint = this.endpoint();
    if (!endpoint.token) return false;
    const answer = await this.request('POST', '/api/unpair', {
      json: { token: endpoint.token }, timeoutMs: 5000, forget: false, endpoint,
    });
    if (answer.ok && endpoint.token === this.token) this.setToken(null);
    return answer.ok;
  }

  async unpairById(id) {
    return (await this.request('POST', '/api/unpair', { json: { id }, timeoutMs: 5000 })).ok;
  }

  // The reading of the answer, and for how many seconds the TV keeps the code or the request up.
  async requestPairingWindow() {
    const answer = await this.request('POST', '/api/pair/window', {
      json: { name: remoteName(navigator.userAgent, t('webRemoteName')) }, timeoutMs: 5000, forget: false,
    });
    if (answer.status === 429) return { result: 'throttled', seconds: 0 };
    if (answer.status !== 200) return { result: 'failed', seconds: 0 };
    const seconds = isObject(answer.data) && Number.isInteger(answer.data.seconds) && answer.data.seconds > 0 ? answer.data.seconds : 60;
    return { result: isObject(answer.data) && answer.data.status === 'pending' ? 'pending' : 'opened', seconds };
  }

  async fetchRemotes() {
    const answer = await this.request('GET', '/api/remotes', { timeoutMs: 5000 });
    const list = answer.ok && isObject(answer.data) && Array.isArray(answer.data.remotes) ? answer.data.remotes : [];
    const remotes = list.filter(isObject).map((entry) => ({
      id: entry.id == null ? '' : String(entry.id),
      name: entry.name == null ? 'Pult' : String(entry.name),
      pairedAt: typeof entry.pairedAt === 'string' && !Number.isNaN(Date.parse(entry.pairedAt)) ? new Date(entry.pairedAt) : null,
      current: entry.current === true,
    }));
    return { ...answer, remotes };
  }

  async fetchSettings() {
    const answer = await this.request('GET', '/api/settings', { timeoutMs: 5000 });
    return { ...answer, settings: answer.ok && isObject(answer.data) ? answer.data : null };
  }

  sendSettings(record, endpoint = this.endpoint()) {
    return this.request('POST', '/api/settings', { json: record, endpoint });
  }

  async fetchStatus() {
    const answer = await this.request('GET', '/api/status', { timeoutMs: 3000 });
    return { ...answer, status: answer.ok && isObject(answer.data) ? answer.data : null };
  }

  async fetchMedia(kind) {
    const answer = await this.request('GET', `/api/media/${kind}`, { timeoutMs: 5000 });
    const files = answer.ok && isObject(answer.data) && Array.isArray(answer.data.files) ? answer.data.files.filter(isObject) : [];
    return { ...answer, files };
  }

  async deleteMedia(kind, name) {
    return (await this.request('POST', `/api/media/${kind}/delete`, { json: { name } })).ok;
  }

  async previewChime(sound, volume) {
    return (await this.request('POST', '/api/chime/preview', { json: { sound, volume: Number(volume) }, timeoutMs: 10000 })).ok;
  }

  async testAnnouncement() {
    return (await this.request('POST', '/api/tts/test', { timeoutMs: 20000 })).ok;
  }

  async controlMusic(action) {
    return (await this.request('POST', '/api/music/control', { json: { action }, timeoutMs: 5000 })).ok;
  }

  // The file's bytes as a blob, for a thumbnail; null when the TV does not give them.
  async mediaBlob(kind, name) {
    const endpoint = this.endpoint();
    try {
      const response = await fetch(`/api/media/${kind}/file?${new URLSearchParams({ name })}`, {
        headers: endpoint.token ? { 'X-Kelmor-Token': endpoint.token } : {},
        signal: AbortSignal.timeout(10000),
      });
      this.forgetIfRejected(response.status, endpoint);
      return response.ok && this.isCurrent(endpoint) ? await response.blob() : null;
    } catch {
      return null;
    }
  }

  // Sends one file as the body of an upload, reporting progress as a fraction. Resolves with null on
  // success or the text to show.
  upload(kind, file, onProgress = () => {}) {
    const endpoint = this.endpoint();
    return new Promise((resolve) => {
      const xhr = new XMLHttpRequest();
      xhr.open('POST', `/api/media/${kind}/upload?${new URLSearchParams({ name: file.name })}`);
      xhr.timeout = 600000;
      xhr.setRequestHeader('Content-Type', 'application/octet-stream');
      if (endpoint.token) xhr.setRequestHeader('X-Kelmor-Token', endpoint.token);
      xhr.upload.onprogress = (event) => {
        if (event.lengthComputable && event.total > 0) onProgress(event.loaded / event.total);
      };
      xhr.onload = () => {
        this.forgetIfRejected(xhr.status, endpoint);
        if (xhr.status === 200) return resolve(null);
        const data = parse(xhr.responseText);
        if (isObject(data) && data.error != null) return resolve(String(data.error));
        return resolve(t('errorStatusPrefix') + xhr.status);
      };
      xhr.onerror = xhr.ontimeout = xhr.onabort = () => resolve(t('uploadConnectionLost'));
      xhr.send(file);
    });
  }
}
