// The TV's web remote in real browsers: the real TV (kelmor_tv_app in TV mode, offscreen) serves the
// page, headless Chromium and then Firefox ESR open it at a phone's size, and the page is driven as a
// person would, by the names of its controls. What the page changes is checked on the TV through its
// control API; every screen is checked with axe-core.
//
// usage: node web_remote_browser.mjs [path/to/kelmor_tv_app] [folder for screenshots]
// Run it in a network namespace of its own (in_own_netns.sh): the TV listens on its fixed ports.
// KELMOR_WEB_REMOTE_ENGINES picks the browsers ("chrome,firefox" unless set); the pictures are
// Chromium's, Firefox's go to KELMOR_WEB_REMOTE_FIREFOX_SHOTS when that names a folder.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { deflateSync, crc32 } from "node:zlib";
import { existsSync, mkdtempSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { api, firefoxPath, launchBrowser, origin, phone, shownCode, startTv, until } from "./web_remote_support.mjs";

const appPath = process.argv[2];
const shots = process.argv[3] || process.env.KELMOR_WEB_REMOTE_SHOTS || "";
const firefoxShots = process.env.KELMOR_WEB_REMOTE_FIREFOX_SHOTS || "";
const engines = (process.env.KELMOR_WEB_REMOTE_ENGINES || "chrome,firefox").split(",").map((e) => e.trim()).filter(Boolean);
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

let tv;
let uz;
let ru;
let engine;
let browser;
let page;
let problems; // console errors, failed scripts, refused content
let settingsPosts;
const work = mkdtempSync(path.join(tmpdir(), "kelmor-web-files-"));

// A small real PNG: a 48x32 picture in one colour.
function pngFile(name) {
    const width = 48;
    const height = 32;
    const chunk = (type, data) => {
        const head = Buffer.alloc(8);
        head.writeUInt32BE(data.length, 0);
        head.write(type, 4, "latin1");
        const crc = Buffer.alloc(4);
        crc.writeUInt32BE(crc32(Buffer.concat([Buffer.from(type, "latin1"), data])), 0);
        return Buffer.concat([head, data, crc]);
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header.set([8, 2, 0, 0, 0], 8);
    const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array(width).fill([230, 120, 40]).flat())]);
    const pixels = Buffer.concat(Array(height).fill(row));
    const file = path.join(work, name);
    writeFileSync(file, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header),
        chunk("IDAT", deflateSync(pixels)), chunk("IEND", Buffer.alloc(0))]));
    return file;
}

// The TV's language as its settings record stands in its preferences ("uz" until one is stored).
function storedLanguage() {
    const prefs = JSON.parse(readFileSync(path.join(tv.dataHome, "KelmorTV", "preferences.json"), "utf8"));
    return JSON.parse(prefs.kelmor_settings_v1 || "{}").language || "uz";
}

const token = () => page.evaluate(() => localStorage.getItem("kelmor_web_token_v1"));
const settings = async () => (await api("GET", "/api/settings", { token: await token() })).data;
const byName = (role, name) => page.locator(`::-p-aria([role="${role}"][name="${name}"])`);
const screen = () => page.$eval("#app", (el) => el.dataset.screen);
const snackIs = (text) => page.waitForFunction((expected) => document.getElementById("snack").textContent === expected, {}, text);
const textsOf = (language) => (language === "ru" ? ru : uz);
const tabKeys = ["tabConnection", "tabOrders", "tabSound", "tabScreen", "tabTexts", "tabAppearance"];

const controlRoles = new Set(["button", "checkbox", "switch", "slider", "textbox", "spinbutton", "combobox",
    "tab", "radio", "ColorWell", "link", "progressbar"]);

// What a finger presses on the current screen: every control that is shown (with its label, when the
// label holds it) is at least 44 × 44 px, no part of the screen is wider than the phone, every tab is
// in sight with its whole name, and a message on show covers no control.
async function assertFitsThePhone(where) {
    const small = await page.evaluate((least) => {
        const found = [];
        for (const control of document.querySelectorAll("button, input, select, textarea, a[href]")) {
            const target = control.closest("label") || control;
            const box = target.getBoundingClientRect();
            if (box.width === 0 && box.height === 0) continue; // not shown
            if (box.width < least - 0.5 || box.height < least - 0.5) {
                const name = control.getAttribute("aria-label") || control.id || control.textContent.trim();
                found.push(`${name}: ${Math.round(box.width)} x ${Math.round(box.height)}`);
            }
        }
        return found;
    }, 44);
    assert.deepEqual(small, [], `controls smaller than a fingertip on ${where}`);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `${where} is ${overflow} px wider than the phone`);
    const cut = await page.evaluate(() => [...document.querySelectorAll("h1, h2, .button, .chip, [role='tab']")]
        .filter((el) => el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1).map((el) => el.textContent.trim()));
    assert.deepEqual(cut, [], `texts cut off on ${where}`);
    const tabsOutOfSight = await page.evaluate(() => [...document.querySelectorAll("[role='tab']")].filter((tab) => {
        const box = tab.getBoundingClientRect();
        return box.left < 0 || box.right > window.innerWidth || box.top < 0 || box.bottom > window.innerHeight / 3;
    }).map((tab) => tab.textContent));
    assert.deepEqual(tabsOutOfSight, [], `tabs not in sight at once on ${where}`);
    // Every control a finger reaches with the message away is still reached while it shows.
    const covered = await page.evaluate(() => {
        const snack = document.getElementById("snack");
        const message = snack.textContent;
        if (!message) return [];
        const controls = [...document.querySelectorAll("button, input, select, textarea")].filter((c) => !snack.contains(c));
        const reached = () => new Set(controls.filter((control) => {
            const target = control.closest("label") || control;
            const box = target.getBoundingClientRect();
            const x = box.left + box.width / 2;
            const y = box.top + box.height / 2;
            if (box.width === 0 || x < 0 || y < 0 || x >= window.innerWidth || y >= window.innerHeight) return false;
            const hit = document.elementFromPoint(x, y);
            return hit && (target.contains(hit) || hit.contains(control));
        }));
        snack.textContent = "";
        const without = reached();
        snack.textContent = message;
        const withMessage = reached();
        return [...without].filter((control) => {
            if (withMessage.has(control)) return false;
            const box = (control.closest("label") || control).getBoundingClientRect();
            return box.top + box.height / 2 < window.innerHeight; // pushed below the screen is not covered
        }).map((control) => control.getAttribute("aria-label") || control.id || control.textContent.trim());
    });
    assert.deepEqual(covered, [], `the message covers controls on ${where}`);
    if (engine === "chrome") {
        const unnamed = [];
        const walk = (node) => {
            if (controlRoles.has(node.role) && !String(node.name ?? "").trim()) unnamed.push(node.role);
            for (const child of node.children ?? []) walk(child);
        };
        walk(await page.accessibility.snapshot());
        assert.deepEqual(unnamed, [], `controls without a name on ${where}`);
    }
}

// axe-core's rules over the whole page as it stands, an open dialog included.
async function assertAccessible(where) {
    if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluate(axeSource);
    const violations = await page.evaluate(async () => {
        const result = await window.axe.run(document, { resultTypes: ["violations"] });
        return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
    });
    assert.deepEqual(violations, [], `axe-core on ${where} (${engine})`);
}

async function check(where) {
    await assertFitsThePhone(`${where} (${engine})`);
    await assertAccessible(where);
}

// Checks the screen at the phone's size, then takes its picture, scrolled to what the step is about.
async function shot(name, focus = "", { keepMessage = false } = {}) {
    await check(name);
    const folder = engine === "chrome" ? shots : firefoxShots;
    if (!folder) return;
    await page.evaluate((selector, keep) => {
        if (!keep) document.getElementById("snack").textContent = "";
        const target = selector && document.querySelector(selector);
        if (target) target.scrollIntoView({ block: "center" });
        else window.scrollTo(0, 0);
    }, focus, keepMessage);
    await page.screenshot({ path: path.join(folder, `${engine === "chrome" ? "" : "firefox_"}${name}.png`) });
}

async function openTab(name) {
    await byName("tab", name).click();
    await page.waitForFunction((n) => document.querySelector('[role="tab"][aria-selected="true"]')?.textContent === n, {}, name);
}

// Every tab of the paired page in one language: each in sight, each passing the checks.
async function everyTab(language) {
    for (const key of tabKeys) {
        await openTab(textsOf(language).texts[key]);
        await check(`${key}, ${language}`);
    }
}

async function pickLanguage(from, to) {
    await page.select(`select[aria-label="${textsOf(from).texts.language}"]`, to);
    await page.waitForFunction((lang) => document.documentElement.lang === lang, {}, to);
}

async function openPage(name) {
    problems = [];
    settingsPosts = [];
    ({ browser } = await launchBrowser(name));
    engine = name;
    page = await browser.newPage();
    await page.setViewport(phone);
    if (engine === "chrome") await page.emulateMediaFeatures([{ name: "prefers-reduced-motion", value: "reduce" }]);
    page.on("console", (message) => { if (message.type() === "error") problems.push(message.text()); });
    page.on("pageerror", (error) => problems.push(String(error)));
    page.on("request", (request) => {
        // Only the pushes are counted: WebDriver BiDi gives no request bodies.
        if (request.method() === "POST" && new URL(request.url()).pathname === "/api/settings") settingsPosts.push(request.url());
    });
    await page.evaluateOnNewDocument(() => {
        document.addEventListener("securitypolicyviolation", (event) => console.error(`CSP: ${event.violatedDirective} ${event.blockedURI}`));
    });
}

async function closePage() {
    await browser?.close();
    browser = null;
}

// Disconnects through the page, which asks first: the answer no keeps the pairing, yes ends it.
async function disconnect(language, { via = "button", cancelFirst = false, picture = "" } = {}) {
    const s = textsOf(language);
    const press = () => (via === "button" ? byName("button", s.texts.pairingDisconnect).click()
        : page.$eval("li.remote-row .remote-name.current", (el) => el.closest("li").querySelector("button").click()));
    if (cancelFirst) {
        await press();
        await byName("dialog", s.texts.disconnectConfirmTitle).wait();
        if (picture) await shot(picture);
        else await check(`the disconnect question, ${language}`);
        await byName("button", s.texts.cancel).click();
        await page.waitForFunction(() => !document.querySelector("dialog"));
        assert.notEqual(await token(), null, "the answer no keeps the pairing");
        assert.equal(await screen(), "connection");
    }
    await press();
    await byName("dialog", s.texts.disconnectConfirmTitle).wait();
    assert.equal(await page.$eval("dialog", (el) => el.querySelector("p").textContent), s.texts.disconnectThisBody);
    await page.click("#dialog-confirm");
    await page.waitForFunction(() => document.getElementById("app").dataset.screen === "pairing");
    assert.equal(await token(), null);
    await snackIs(s.texts.pairingRemoved);
}

async function pairWithShownCode(language) {
    const s = textsOf(language);
    const code = await until(() => shownCode(tv), "the TV's pairing code");
    await byName("textbox", s.texts.pairingCodeField).fill(code);
    await byName("button", s.texts.pairingConnect).click();
    await page.waitForFunction(() => document.getElementById("app").dataset.screen === "connection");
    await snackIs(s.texts.pairedWithTv);
}

before(async () => {
    tv = await startTv(appPath);
    uz = (await api("GET", "/texts/uz.json")).data;
    ru = (await api("GET", "/texts/ru.json")).data;
});

after(async () => {
    await closePage();
    await tv?.stop();
    rmSync(work, { recursive: true, force: true });
});

test("the web remote in Chromium", { skip: !engines.includes("chrome") }, async (t) => {
    await openPage("chrome");
    t.after(closePage);

    await t.test("the page opens without a token, under a strict policy, on the pairing screen", async () => {
        const response = await page.goto(`${origin}/`);
        assert.equal(response.status(), 200);
        const policy = response.headers()["content-security-policy"];
        assert.match(policy, /default-src 'self'/);
        assert.doesNotMatch(policy, /unsafe-inline|unsafe-eval/);
        assert.equal(response.headers()["x-content-type-options"], "nosniff");
        await page.waitForFunction(() => document.getElementById("app").dataset.screen === "pairing");
        await byName("textbox", uz.texts.pairingCodeField).wait();
        await page.waitForFunction(() => document.querySelector(".tv-name")?.textContent === "Zal TV");
        await shot("web_remote_pairing");
    });

    await t.test("with another remote paired, asking for the code waits for the TV's staff", async () => {
        const kassa = await api("POST", "/api/pair", { json: { code: await until(() => shownCode(tv), "the code"), name: "Kassa pulti" } });
        assert.equal(kassa.status, 200);
        await byName("button", uz.texts.pairingShowCode).click();
        await page.waitForFunction((title) => document.querySelector("#pairing-wait .wait-title")?.textContent === title, {}, uz.texts.pairingWaitTitle);
        assert.equal(await page.$eval("#pairing-wait", (el) => el.getAttribute("role")), "status");
        await shot("web_remote_pairing_wait", "#pairing-wait");

        // A language picked before pairing: the whole screen follows it, the waiting state included.
        await pickLanguage("uz", "ru");
        await page.waitForFunction((title) => document.querySelector("#pairing-wait .wait-title")?.textContent === title, {}, ru.texts.pairingWaitTitle);
        await shot("web_remote_pairing_ru", "#pairing-wait");

        // The other remote leaves; with no remote paired the TV shows its code again.
        const left = await api("POST", "/api/unpair", { token: kassa.data.token, json: { token: kassa.data.token } });
        assert.equal(left.status, 200);
    });

    await t.test("a wrong code is refused, the shown code pairs, and the picked language stays the phone's", async () => {
        const code = await until(() => shownCode(tv), "the TV's pairing code");
        const wrong = code === "123456" ? "654321" : "123456";
        await byName("textbox", ru.texts.pairingCodeField).fill(wrong);
        await byName("button", ru.texts.pairingConnect).click();
        await snackIs(ru.fixed.wrongOrExpiredCode);
        assert.equal(await screen(), "pairing");

        await pairWithShownCode("ru");
        // The waiting is over, and the confirmation stands where it covers nothing.
        assert.equal(await page.$("#pairing-wait"), null);
        await shot("web_remote_paired_ru", "", { keepMessage: true });
        assert.equal(await page.evaluate(() => document.documentElement.lang), "ru");
        await byName("tab", ru.texts.tabConnection).wait();
        assert.equal((await settings()).language, "uz", "pairing leaves the TV's language alone");
        const remotes = (await api("GET", "/api/remotes", { token: await token() })).data.remotes;
        assert.deepEqual(remotes.map((r) => r.name), ["Веб-пульт — Chrome, Linux"]);
        assert.equal(remotes[0].current, true);
        await page.waitForFunction((name) => [...document.querySelectorAll(".remote-name")].some((el) => el.textContent === name),
            {}, `Веб-пульт — Chrome, Linux — ${ru.texts.thisRemote}`);
        // Pairing took the TV's record over without sending it back.
        assert.equal(settingsPosts.length, 0);
        await everyTab("ru");
        await openTab(ru.texts.tabConnection);
    });

    await t.test("the connection tab shows what the TV shows, and its refresh fetches it again", async () => {
        await page.waitForFunction(() => {
            const img = document.querySelector("img.tv-picture");
            return img && img.complete && img.naturalWidth > 0;
        }, { timeout: 10000 });
        const first = await page.$eval("img.tv-picture", (img) => ({ src: img.src, width: img.naturalWidth, alt: img.alt }));
        assert.ok(first.width <= 960, `picture ${first.width} px wide`);
        assert.equal(first.alt, ru.texts.tvPictureTitle);
        // Only the picture: no stray text beside it.
        assert.equal(await page.$eval(".tv-picture-box", (box) => box.textContent), "");
        await byName("button", ru.texts.tvPictureRefresh).click();
        await page.waitForFunction((old) => {
            const img = document.querySelector("img.tv-picture");
            return img && img.src !== old && img.complete && img.naturalWidth > 0;
        }, { timeout: 10000 }, first.src);
    });

    await t.test("the TV name and a colour typed on the phone reach the TV", async () => {
        await pickLanguage("ru", "uz");
        await byName("tab", uz.texts.tabConnection).wait();
        // The page's own name in the list follows the page's language.
        await page.waitForFunction((name) => [...document.querySelectorAll(".remote-name")].some((el) => el.textContent === name),
            {}, `Web pult — Chrome, Linux — ${uz.texts.thisRemote}`);
        const field = byName("textbox", uz.texts.thisTvName);
        assert.equal(await page.$eval("#c-tvName", (el) => el.value), "Zal TV");
        await field.fill("Oshxona <b>TV</b>");
        await until(async () => (await settings()).tvName === "Oshxona <b>TV</b>", "the TV's new name");
        // No POS address typed in: the card says that the TV searches by itself.
        await page.waitForFunction((title) => document.querySelector(".status-title")?.textContent === title, {}, uz.texts.tvSearchingServer);
        assert.equal(await page.$(".status-card .advice"), null);
        await shot("web_remote_connection", ".status-card");

        await openTab(uz.texts.tabAppearance);
        // A colour picker's choice arrives as the input's new value, as the phone's picker delivers it.
        await page.$eval("#c-readyColor", (input) => {
            input.value = "#ff2200";
            input.dispatchEvent(new Event("input", { bubbles: true }));
        });
        await until(async () => (await settings()).readyColor === 0xffff2200, "the TV's ready colour");
        // The card's colour and the card's opacity are two controls with two names.
        await byName("slider", uz.texts.cardOpacity).wait();
        assert.notEqual(uz.texts.cardOpacity, uz.texts.cardBgColorLabel);
        assert.notEqual(ru.texts.cardOpacity, ru.texts.cardBgColorLabel);
        await shot("web_remote_appearance", "#c-panelOpacity");
    });

    await t.test("a slider drag ends on the TV with the last value", async () => {
        const slider = await page.$("#c-headerHeight");
        await slider.evaluate((el) => el.scrollIntoView({ block: "center" }));
        const box = await slider.boundingBox();
        const y = box.y + box.height / 2;
        await page.mouse.move(box.x + 12, y);
        await page.mouse.down();
        for (let i = 1; i <= 10; i++) await page.mouse.move(box.x + 12 + (box.width - 24) * (i / 10), y, { steps: 2 });
        await page.mouse.move(box.x + box.width + 30, y);
        await page.mouse.up();
        await until(async () => (await settings()).headerHeight === 200, "the header height at the slider's end");
    });

    await t.test("a picture uploaded from the phone is in the TV's list and can be chosen", async () => {
        await openTab(uz.texts.tabScreen);
        await byName("button", uz.texts.bgTypeImage).click();
        const [chooser] = await Promise.all([page.waitForFileChooser(), byName("button", uz.texts.addBackgroundFile).click()]);
        await chooser.accept([pngFile("menu.png")]);
        await snackIs(uz.texts.filesUploaded.replace("{0}", "1"));
        const files = (await api("GET", "/api/media/fon", { token: await token() })).data.files;
        assert.deepEqual(files.map((f) => f.name), ["menu.png"]);
        await byName("radio", "menu.png").click();
        await until(async () => (await settings()).bgMediaName === "menu.png", "the chosen background");
        await page.waitForSelector(".media-thumb img");
        await shot("web_remote_screen", ".media-section[data-kind=\"fon\"]");
    });

    await t.test("the other tabs show and keep the record's values", async () => {
        await openTab(uz.texts.tabOrders);
        assert.equal(await page.$eval("#c-readyOrderTimeoutMinutesField", (el) => el.value), String((await settings()).readyOrderTimeoutMinutes));
        await shot("web_remote_orders");
        await openTab(uz.texts.tabTexts);
        assert.equal(await page.$eval("#c-headerText", (el) => el.value), (await settings()).headerText);
        await shot("web_remote_texts");
        await openTab(uz.texts.tabSound);
        await byName("button", uz.fixed.musicPrevious).wait();
        await shot("web_remote_sound");
        // The name typed earlier is still what the field shows after all that redrawing.
        await openTab(uz.texts.tabConnection);
        assert.equal(await page.$eval("#c-tvName", (el) => el.value), "Oshxona <b>TV</b>");
        // The arrow keys go round the tabs, and the chosen tab keeps the focus.
        const focusedTab = () => page.evaluate(() => document.activeElement?.getAttribute("role") === "tab"
            && document.activeElement.getAttribute("aria-selected") === "true" ? document.activeElement.textContent : "");
        await page.focus("#tab-connection");
        await page.keyboard.press("ArrowLeft");
        assert.equal(await focusedTab(), uz.texts.tabAppearance);
        await page.keyboard.press("ArrowRight");
        assert.equal(await focusedTab(), uz.texts.tabConnection);
        await page.keyboard.press("End");
        assert.equal(await focusedTab(), uz.texts.tabAppearance);
        await page.keyboard.press("Home");
        assert.equal(await focusedTab(), uz.texts.tabConnection);
        await disconnect("uz", { cancelFirst: true, picture: "web_remote_disconnect" });
        await pairWithShownCode("uz");
    });

    await t.test("Russian: switching the paired page switches the TV too", async () => {
        await pickLanguage("uz", "ru");
        await byName("tab", ru.texts.tabConnection).wait();
        await until(async () => (await settings()).language === "ru", "the TV's language");
        const record = await settings();
        assert.equal(record.readyTitle, ru.defaults.readyTitle);
        await openTab(ru.texts.tabSound);
        await byName("switch", ru.fixed.chimeTitle).wait();
        await shot("web_remote_sound_ru");
        await openTab(ru.texts.tabConnection);
        await shot("web_remote_connection_ru", ".status-card");
        // The icon beside this device asks the same question.
        await disconnect("ru", { via: "icon", cancelFirst: true, picture: "web_remote_disconnect_ru" });
        await pairWithShownCode("ru");
    });

    await t.test("disconnecting another remote asks first, naming it", async () => {
        // A second remote can pair only with the staff's leave on the TV: here the page is told of one.
        const own = (await api("GET", "/api/remotes", { token: await token() })).data.remotes;
        const other = { id: "kassa-id", name: "Kassa pulti", pairedAt: "2027-01-04T09:15:00.000", current: false };
        const unpairs = [];
        const answer = (request) => {
            const pathname = new URL(request.url()).pathname;
            if (pathname === "/api/remotes")
                return request.respond({ status: 200, contentType: "application/json", body: JSON.stringify({ remotes: [...own, other] }) });
            if (pathname === "/api/unpair") {
                unpairs.push(JSON.parse(request.postData()));
                return request.respond({ status: 200, contentType: "application/json", body: "{}" });
            }
            return request.continue();
        };
        await page.setRequestInterception(true);
        page.on("request", answer);
        try {
            await page.reload();
            await page.waitForFunction(() => [...document.querySelectorAll(".remote-name")].some((el) => el.textContent === "Kassa pulti"));
            const unlink = byName("button", `${ru.texts.disconnectRemote}: Kassa pulti`);
            await unlink.click();
            await byName("dialog", ru.texts.disconnectConfirmTitle).wait();
            assert.equal(await page.$eval("dialog p", (el) => el.textContent), ru.texts.disconnectOtherBody.replace("{0}", "Kassa pulti"));
            await check("disconnecting another remote, ru");
            await page.keyboard.press("Escape");
            await page.waitForFunction(() => !document.querySelector("dialog"));
            assert.deepEqual(unpairs, [], "Escape answers no");
            await unlink.click();
            await page.click("#dialog-confirm");
            await until(() => unpairs.length === 1, "the unpair call");
            assert.deepEqual(unpairs, [{ id: "kassa-id" }]);
        } finally {
            page.off("request", answer);
            await page.setRequestInterception(false);
        }
    });

    await t.test("a 401 forgets the token and brings the pairing screen back", async () => {
        const held = await token();
        const unpaired = await api("POST", "/api/unpair", { token: held, json: { token: held } });
        assert.equal(unpaired.status, 200);
        // The page asks for the TV's status every few seconds: that call may meet the 401 first, and the
        // refresh button goes with the screen it stood on. Pressed inside the page, in one turn of its
        // event loop, it is pressed only while it is there.
        await page.evaluate((label) => {
            if (document.getElementById("app").dataset.screen !== "pairing")
                document.querySelector(`button[aria-label="${label}"]`).click();
        }, ru.fixed.refresh);
        await page.waitForFunction(() => document.getElementById("app").dataset.screen === "pairing");
        assert.equal(await token(), null);
        await byName("textbox", ru.texts.pairingCodeField).wait();
        // The TV's name, markup and all, is shown as text.
        await page.waitForFunction(() => document.querySelector(".tv-name")?.textContent === "Oshxona <b>TV</b>");
        assert.equal(await page.$(".tv-name b"), null);
        await check("pairing again, ru");
    });

    await t.test("nothing was refused or failed in the page", () => {
        assert.deepEqual(problems.filter((p) => !/status of 401/.test(p)), []);
    });
});

test("the web remote in Firefox ESR", { skip: !engines.includes("firefox") ? "not asked for" : !existsSync(firefoxPath()) && `no ${firefoxPath()}` }, async (t) => {
    await openPage("firefox");
    t.after(closePage);

    await t.test("the page pairs in the phone's language and leaves the TV's alone", async () => {
        const response = await page.goto(`${origin}/`);
        assert.equal(response.status(), 200);
        await page.waitForFunction(() => document.getElementById("app").dataset.screen === "pairing");
        await byName("textbox", uz.texts.pairingCodeField).wait();
        await check("pairing, uz");
        // The person picks the language the TV does not speak, then pairs.
        const tvLanguage = storedLanguage();
        const picked = tvLanguage === "ru" ? "uz" : "ru";
        if (picked === "ru") await pickLanguage("uz", "ru");
        await pairWithShownCode(picked);
        await check(`paired, ${picked}`);
        assert.equal((await settings()).language, tvLanguage, "the TV keeps the language it had");
        assert.equal(await page.evaluate(() => document.documentElement.lang), picked);
        const remotes = (await api("GET", "/api/remotes", { token: await token() })).data.remotes;
        assert.deepEqual(remotes.map((r) => r.name), [`${textsOf(picked).texts.webRemoteName} — Firefox, Linux`]);
        if (picked === "ru") await pickLanguage("ru", "uz");
    });

    await t.test("a setting changed on the phone reaches the TV", async () => {
        await byName("textbox", uz.texts.thisTvName).fill("Kassa TV");
        await until(async () => (await settings()).tvName === "Kassa TV", "the TV's new name");
        await shot("web_remote_connection", ".status-card");
        await everyTab("uz");
    });

    await t.test("switching the language switches the page and the TV", async () => {
        await pickLanguage("uz", "ru");
        await pickLanguage("ru", "uz");
        await until(async () => (await settings()).language === "uz", "the TV's language");
        await pickLanguage("uz", "ru");
        await until(async () => (await settings()).language === "ru", "the TV's language");
        await everyTab("ru");
        await openTab(ru.texts.tabConnection);
        await disconnect("ru", { cancelFirst: true });
        await check("pairing, ru");
    });

    await t.test("nothing was refused or failed in the page", () => {
        assert.deepEqual(problems.filter((p) => !/status of 401|401 \(Unauthorized\)/.test(p)), []);
    });
});
