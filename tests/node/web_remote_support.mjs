// What the web remote's browser test and its benchmark share: the real TV started in TV mode in a
// temporary home, the pairing code it shows, and a headless browser (Chromium, or Firefox ESR over
// WebDriver BiDi) at a phone's size.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { fileURLToPath } from "node:url";
import path from "node:path";
import puppeteer from "puppeteer-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.join(here, "..", "..");
export const tvPort = 17820;
export const origin = `http://127.0.0.1:${tvPort}`;
export const phone = { width: 360, height: 800, deviceScaleFactor: 1, isMobile: true, hasTouch: true };
const startLimitMs = 30000;

export function chromiumPath() {
    return process.env.KELMOR_CHROMIUM || "/usr/bin/chromium";
}

export function firefoxPath() {
    return process.env.KELMOR_FIREFOX || "/usr/bin/firefox-esr";
}

// kelmor_tv_app in TV mode with a home of its own; resolves once its control server listens.
export async function startTv(appPath = path.join(repoRoot, "build", "bin", "kelmor_tv_app")) {
    if (!existsSync(appPath)) throw new Error(`no TV program at ${appPath}`);
    const home = mkdtempSync(path.join(tmpdir(), "kelmor-web-remote-"));
    const dataHome = path.join(home, "data");
    mkdirSync(path.join(dataHome, "KelmorTV"), { recursive: true });
    const runtime = path.join(home, "run");
    mkdirSync(runtime);
    chmodSync(runtime, 0o700);
    // TV mode from the first start. The POS server stays unset, so the TV searches for one: the caller
    // runs in a network namespace of its own (in_own_netns.sh), where that search meets only loopback.
    writeFileSync(path.join(dataHome, "KelmorTV", "preferences.json"),
        JSON.stringify({ kelmor_settings_v1: JSON.stringify({ appMode: 1, tvName: "Zal TV" }) }));
    const env = {
        ...process.env, HOME: home, XDG_DATA_HOME: dataHome, XDG_CONFIG_HOME: path.join(home, "config"),
        XDG_CACHE_HOME: path.join(home, "cache"), XDG_STATE_HOME: path.join(home, "state"),
        XDG_RUNTIME_DIR: runtime, QT_QPA_PLATFORM: "offscreen",
    };
    const child = spawn(appPath, [], { env, stdio: ["ignore", "pipe", "pipe"] });
    let log = "";
    child.stderr.on("data", (chunk) => { log = (log + chunk).slice(-20000); });
    await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`the TV did not listen within ${startLimitMs} ms\n${log}`)), startLimitMs);
        child.on("exit", (code) => reject(new Error(`the TV ended with ${code}\n${log}`)));
        createInterface({ input: child.stdout }).on("line", (line) => {
            if (line.includes(`TV Server listening on port ${tvPort}`)) {
                clearTimeout(timer);
                resolve();
            }
        });
    });
    const stop = async () => {
        if (child.exitCode === null) {
            const ended = new Promise((resolve) => child.once("exit", resolve));
            child.kill("SIGTERM");
            const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
            await ended;
            clearTimeout(timer);
        }
        rmSync(home, { recursive: true, force: true });
    };
    return { child, home, dataHome, stop, log: () => log };
}

// The code the TV shows, as its pairing state holds it (the TV writes that state to its preferences
// on every change).
export function shownCode(tv) {
    const prefs = JSON.parse(readFileSync(path.join(tv.dataHome, "KelmorTV", "preferences.json"), "utf8"));
    const auth = prefs.kelmor_auth_v1 ? JSON.parse(prefs.kelmor_auth_v1) : {};
    return typeof auth.pin === "string" ? auth.pin : "";
}

// engine: "chrome" (Chromium over CDP) or "firefox" (Firefox ESR over WebDriver BiDi).
export async function launchBrowser(engine = "chrome") {
    const profile = mkdtempSync(path.join(tmpdir(), `kelmor-${engine}-`));
    const browser = engine === "firefox"
        ? await puppeteer.launch({
            browser: "firefox",
            executablePath: firefoxPath(),
            headless: true,
            userDataDir: profile,
            // Nothing outside loopback is reachable from the test's namespace: no updates, no telemetry.
            extraPrefsFirefox: {
                "app.update.enabled": false, "browser.shell.checkDefaultBrowser": false,
                "datareporting.policy.dataSubmissionEnabled": false, "toolkit.telemetry.enabled": false,
                "network.captive-portal-service.enabled": false, "network.connectivity-service.enabled": false,
                "ui.prefersReducedMotion": 1, "intl.accept_languages": "en-US",
                // A phone's scrollbars float over the page instead of narrowing it.
                "ui.useOverlayScrollbars": 1,
            },
        })
        : await puppeteer.launch({
            executablePath: chromiumPath(),
            headless: true,
            userDataDir: profile,
            args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage"],
        });
    const close = async () => {
        await browser.close();
        rmSync(profile, { recursive: true, force: true });
    };
    return { browser, close };
}

// A call of the TV's control API from outside the browser, as another remote would make it.
export async function api(method, pathname, { token, json } = {}) {
    const headers = {};
    if (token) headers["X-Kelmor-Token"] = token;
    if (json !== undefined) headers["Content-Type"] = "application/json";
    const response = await fetch(origin + pathname, { method, headers, body: json === undefined ? undefined : JSON.stringify(json) });
    const text = await response.text();
    let data = null;
    try { data = JSON.parse(text); } catch { /* not JSON */ }
    return { status: response.status, headers: response.headers, data, text };
}

// Polls until check() gives a truthy value; for states reached by the program, not for durations.
export async function until(check, what, limitMs = 15000) {
    const started = Date.now();
    for (;;) {
        const value = await check();
        if (value) return value;
        if (Date.now() - started > limitMs) throw new Error(`timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}
