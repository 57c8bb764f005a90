#!/usr/bin/env python3
"""The four floods a stranger on the network can aim at a TV's control server, measured from outside.

  floods.py PORT TOKEN SERVER_PID [SECONDS]

With TOKEN "-" (a server without the bench's routes: the real TV) there is no stream, and the owner asks
for the open /api/ping instead.

Before each flood a listener opens the keyed live stream (/bench/stream?k=key) and the owner's remote
pings with its token once every 200 ms; during the flood we count the stream's 10 ms bursts that arrive
and the owner's pings answered, and read the server's resident memory and CPU time from /proc.
  idle:   300 connections that never send a byte.
  pair:   256 connections that each send POST /api/pair with Content-Length 1 MiB and all but its last byte.
  linger: one connection that sends a request with Connection: close, never reads, and streams bytes.
  pipeline: 3 connections (receive buffer 4 KiB) that pipeline GET /tabs.js, /main.js, /remote.css and /
          over and over and never read an answer.
Loopback only."""
import os
import socket
import sys
import threading
import time

PORT, TOKEN, PID = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
SECONDS = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
HZ = os.sysconf("SC_CLK_TCK")
STREAM = TOKEN != "-"
OWNER_REQUEST = (f"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nx-kelmor-token: {TOKEN}\r\n\r\n" if STREAM
                 else "GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").encode()


def rss_kib():
    for line in open(f"/proc/{PID}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return -1


def cpu_seconds():
    fields = open(f"/proc/{PID}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / HZ


class Listener(threading.Thread):
    def __init__(self):
        super().__init__(daemon=True)
        self.bytes = 0
        self.stop = False
        if STREAM:
            self.sock = socket.create_connection(("127.0.0.1", PORT))
            self.sock.sendall(b"GET /bench/stream?k=key HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")

    def run(self):
        if not STREAM:
            return
        self.sock.settimeout(0.5)
        while not self.stop:
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            if not data:
                return
            self.bytes += len(data)


class Owner(threading.Thread):
    def __init__(self):
        super().__init__(daemon=True)
        self.sent = self.answered = 0
        self.stop = False

    def run(self):
        sock = None
        while not self.stop:
            self.sent += 1
            try:
                if sock is None:
                    sock = socket.create_connection(("127.0.0.1", PORT), timeout=2)
                sock.sendall(OWNER_REQUEST)
                reply = b""
                while b"}" not in reply:
                    chunk = sock.recv(4096)
                    if not chunk:
                        raise OSError("closed")
                    reply += chunk
                if reply.startswith(b"HTTP/1.1 200"):
                    self.answered += 1
            except OSError:
                sock = None
            time.sleep(0.2)


def idle_flood(stop):
    conns = []
    for _ in range(300):
        try:
            conns.append(socket.create_connection(("127.0.0.1", PORT), timeout=2))
        except OSError:
            pass
    stop.wait()
    for c in conns:
        c.close()


def pair_flood(stop):
    head = b"POST /api/pair HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 1048576\r\n\r\n"
    body = b"x" * (1048576 - 1)
    while not stop.is_set():
        conns = []
        for _ in range(256):
            try:
                c = socket.create_connection(("127.0.0.1", PORT), timeout=2)
                c.setblocking(False)
                c.send(head)
                conns.append([c, 0])
            except OSError:
                pass
        deadline = time.time() + 3
        while time.time() < deadline and not stop.is_set():
            for entry in conns:
                c, sent = entry
                if sent < len(body):
                    try:
                        entry[1] += c.send(body[sent:sent + 65536])
                    except (BlockingIOError, OSError):
                        pass
            time.sleep(0.01)
        for c, _ in conns:
            c.close()


def linger_flood(stop):
    c = socket.create_connection(("127.0.0.1", PORT))
    c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    c.sendall(b"GET /api/ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" * 2000)
    junk = b"j" * 65536
    c.settimeout(0.2)
    while not stop.is_set():
        try:
            c.send(junk)
        except socket.timeout:
            continue
        except OSError:
            break
    c.close()


def pipeline_flood(stop):
    batch = b"".join(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode()
                     for path in ("/tabs.js", "/main.js", "/remote.css", "/")) * 64
    conns = []
    for _ in range(3):
        c = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        c.connect(("127.0.0.1", PORT))
        c.setblocking(False)
        conns.append([c, 0])
    while not stop.is_set():
        for entry in conns:
            c, sent = entry
            try:
                entry[1] = (sent + c.send(batch[sent:])) % len(batch)
            except (BlockingIOError, OSError):
                pass
        time.sleep(0.001)
    for c, _ in conns:
        c.close()


def measure(name, flood):
    listener, owner = Listener(), Owner()
    listener.start()
    owner.start()
    time.sleep(1.0)
    rss0, cpu0, heard0, sent0, answered0 = rss_kib(), cpu_seconds(), listener.bytes, owner.sent, owner.answered
    stop = threading.Event()
    attacker = threading.Thread(target=flood, args=(stop,), daemon=True)
    attacker.start()
    peak = rss0
    start = time.time()
    while time.time() - start < SECONDS:
        time.sleep(0.1)
        peak = max(peak, rss_kib())
    cpu = cpu_seconds() - cpu0
    heard = (listener.bytes - heard0) // 1920
    expected = int(SECONDS * 100) if STREAM else 0
    sent, answered = owner.sent - sent0, owner.answered - answered0
    stop.set()
    listener.stop = owner.stop = True
    attacker.join(5)
    bursts = f"bursts heard {heard}/{expected}   " if STREAM else ""
    print(f"{name:8s} memory +{(peak - rss0) / 1024:.1f} MiB (peak)   {bursts}"
          f"owner's pings {answered}/{sent}   server CPU {100 * cpu / SECONDS:.0f} % of a core")
    time.sleep(2.0)


floods = {"idle": idle_flood, "pair": pair_flood, "linger": linger_flood, "pipeline": pipeline_flood}
for name in os.environ.get("FLOODS", "idle pair linger pipeline").split():
    flood = floods[name]
    measure(name, flood)
