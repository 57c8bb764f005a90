// The TV's web remote in a real browser: the real TV (kelmor_tv_app in TV mode, offscreen) serves the
// page, headless Chromium opens it at a phone's size, and the page is driven as a person would, by the
// names of its controls. What the page changes is checked on the TV through its control API.
//
// usage: node web_remote_browser.mjs [path/to/kelmor_tv_app] [folder for screenshots]
// Run it in a network namespace of its own (in_own_netns.sh): the TV listens on its fixed ports.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { deflateSync, crc32 } from "node:zlib";
import { mkdtempSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { api, launchBrowser, origin, phone, shownCode, startTv, until } from "./web_remote_support.mjs";

const appPath = process.argv[2];
const shots = process.argv[3] || process.env.KELMOR_WEB_REMOTE_SHOTS || "";

let tv;
let browser;
let page;
let uz;
let ru;
const problems = []; // console errors, failed scripts, refused content
const settingsPosts = [];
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

const token = () => page.evaluate(() => localStorage.getItem("kelmor_web_token_v1"));
const settings = async () => (await api("GET", "/api/settings", { token: await token() })).data;
const byName = (role, name) => page.locator(`::-p-aria([role="${role}"][name="${name}"])`);
const screen = () => page.$eval("#app", (el) => el.dataset.screen);

const controlRoles = new Set(["button", "checkbox", "switch", "slider", "textbox", "spinbutton", "combobox",
    "tab", "radio", "ColorWell", "link", "progressbar"]);

// What a finger presses on the current screen: every control that is shown (with its label, when the
// label holds it) is at least 44 × 44 px, and no part of the screen is wider than the phone.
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
    const cut = await page.evaluate(() => [...document.querySelectorAll("h1, h2, .button, .chip")]
        .filter((el) => el.scrollWidth > el.clientWidth + 1).map((el) => el.textContent.trim()));
    assert.deepEqual(cut, [], `texts cut off on ${where}`);
    const unnamed = [];
    const walk = (node) => {
        if (controlRoles.has(node.role) && !String(node.name ?? "").trim()) unnamed.push(node.role);
        for (const child of node.children ?? []) walk(child);
    };
    walk(await page.accessibility.snapshot());
    assert.deepEqual(unnamed, [], `controls without a name on ${where}`);
}

// Checks the screen at the phone's size, then takes its picture, scrolled to what the step is about.
async function shot(name, focus = "") {
    await assertFitsThePhone(name);
    if (!shots) return;
    await page.evaluate((selector) => {
        document.getElementById("snack").classList.remove("shown");
        const target = selector && document.querySelector(selector);
        if (target) target.scrollIntoView({ block: "center" });
        else window.scrollTo(0, 0);
    }, focus);
    await page.screenshot({ path: path.join(shots, `${name}.png`) });
}

async function openTab(name) {
    await byName("tab", name).click();
    await page.waitForFunction((n) => document.querySelector('[role="tab"][aria-selected="true"]')?.textContent === n, {}, name);
}

before(async () => {
    tv = await startTv(appPath);
    uz = (await api("GET", "/texts/uz.json")).data;
    ru = (await api("GET", "/texts/ru.json")).data;
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await tv?.stop();
    rmSync(work, { recursive: true, force: true });
});

test("the web remote", async (t) => {
    page = await browser.browser.newPage();
    await page.setViewport(phone);
    await page.emulateMediaFeatures([{ name: "prefers-reduced-motion", value: "reduce" }]);
    page.on("console", (message) => { if (message.type() === "error") problems.push(message.text()); });
    page.on("pageerror", (error) => problems.push(String(error)));
    page.on("request", (request) => {
        if (request.method() === "POST" && new URL(request.url()).pathname === "/api/settings") settingsPosts.push(request.postData());
    });
    await page.evaluateOnNewDocument(() => {
        document.addEventListener("securitypolicyviolation", (event) => console.error(`CSP: ${event.violatedDirective} ${event.blockedURI}`));
    });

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

    await t.test("a wrong code is refused with the remote's message, the shown code pairs", async () => {
        const code = await until(() => shownCode(tv), "the TV's pairing code");
        const wrong = code === "123456" ? "654321" : "123456";
        await byName("textbox", uz.texts.pairingCodeField).fill(wrong);
        await byName("button", uz.texts.pairingConnect).click();
        await page.waitForFunction((text) => document.getElementById("snack").textContent === text, {}, uz.fixed.wrongOrExpiredCode);
        assert.equal(await screen(), "pairing");

        await byName("textbox", uz.texts.pairingCodeField).fill(code);
        await byName("button", uz.texts.pairingConnect).click();
        await page.waitForFunction(() => document.getElementById("app").dataset.screen === "connection");
        const remotes = (await api("GET", "/api/remotes", { token: await token() })).data.remotes;
        assert.deepEqual(remotes.map((r) => r.name), ["Web pult — Chrome, Linux"]);
        assert.equal(remotes[0].current, true);
        await page.waitForFunction((name) => [...document.querySelectorAll(".remote-name")].some((el) => el.textContent.startsWith(name)),
            {}, "Web pult — Chrome, Linux");
        // Pairing took the TV's record over without sending it back.
        assert.equal(settingsPosts.length, 0);
    });

    await t.test("the connection tab shows what the TV shows, and its refresh fetches it again", async () => {
        await page.waitForFunction(() => {
            const img = document.querySelector("img.tv-picture");
            return img && img.complete && img.naturalWidth > 0;
        }, { timeout: 10000 });
        const first = await page.$eval("img.tv-picture", (img) => ({ src: img.src, width: img.naturalWidth, alt: img.alt }));
        assert.ok(first.width <= 960, `picture ${first.width} px wide`);
        assert.equal(first.alt, uz.texts.tvPictureTitle);
        // Only the picture: no stray text beside it.
        assert.equal(await page.$eval(".tv-picture-box", (box) => box.textContent), "");
        await byName("button", uz.texts.tvPictureRefresh).click();
        await page.waitForFunction((old) => {
            const img = document.querySelector("img.tv-picture");
            return img && img.src !== old && img.complete && img.naturalWidth > 0;
        }, { timeout: 10000 }, first.src);
    });

    await t.test("the TV name and a colour typed on the phone reach the TV", async () => {
        const field = byName("textbox", uz.texts.thisTvName);
        assert.equal(await page.$eval("#c-tvName", (el) => el.value), "Zal TV");
        await field.fill("Oshxona <b>TV</b>");
        await until(async () => (await settings()).tvName === "Oshxona <b>TV</b>", "the TV's new name");
        await shot("web_remote_connection");

        await openTab(uz.texts.tabAppearance);
        // A colour picker's choice arrives as the input's new value, as the phone's picker delivers it.
        await page.$eval("#c-readyColor", (input) => {
            input.value = "#ff2200";
            input.dispatchEvent(new Event("input", { bubbles: true }));
        });
        await until(async () => (await settings()).readyColor === 0xffff2200, "the TV's ready colour");
        await shot("web_remote_appearance");
    });

    await t.test("a slider drag ends on the TV with the last value", async () => {
        const slider = await page.$("#c-headerHeight");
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
        await page.waitForFunction((text) => document.getElementById("snack").textContent === text, {}, uz.texts.filesUploaded.replace("{0}", "1"));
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
    });

    await t.test("Russian: the page and the TV switch together", async () => {
        await page.select(`select[aria-label="${uz.texts.language}"]`, "ru");
        await byName("tab", ru.texts.tabConnection).wait();
        await until(async () => (await settings()).language === "ru", "the TV's language");
        const record = await settings();
        assert.equal(record.readyTitle, ru.defaults.readyTitle);
        await openTab(ru.texts.tabSound);
        await byName("switch", ru.fixed.chimeTitle).wait();
        await shot("web_remote_sound_ru");
        await openTab(ru.texts.tabConnection);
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
        await shot("web_remote_pairing_ru");
    });

    await t.test("nothing was refused or failed in the page", () => {
        assert.deepEqual(problems.filter((p) => !/status of 401/.test(p)), []);
    });
});
