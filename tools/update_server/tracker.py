#!/usr/bin/python3
"""A tiny BitTorrent HTTP tracker (announce only, compact peer lists).

Used inside server.py at "/announce"; it can also run alone. The asking peer is
always left out of its own answer: a peer handed its own address would connect
to itself and, on one loopback address, refuse the real peers afterwards.
"""

import argparse
import http.server
import socket
import struct
import sys
import threading
import time
import urllib.parse

import arguments


def bencode(value):
    if isinstance(value, int):
        return b"i%de" % value
    if isinstance(value, str):
        value = value.encode("utf-8")
    if isinstance(value, bytes):
        return b"%d:%s" % (len(value), value)
    if isinstance(value, list):
        return b"l" + b"".join(bencode(v) for v in value) + b"e"
    if isinstance(value, dict):
        items = sorted((k.encode() if isinstance(k, str) else k, v) for k, v in value.items())
        return b"d" + b"".join(bencode(k) + bencode(v) for k, v in items) + b"e"
    raise TypeError("cannot bencode %r" % type(value))


class Tracker:
    def __init__(self, interval=5):
        self.interval = interval
        self.lock = threading.Lock()
        self.swarms = {}  # info_hash -> {peer_id: (ip, port, left, seen)}

    def announce(self, query, remote_ip):
        q = urllib.parse.parse_qs(query, keep_blank_values=True, encoding="latin-1")

        def one(name, default=None):
            v = q.get(name)
            return v[0] if v else default

        info_hash = one("info_hash", "").encode("latin-1")
        peer_id = one("peer_id", "").encode("latin-1")
        if len(info_hash) != 20:
            return bencode({"failure reason": "invalid info_hash"})
        try:
            port = int(one("port", "0"))
            left = int(one("left", "0") or 0)
            numwant = int(one("numwant", "50") or 50)
        except ValueError:
            return bencode({"failure reason": "invalid number"})
        if not 0 < port < 65536:
            return bencode({"failure reason": "invalid port"})
        ip = one("ip") or remote_ip
        event = one("event", "")
        me = (ip, port)
        with self.lock:
            swarm = self.swarms.setdefault(info_hash, {})
            if event == "stopped":
                swarm.pop(peer_id, None)
            else:
                swarm[peer_id] = (ip, port, left, time.time())
            others = [(pid, p) for pid, p in swarm.items()
                      if pid != peer_id and (p[0], p[1]) != me]
            complete = sum(1 for _, p in swarm.items() if p[2] == 0)
            incomplete = len(swarm) - complete
        peers4 = b""
        peers6 = b""
        for _, (pip, pport, _, _) in others[:max(0, numwant)]:
            try:
                peers4 += socket.inet_pton(socket.AF_INET, pip) + struct.pack("!H", pport)
            except OSError:
                try:
                    peers6 += socket.inet_pton(socket.AF_INET6, pip) + struct.pack("!H", pport)
                except OSError:
                    pass
        answer = {"interval": self.interval, "min interval": 1,
                  "complete": complete, "incomplete": incomplete, "peers": peers4}
        if peers6:
            answer["peers6"] = peers6
        return bencode(answer)


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        parsed = urllib.parse.urlsplit(self.path)
        if parsed.path != "/announce":
            body, code = b"not found\n", 404
        else:
            body, code = self.server.tracker.announce(parsed.query, self.client_address[0]), 200
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main(argv=None):
    ap = argparse.ArgumentParser(description="tiny loopback BitTorrent tracker")
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=arguments.port, default=0)
    ap.add_argument("--interval", type=arguments.whole_number(1), default=5)
    args = ap.parse_args(argv)
    srv = http.server.ThreadingHTTPServer((args.host, args.port), _Handler)
    srv.daemon_threads = True
    srv.tracker = Tracker(args.interval)
    print("READY http://%s:%d/announce" % srv.server_address[:2], flush=True)
    try:
        srv.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
