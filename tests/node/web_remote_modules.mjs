// The web remote's own modules outside a browser: the settings push (a quiet spell after the last
// change, at most one push on its way), the name a browser gives itself in the TV's list of remotes,
// how long the pairing screen waits for the TV's staff, and which answers make the page forget its
// token. Timers are Node's mock timers: nothing waits for the real 300 ms or the real minute.
//
// usage: node web_remote_modules.mjs
import { test } from "node:test";
import assert from "node:assert/strict";
import { PUSH_DELAY_MS, SettingsPush } from "../../app/web_remote/settings_push.js";
import { PairingWait } from "../../app/web_remote/pairing_wait.js";
import { TvClient, remoteName } from "../../app/web_remote/tv_client.js";

// A send whose answers the test gives one at a time, counting how many are on their way at once.
function controlledSend() {
    const pending = [];
    const send = {
        calls: 0,
        inFlight: 0,
        mostInFlight: 0,
        fn: () => {
            send.calls += 1;
            send.inFlight += 1;
            send.mostInFlight = Math.max(send.mostInFlight, send.inFlight);
            return new Promise((resolve) => pending.push(resolve));
        },
        answer: async (ok = true) => {
            const resolve = pending.shift();
            assert.ok(resolve, "no push is waiting for an answer");
            send.inFlight -= 1;
            resolve(ok);
            for (let i = 0; i < 5; i++) await Promise.resolve(); // let the push loop go on
        },
    };
    return send;
}

const settle = async () => { for (let i = 0; i < 5; i++) await Promise.resolve(); };

test("settings push", async (t) => {
    t.mock.timers.enable({ apis: ["setTimeout"] });

    await t.test("waits 300 ms after the last change, then pushes once", async () => {
        const send = controlledSend();
        const push = new SettingsPush(send.fn);
        assert.equal(PUSH_DELAY_MS, 300);
        for (let i = 0; i < 10; i++) {
            push.schedule();
            t.mock.timers.tick(PUSH_DELAY_MS - 1);
        }
        assert.equal(send.calls, 0, "a change within the quiet spell starts the wait again");
        t.mock.timers.tick(1);
        await settle();
        assert.equal(send.calls, 1);
        await send.answer();
        t.mock.timers.tick(10 * PUSH_DELAY_MS);
        await settle();
        assert.equal(send.calls, 1);
    });

    await t.test("a change while a push is on its way is pushed once, after that push answers", async () => {
        const send = controlledSend();
        const push = new SettingsPush(send.fn);
        push.schedule();
        t.mock.timers.tick(PUSH_DELAY_MS);
        await settle();
        assert.equal(send.calls, 1);
        for (let i = 0; i < 3; i++) {
            push.schedule();
            t.mock.timers.tick(PUSH_DELAY_MS);
            await settle();
        }
        assert.equal(send.calls, 1, "no second push while the first is on its way");
        await send.answer();
        assert.equal(send.calls, 2, "the changes made meanwhile go in one push");
        await send.answer();
        t.mock.timers.tick(10 * PUSH_DELAY_MS);
        await settle();
        assert.equal(send.calls, 2);
        assert.equal(send.mostInFlight, 1);
    });

    await t.test("flush pushes at once and gives the last push's result; cancel drops a waiting push", async () => {
        const send = controlledSend();
        const push = new SettingsPush(send.fn);
        push.schedule();
        const flushed = push.flush();
        await settle();
        assert.equal(send.calls, 1);
        await send.answer(false);
        assert.equal(await flushed, false);
        t.mock.timers.tick(PUSH_DELAY_MS);
        await settle();
        assert.equal(send.calls, 1, "the scheduled push was taken by the flush");

        push.schedule();
        push.cancel();
        t.mock.timers.tick(10 * PUSH_DELAY_MS);
        await settle();
        assert.equal(send.calls, 1);
    });
});

test("the name a browser gives itself in the TV's list of remotes", () => {
    const cases = [
        ["Mozilla/5.0 (Linux; Android 14; SM-A546B) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Mobile Safari/537.36",
            "Web pult — Chrome, Android"],
        ["Mozilla/5.0 (Linux; Android 13; SM-S911B) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/25.0 Chrome/121.0.0.0 Mobile Safari/537.36",
            "Web pult — Samsung Internet, Android"],
        ["Mozilla/5.0 (Android 14; Mobile; rv:127.0) Gecko/127.0 Firefox/127.0", "Web pult — Firefox, Android"],
        ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1",
            "Web pult — Safari, iPhone"],
        ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36 Edg/126.0.0.0",
            "Web pult — Edge, Windows"],
        ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15",
            "Web pult — Safari, Mac"],
        ["curl/8.0", "Web pult"],
    ];
    for (const [agent, name] of cases) assert.equal(remoteName(agent), name, agent);
    // A Russian page names itself in Russian.
    assert.equal(remoteName(cases[0][0], "Веб-пульт"), cases[0][1].replace("Web pult", "Веб-пульт"));
    assert.equal(remoteName("curl/8.0", "Веб-пульт"), "Веб-пульт");
});

test("the pairing screen waits as long as the TV keeps the request up", async (t) => {
    t.mock.timers.enable({ apis: ["setTimeout"] });
    const seen = [];
    const wait = new PairingWait(() => seen.push(wait.state));
    assert.equal(wait.state, "none");
    wait.start(60);
    assert.deepEqual(seen, ["waiting"]);
    t.mock.timers.tick(59999);
    assert.equal(wait.state, "waiting");
    // Asking again starts the minute over.
    wait.start(60);
    t.mock.timers.tick(30000);
    assert.equal(wait.state, "waiting");
    t.mock.timers.tick(30000);
    assert.equal(wait.state, "expired");
    assert.deepEqual(seen, ["waiting", "waiting", "expired"]);

    // Paired (or the code shown) before the minute is up: the wait ends without a word.
    wait.start(60);
    wait.clear();
    t.mock.timers.tick(120000);
    assert.equal(wait.state, "none");
    assert.deepEqual(seen, ["waiting", "waiting", "expired", "waiting"]);
});

test("the token is forgotten only when the TV refuses the token the call carried", async (t) => {
    const storage = new Map();
    const store = { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => storage.set(k, v), removeItem: (k) => storage.delete(k) };
    const answers = [];
    t.mock.method(globalThis, "fetch", async () => {
        const status = answers.shift();
        return { status, text: async () => "{}" };
    });
    const client = new TvClient(store);
    client.setToken("old");
    assert.equal(storage.get("kelmor_web_token_v1"), "old");

    answers.push(403);
    await client.fetchSettings();
    assert.equal(client.token, "old", "only 401 means the TV no longer knows the token");

    // A call made with the old token answers 401 after the page has paired again.
    const startedWithOld = client.endpoint();
    client.setToken("new");
    answers.push(401);
    const late = await client.request("GET", "/api/settings", { endpoint: startedWithOld });
    assert.equal(client.token, "new");
    assert.equal(late.current, false, "an answer for an earlier pairing is not the current one");

    answers.push(401);
    await client.fetchSettings();
    assert.equal(client.token, null);
    assert.equal(storage.has("kelmor_web_token_v1"), false);
});
