#!/usr/bin/env python3
"""Slow clients against the jump server while the add-in asks who is listening.

Opens COUNT connections of one KIND and keeps that many open for SECONDS (a connection
the server ends is opened again at once):
  head       a request head that grows by one header line every INTERVAL seconds
  idle       a connection that sends nothing
  oversized  a POST announcing 10 MB, whose body trickles 4 KiB every INTERVAL seconds
             whatever the server answers, until a send fails
Meanwhile, every 100 ms, the add-in's identity request is sent on a connection of its
own and timed from connect to the end of the answer. Prints one JSON object.
Usage: slow_clients.py PORT [KIND] [COUNT] [INTERVAL] [SECONDS]
"""
import json
import selectors
import socket
import statistics
import sys
import threading
import time

port = int(sys.argv[1])
kind = sys.argv[2] if len(sys.argv) > 2 else "head"
count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
interval = float(sys.argv[4]) if len(sys.argv) > 4 else 2.0
seconds = float(sys.argv[5]) if len(sys.argv) > 5 else 20.0
host = f"Host: 127.0.0.1:{port}\r\n"

FIRST = {
    "head": f"GET /jump?id=1 HTTP/1.1\r\n{host}".encode(),
    "idle": b"",
    "oversized": f"POST /open-check HTTP/1.1\r\n{host}Content-Length: 10000000\r\n\r\n".encode(),
}[kind]


def more(line):
    if kind == "head":
        return f"X-Slow-{line}: {'x' * 20}\r\n".encode()
    if kind == "oversized":
        return b"y" * 4096
    return b""


selector = selectors.DefaultSelector()
sending = set()  # answered but still sending
opened = 0
closed_by_server = 0
refused = 0


def open_one():
    global opened, refused
    sock = socket.socket()
    try:
        sock.connect(("127.0.0.1", port))
        sock.setblocking(False)
        if FIRST:
            sock.send(FIRST)
    except OSError:
        refused += 1
        sock.close()
        return
    opened += 1
    selector.register(sock, selectors.EVENT_READ, {"line": 0})


latencies = []
failures = 0
stop = threading.Event()


def probe():
    global failures
    request = (f"GET /sorvantide-qa/info HTTP/1.1\r\n{host}X-Sorvantide-Tavrel: V\r\n\r\n").encode()
    while not stop.is_set():
        started = time.perf_counter()
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=30) as sock:
                sock.sendall(request)
                answer = b""
                while True:
                    chunk = sock.recv(4096)
                    if not chunk:
                        break
                    answer += chunk
            if not answer.startswith(b"HTTP/1.1 "):
                failures += 1
            else:
                latencies.append((time.perf_counter() - started) * 1000)
        except OSError:
            failures += 1
        stop.wait(0.1)


for _ in range(count):
    open_one()
prober = threading.Thread(target=probe)
prober.start()
end = time.monotonic() + seconds
next_trickle = time.monotonic() + interval
while time.monotonic() < end:
    for key, _ in selector.select(timeout=0.05):
        sock = key.fileobj
        try:
            data = sock.recv(65536)
        except OSError:
            data = b""
        if not data:
            selector.unregister(sock)
            if kind == "oversized":
                # Refused at once; it goes on sending until the server closes.
                sending.add(sock)
                continue
            sock.close()
            closed_by_server += 1
            open_one()
    if time.monotonic() >= next_trickle:
        next_trickle += interval
        for key in list(selector.get_map().values()):
            key.data["line"] += 1
            chunk = more(key.data["line"])
            if chunk:
                try:
                    key.fileobj.send(chunk)
                except OSError:
                    pass
        for sock in list(sending):
            try:
                sock.send(more(1))
            except OSError:
                sending.discard(sock)
                sock.close()
                closed_by_server += 1
                open_one()
stop.set()
prober.join()
held = len(selector.get_map()) + len(sending)
for key in list(selector.get_map().values()):
    key.fileobj.close()
for sock in sending:
    sock.close()

ordered = sorted(latencies)
print(json.dumps({
    "kind": kind,
    "slowConnections": count,
    "heldAtEnd": held,
    "reopenedAfterServerClose": closed_by_server,
    "refusedConnects": refused,
    "identityRequests": len(latencies),
    "identityFailures": failures,
    "identityMedianMs": round(statistics.median(ordered), 2) if ordered else None,
    "identityP99Ms": round(ordered[int(len(ordered) * 0.99) - 1], 2) if ordered else None,
    "identityMaxMs": round(ordered[-1], 2) if ordered else None,
}))
