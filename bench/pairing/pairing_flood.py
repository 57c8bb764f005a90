#!/usr/bin/env python3
"""Strangers against the owner: many addresses guess pairing codes for a while against a code the TV
shows, then the owner opens a new window from a paired remote and pairs with the code on the screen.

Runs against a TV on loopback (run_pairing_flood.sh starts one in a network namespace of its own). Every
stranger has a loopback address of its own (127.1.x.y) and sends its guesses one after the other on one
kept-alive connection. The owner reads the code where the screen gets it from: the TV's stored record.

  pairing_flood.py --port 17820 --prefs PATH --token OWNER_TOKEN --log TV_LOG [--addresses 200] [--seconds 60]
                   [--owner-during-flood]   the owner also tries once half way through, the flood going on
"""
import argparse
import asyncio
import collections
import json
import random
import time


async def exchange(reader, writer, method, path, body=None, token=None):
    data = b"" if body is None else json.dumps(body).encode()
    head = [f"{method} {path} HTTP/1.1", "Host: 127.0.0.1", f"Content-Length: {len(data)}"]
    if body is not None:
        head.append("Content-Type: application/json")
    if token:
        head.append(f"X-Kelmor-Token: {token}")
    writer.write(("\r\n".join(head) + "\r\n\r\n").encode() + data)
    await writer.drain()
    status_line = await reader.readline()
    if not status_line:
        raise ConnectionError("closed")
    status = int(status_line.split()[1])
    length = 0
    while True:
        line = await reader.readline()
        if line in (b"\r\n", b""):
            break
        name, _, value = line.decode().partition(":")
        if name.strip().lower() == "content-length":
            length = int(value)
    answer = await reader.readexactly(length) if length else b""
    return status, answer


async def request(port, method, path, body=None, token=None, source="127.0.0.1"):
    reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
    try:
        return await exchange(reader, writer, method, path, body, token)
    finally:
        writer.close()


async def stranger(port, source, until, counts, shown_pin):
    rng = random.Random(source)
    while time.monotonic() < until:
        try:
            reader, writer = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
        except OSError:
            counts["connect failed"] += 1
            await asyncio.sleep(0.05)
            continue
        try:
            while time.monotonic() < until:
                guess = f"{rng.randrange(100000, 1000000)}"
                status, _ = await exchange(reader, writer, "POST", "/api/pair", {"code": guess, "name": "x"})
                counts[status] += 1
                if status == 200:
                    counts["stranger paired"] += 1
        except (ConnectionError, asyncio.IncompleteReadError, OSError):
            counts["connection lost"] += 1
        finally:
            writer.close()


def stored_pin(prefs):
    with open(prefs) as f:
        return json.loads(json.load(f)["kelmor_auth_v1"])["pin"]


async def read_pin_after_change(prefs, old):
    for _ in range(100):
        await asyncio.sleep(0.05)
        try:
            pin = stored_pin(prefs)
        except (OSError, ValueError, KeyError):
            continue
        if pin != old:
            return pin
    return stored_pin(prefs)


def hidden_count(log):
    with open(log, errors="replace") as f:
        return sum("Juftlash kodi yashirildi" in line for line in f)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=17820)
    parser.add_argument("--prefs", required=True)
    parser.add_argument("--token", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--addresses", type=int, default=200)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--owner-during-flood", action="store_true")
    args = parser.parse_args()

    before = stored_pin(args.prefs)
    status, body = await request(args.port, "POST", "/api/pair/window", {}, token=args.token)
    print(f"owner opens a window from the paired remote: {status} {body.decode()}")
    shown = await read_pin_after_change(args.prefs, before)

    counts = collections.Counter()
    sources = [f"127.1.{i // 250}.{i % 250 + 1}" for i in range(args.addresses)]
    started = time.monotonic()
    until = started + args.seconds
    async def owner_midway():
        await asyncio.sleep(args.seconds / 2)
        old = stored_pin(args.prefs)
        opened, _ = await request(args.port, "POST", "/api/pair/window", {}, token=args.token)
        pin = await read_pin_after_change(args.prefs, old)
        status, _ = await request(args.port, "POST", "/api/pair", {"code": pin, "name": "Owner phone"},
                                  source="127.0.0.2")
        print(f"owner during the flood: window {opened}, pairing {status} (401: strangers used up the "
              f"window's share first)")

    extra = [owner_midway()] if args.owner_during_flood else []
    await asyncio.gather(*(stranger(args.port, s, until, counts, shown) for s in sources), *extra)
    took = time.monotonic() - started
    sent = sum(v for k, v in counts.items() if isinstance(k, int))
    print(f"{args.addresses} addresses guessed for {took:.1f} s: {sent} guesses answered "
          f"({sent / took:.0f}/s): " + ", ".join(f"{k}: {v}" for k, v in sorted(counts.items(), key=str)))
    hidden = hidden_count(args.log)
    print(f"windows closed by wrong codes: {hidden}; wrong codes the TV counted against shown codes: "
          f"{hidden * 20} (20 per window, the rest refused uncounted while the code was hidden)")
    print(f"strangers that paired: {counts['stranger paired']}")

    old = stored_pin(args.prefs)
    status, body = await request(args.port, "POST", "/api/pair/window", {}, token=args.token)
    print(f"owner reopens from the paired remote: {status} {body.decode()}")
    pin = await read_pin_after_change(args.prefs, old)
    status, body = await request(args.port, "POST", "/api/pair", {"code": pin, "name": "Owner phone"},
                                 source="127.0.0.1")
    print(f"owner pairs with the code on the screen, first try: {status}")
    return 0 if status == 200 and counts["stranger paired"] == 0 else 1


if __name__ == "__main__":
    raise SystemExit(asyncio.run(main()))
