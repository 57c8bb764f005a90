// Connects the official SignalR JavaScript client to kelmor_pos_sim over each transport, so that our
// server and our C++ client cannot share one misreading of the protocol unnoticed.
//
// usage: node signalr_official_client.mjs [path/to/kelmor_pos_sim]
// The simulator is started here on a free loopback port and stopped at the end.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import path from "node:path";
import signalR from "@microsoft/signalr";

const here = path.dirname(fileURLToPath(import.meta.url));
const simulatorPath =
    process.argv[2] || process.env.KELMOR_POS_SIM || path.join(here, "..", "..", "build", "bin", "kelmor_pos_sim");
const waitLimitMs = 15000;
const methods = ["InitialOrders", "NewOrderCreated", "TakeAwayStatus", "OrderClosedOrCanceled"];
const orderTypes = [0, 1, 2, 4];

let passed = 0;
let failed = 0;
function check(name, ok, detail = "") {
    if (ok) {
        passed++;
        console.log(`ok - ${name}`);
    } else {
        failed++;
        console.log(`not ok - ${name}${detail ? `: ${detail}` : ""}`);
    }
}

function startSimulator(extra = []) {
    return new Promise((resolve, reject) => {
        if (!existsSync(simulatorPath)) {
            reject(new Error(`no simulator at ${simulatorPath}`));
            return;
        }
        const child = spawn(
            simulatorPath,
            ["--listen", "127.0.0.1", "--port", "0", "--no-mdns", "--pace-ms", "40", "--initial-orders", "8",
             "--seed", "11", "--quiet", ...extra],
            { stdio: ["ignore", "pipe", "inherit"] });
        const timer = setTimeout(() => reject(new Error("the simulator did not say it was listening")), waitLimitMs);
        child.on("error", reject);
        child.on("exit", (code) => reject(new Error(`the simulator ended with ${code}`)));
        const lines = createInterface({ input: child.stdout });
        lines.on("line", (line) => {
            const match = /^kelmor_pos_sim listening on port (\d+)$/.exec(line.trim());
            if (match) {
                clearTimeout(timer);
                resolve({ child, port: Number(match[1]) });
            }
        });
    });
}

function until(condition, what) {
    return new Promise((resolve, reject) => {
        const started = Date.now();
        const poll = setInterval(() => {
            if (condition()) {
                clearInterval(poll);
                resolve();
            } else if (Date.now() - started > waitLimitMs) {
                clearInterval(poll);
                reject(new Error(`timed out waiting for ${what}`));
            }
        }, 10);
    });
}

function isOrder(order) {
    return Number.isInteger(order.orderId) && typeof order.orderNumber === "string" &&
        orderTypes.includes(order.orderType) && typeof order.isReady === "boolean" &&
        !Number.isNaN(Date.parse(order.created));
}

function flags(table, takeAway, deliver, hall) {
    return { displayTableOrders: table, displayTakeAwayOrders: takeAway, displayDeliverOrders: deliver,
             displayHallOrders: hall };
}

async function checkTransport(port, name) {
    const heard = Object.fromEntries(methods.map((m) => [m, []]));
    const connection = new signalR.HubConnectionBuilder()
        .withUrl(`http://127.0.0.1:${port}/common`, { transport: signalR.HttpTransportType[name] })
        .configureLogging(signalR.LogLevel.None)
        .build();
    for (const method of methods)
        connection.on(method, (argument) => heard[method].push(argument));
    try {
        await connection.start();
        check(`${name}: start`, connection.state === signalR.HubConnectionState.Connected);
        check(`${name}: negotiated a connection id`, typeof connection.connectionId === "string" &&
            connection.connectionId.length > 0);
        await connection.invoke("TvDeviceConnectedV2", flags(true, true, true, true));
        check(`${name}: TvDeviceConnectedV2 completed`, true);
        await until(() => methods.every((m) => heard[m].length > 0), "all four messages");
        const initial = heard.InitialOrders[0];
        check(`${name}: InitialOrders holds orders`, Array.isArray(initial.initial) && initial.initial.length > 0 &&
            initial.initial.every(isOrder));
        check(`${name}: NewOrderCreated holds an order`, heard.NewOrderCreated.every(isOrder));
        check(`${name}: TakeAwayStatus holds id and ready flag`, heard.TakeAwayStatus.every(
            (s) => Number.isInteger(s.orderId) && typeof s.isReady === "boolean"));
        check(`${name}: OrderClosedOrCanceled holds an id`, heard.OrderClosedOrCanceled.every(
            (s) => Number.isInteger(s.orderId)));
    } catch (error) {
        check(`${name}: exchange`, false, String(error));
    } finally {
        await connection.stop().catch(() => {});
    }
}

// The server sends only the order types a TV asks for.
async function checkFlags(port) {
    const initial = [];
    const created = [];
    const connection = new signalR.HubConnectionBuilder()
        .withUrl(`http://127.0.0.1:${port}/common`)
        .configureLogging(signalR.LogLevel.None)
        .build();
    connection.on("InitialOrders", (argument) => initial.push(argument.initial));
    connection.on("NewOrderCreated", (order) => created.push(order));
    try {
        await connection.start();
        await until(() => initial.length === 1, "the first InitialOrders");
        await connection.invoke("TvDeviceConnectedV2", flags(false, true, false, false));
        await until(() => initial.length === 2, "InitialOrders after the flags");
        check("flags: InitialOrders again with take-away orders only", initial[1].every((o) => o.orderType === 1));
        const from = created.length;
        await until(() => created.length >= from + 3, "three new orders");
        check("flags: new orders are take-away only", created.slice(from).every((o) => o.orderType === 1));
    } catch (error) {
        check("flags", false, String(error));
    } finally {
        await connection.stop().catch(() => {});
    }
}

// A server whose WebSockets are blocked on the way: the client falls back to the next offered transport.
async function checkFallback() {
    const blocked = await startSimulator(["--no-websockets"]);
    const connection = new signalR.HubConnectionBuilder()
        .withUrl(`http://127.0.0.1:${blocked.port}/common`)
        .configureLogging(signalR.LogLevel.None)
        .build();
    let initial = 0;
    connection.on("InitialOrders", () => initial++);
    try {
        await connection.start();
        await until(() => initial > 0, "InitialOrders");
        check("fallback: WebSockets refused, another transport works",
              connection.connection.transport?.constructor?.name === "ServerSentEventsTransport",
              connection.connection.transport?.constructor?.name);
    } catch (error) {
        check("fallback", false, String(error));
    } finally {
        await connection.stop().catch(() => {});
        blocked.child.removeAllListeners("exit");
        blocked.child.kill("SIGTERM");
    }
}

let simulator;
try {
    simulator = await startSimulator();
    for (const name of ["WebSockets", "ServerSentEvents", "LongPolling"])
        await checkTransport(simulator.port, name);
    await checkFlags(simulator.port);
    await checkFallback();
} catch (error) {
    check("simulator", false, String(error));
} finally {
    if (simulator) {
        simulator.child.removeAllListeners("exit");
        simulator.child.kill("SIGTERM");
    }
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
