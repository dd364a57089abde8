#!/usr/bin/python3
"""Local stand-in for the game's update server, for tests and the demo.

Serves a folder over HTTP/1.1 on loopback, takes crash-report uploads and
tracking hits, records every request to a JSON-lines file, and answers chosen
paths with a status, a delay or a damaged body when told so by its rules.
Standard library only; see README.md for the rules and the control endpoints.
"""

import argparse
import email.utils
import http.server
import json
import os
import posixpath
import re
import signal
import socket
import sys
import threading
import time
import urllib.parse

import arguments
import tracker

CONTROL_PREFIX = "/_qv/"
CRASH_PATH = "/bugs/crash/"
TRACKING_PREFIX = "/visit/track-brief/"
ANNOUNCE_PATH = "/announce"
INDEX_FILE = "index"
MAX_BODY = 256 * 1024 * 1024
TEXT_PART_LIMIT = 4096


class Rules:
    """Per-path answer overrides, from the rules file and the control endpoint.

    The file is checked on every request (inode, size and mtime), so a test that
    renames a new file over it is seen by the very next request, without waiting.
    """

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.stamp = None
        self.rules = []

    def _reload_if_changed(self):
        if not self.path:
            return
        try:
            st = os.stat(self.path)
            stamp = (st.st_ino, st.st_size, st.st_mtime_ns)
        except FileNotFoundError:
            stamp = None
        if stamp == self.stamp:
            return
        self.stamp = stamp
        if stamp is None:
            self.rules = []
            return
        try:
            with open(self.path, "rb") as f:
                self.rules = parse_rules(f.read())
        except (OSError, ValueError) as e:
            print("update_server: rules file ignored: %s" % e, file=sys.stderr, flush=True)
            self.rules = []

    def replace(self, rules):
        with self.lock:
            self.rules = rules

    def match(self, method, path):
        """The first rule for this method and path; counts down its "times"."""
        with self.lock:
            self._reload_if_changed()
            for rule in self.rules:
                if not rule_matches(rule, method, path):
                    continue
                if "times" in rule:
                    if rule["times"] <= 0:
                        continue
                    rule["times"] -= 1
                return dict(rule)
        return None


class RepeatedBody:
    """A rule's body many times over, sent without being held whole (answers
    of gigabytes from a short rule)."""

    def __init__(self, unit, count):
        self.unit = unit
        self.count = count

    def __len__(self):
        return len(self.unit) * self.count

    def whole(self):
        return self.unit * self.count

    def write_to(self, out):
        per_block = max(1, (1 << 20) // max(1, len(self.unit)))
        block = self.unit * per_block
        left = self.count
        while left >= per_block:
            out.write(block)
            left -= per_block
        out.write(self.unit * left)


def write_body(out, data):
    if isinstance(data, RepeatedBody):
        data.write_to(out)
    else:
        out.write(data)


def parse_rules(data):
    doc = json.loads(data.decode("utf-8") if isinstance(data, bytes) else data)
    if isinstance(doc, dict):
        doc = doc.get("rules", [])
    if not isinstance(doc, list) or not all(isinstance(r, dict) for r in doc):
        raise ValueError("rules must be a list of objects")
    for r in doc:
        if "path" not in r and "prefix" not in r:
            raise ValueError("a rule needs \"path\" or \"prefix\"")
    return doc


def rule_matches(rule, method, path):
    m = rule.get("method")
    if m and m.upper() != method:
        return False
    if "path" in rule:
        return path == rule["path"]
    return path.startswith(rule["prefix"])


class Recorder:
    """Appends one JSON object per request; flushed before the answer is sent."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.seq = 0
        self.records = []
        self.file = open(path, "a", encoding="utf-8") if path else None

    def add(self, record):
        with self.lock:
            self.seq += 1
            record["seq"] = self.seq
            self.records.append(record)
            if self.file:
                self.file.write(json.dumps(record, sort_keys=True) + "\n")
                self.file.flush()
            return self.seq

    def clear(self):
        with self.lock:
            self.records = []
            if self.file:
                self.file.truncate(0)
                self.file.seek(0)
                self.file.flush()


def parse_multipart(content_type, body):
    """Parts of a multipart/form-data body: name, filename, data."""
    m = re.search(r'boundary="?([^";]+)"?', content_type or "")
    if not m:
        return None
    delim = b"--" + m.group(1).encode("latin-1")
    parts = []
    chunks = body.split(delim)
    for chunk in chunks[1:]:
        if chunk.startswith(b"--"):
            break
        if chunk.startswith(b"\r\n"):
            chunk = chunk[2:]
        if chunk.endswith(b"\r\n"):
            chunk = chunk[:-2]
        head, sep, data = chunk.partition(b"\r\n\r\n")
        if not sep:
            continue
        disposition = ""
        ctype = ""
        for line in head.decode("latin-1").split("\r\n"):
            key, _, value = line.partition(":")
            if key.strip().lower() == "content-disposition":
                disposition = value
            elif key.strip().lower() == "content-type":
                ctype = value.strip()
        name = re.search(r'\bname="([^"]*)"', disposition)
        filename = re.search(r'\bfilename="([^"]*)"', disposition)
        parts.append({
            "name": name.group(1) if name else "",
            "filename": filename.group(1) if filename else None,
            "content_type": ctype,
            "data": data,
        })
    return parts


def safe_name(name):
    base = re.sub(r"[^A-Za-z0-9._-]", "_", posixpath.basename(name.replace("\\", "/")))
    return base.lstrip(".") or "file"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QvUpdateServer/1.0"
    sys_version = ""

    def version_string(self):
        return self.server_version

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("update_server: " + (fmt % args) + "\n")

    # --- request plumbing ------------------------------------------------
    def _read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            out = bytearray()
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(out)
                out += self.rfile.read(size)
                self.rfile.readline()
                if len(out) > MAX_BODY:
                    raise ValueError("body too large")
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > MAX_BODY:
            raise ValueError("bad Content-Length")
        return self.rfile.read(length) if length else b""

    def _split_target(self):
        parsed = urllib.parse.urlsplit(self.path)
        return urllib.parse.unquote(parsed.path), parsed.query

    def _record(self, path, query, body, parts):
        rec = {
            "method": self.command,
            "path": path,
            "query": query,
            "target": self.path,
            "headers": {k: v for k, v in self.headers.items()},
            "body_size": len(body),
            "parts": None,
            "time": time.time(),
        }
        if parts is not None:
            rec["parts"] = [{
                "name": p["name"],
                "filename": p["filename"],
                "content_type": p["content_type"],
                "size": len(p["data"]),
                "value": p["data"][:TEXT_PART_LIMIT].decode("utf-8", "replace")
                if p["filename"] is None else None,
            } for p in parts]
        return self.server.recorder.add(rec)

    def do_GET(self):
        self._handle()

    def do_HEAD(self):
        self._handle()

    def do_POST(self):
        self._handle()

    def do_PUT(self):
        self._handle()

    def do_DELETE(self):
        self._handle()

    def _handle(self):
        path, query = self._split_target()
        try:
            body = self._read_body()
        except (ValueError, OSError):
            self.close_connection = True
            self._send_simple(400, b"bad request body\n")
            return
        if path.startswith(CONTROL_PREFIX):
            self._control(path[len(CONTROL_PREFIX):], body)
            return
        parts = None
        if self.command == "POST" and "multipart/form-data" in self.headers.get("Content-Type", ""):
            parts = parse_multipart(self.headers.get("Content-Type"), body)
        seq = self._record(path, query, body, parts)

        rule = self.server.rules.match(self.command, path)
        if rule and rule.get("delay_ms"):
            time.sleep(float(rule["delay_ms"]) / 1000.0)
        if rule and "status" in rule and "body" not in rule and int(rule["status"]) != 200:
            code = int(rule["status"])
            self._send(code, ("%d %s\n" % (code, self.responses.get(code, ("",))[0])).encode(),
                       rule, extra_headers=rule.get("headers"))
            return
        if rule and "body" in rule:
            body = RepeatedBody(rule["body"].encode("utf-8"), max(1, int(rule.get("repeat", 1))))
            if len(body) <= 1 << 20 or rule.get("trickle_bytes_per_second"):
                body = body.whole()
            self._send(int(rule.get("status", 200)), body, rule, extra_headers=rule.get("headers"))
            return

        if path == CRASH_PATH and self.command == "POST":
            self._save_crash(seq, body, parts)
            self._send(200, b"OK\n", rule)
        elif path.startswith(TRACKING_PREFIX) and self.command in ("GET", "HEAD"):
            self._send(200, b"OK\n", rule)
        elif path == ANNOUNCE_PATH and self.command == "GET":
            self._send(200, self.server.tracker.announce(query, self.client_address[0]), rule,
                       content_type="text/plain")
        elif self.command in ("GET", "HEAD"):
            self._serve_file(path, rule)
        else:
            self._send(405, b"method not allowed\n", rule)

    # --- answers ----------------------------------------------------------
    def _save_crash(self, seq, body, parts):
        folder = os.path.join(self.server.upload_dir, "%06d" % seq)
        os.makedirs(folder, exist_ok=True)
        fields = {}
        for p in parts or []:
            if p["filename"] is not None:
                with open(os.path.join(folder, safe_name(p["filename"])), "wb") as f:
                    f.write(p["data"])
                fields[p["name"]] = {"filename": p["filename"], "size": len(p["data"])}
            else:
                fields[p["name"]] = p["data"].decode("utf-8", "replace")
        if parts is None:
            with open(os.path.join(folder, "body.bin"), "wb") as f:
                f.write(body)
        with open(os.path.join(folder, "fields.json"), "w", encoding="utf-8") as f:
            json.dump(fields, f, sort_keys=True)

    def _resolve(self, path):
        rel = posixpath.normpath("/" + path.lstrip("/")).lstrip("/")
        if rel in ("", "."):
            full = self.server.root
        else:
            if rel.startswith("..") or "\\" in rel:
                return None
            full = os.path.join(self.server.root, *rel.split("/"))
        if os.path.isdir(full):
            full = os.path.join(full, INDEX_FILE)
        return full if os.path.isfile(full) else None

    def _serve_file(self, path, rule):
        full = self._resolve(path)
        if full is None:
            self._send(404, b"not found\n", rule)
            return
        with open(full, "rb") as f:
            data = f.read()
        mtime = os.stat(full).st_mtime
        headers = {"Last-Modified": email.utils.formatdate(mtime, usegmt=True)}
        headers.update((rule or {}).get("headers") or {})
        self._send(200, data, rule, extra_headers=headers, content_type=guess_type(full))

    def _send_simple(self, code, data):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def _send(self, code, data, rule, extra_headers=None, content_type="text/plain"):
        rule = rule or {}
        no_length = bool(rule.get("no_content_length"))
        broken = bool(rule.get("broken_body"))
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        for k, v in (extra_headers or {}).items():
            self.send_header(k, v)
        if broken:
            # Promise more than is sent, then drop the connection mid-body.
            missing = int(rule.get("missing_bytes", max(1, len(data) // 2 or 1)))
            self.send_header("Content-Length", str(len(data) + missing))
            self.send_header("Connection", "close")
            self.end_headers()
            if self.command != "HEAD":
                write_body(self.wfile, data)
            self.wfile.flush()
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        if rule.get("endless"):
            # A body without a length that never ends: the same bytes over and
            # over until the client hangs up.
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            if self.command != "HEAD":
                unit = (data.unit if isinstance(data, RepeatedBody) else data) or b"x"
                block = unit * max(1, 65536 // len(unit))
                while True:
                    self.wfile.write(block)
            return
        trickle = int(rule.get("trickle_bytes_per_second") or 0)
        if trickle > 0:
            # The whole length promised, the bytes given a few a second.
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if self.command != "HEAD":
                for i in range(0, len(data), trickle):
                    self.wfile.write(data[i:i + trickle])
                    self.wfile.flush()
                    time.sleep(1.0)
            return
        if no_length:
            # HTTP/1.1 without a length and without chunking: the body ends at close.
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            if self.command != "HEAD":
                write_body(self.wfile, data)
            return
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            write_body(self.wfile, data)

    # --- control endpoints -------------------------------------------------
    def _control(self, what, body):
        try:
            if what == "rules" and self.command in ("POST", "PUT"):
                self.server.rules.replace(parse_rules(body or b"[]"))
                self._send_simple(200, b"OK\n")
            elif what == "requests" and self.command == "GET":
                with self.server.recorder.lock:
                    data = "".join(json.dumps(r, sort_keys=True) + "\n"
                                   for r in self.server.recorder.records)
                self._send_simple(200, data.encode("utf-8"))
            elif what == "clear" and self.command == "POST":
                self.server.recorder.clear()
                self._send_simple(200, b"OK\n")
            elif what == "ping":
                self._send_simple(200, b"pong\n")
            else:
                self._send_simple(404, b"unknown control endpoint\n")
        except ValueError as e:
            self._send_simple(400, ("bad rules: %s\n" % e).encode())


def guess_type(path):
    ext = os.path.splitext(path)[1].lower()
    return {
        ".xml": "text/xml", ".png": "image/png", ".jpg": "image/jpeg",
        ".jpeg": "image/jpeg", ".torrent": "application/x-bittorrent",
    }.get(ext, "application/octet-stream")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A client that hangs up mid-answer (a test's time-out, a broken-body
        # rule) is normal here; anything else is worth its traceback.
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)

    def __init__(self, args):
        family = socket.AF_INET6 if ":" in args.host else socket.AF_INET
        self.address_family = family
        super().__init__((args.host, args.port), Handler)
        self.root = os.path.abspath(args.root)
        self.verbose = args.verbose
        self.rules = Rules(args.rules)
        self.recorder = Recorder(args.log)
        self.upload_dir = os.path.abspath(args.upload_dir or os.path.join(
            os.path.dirname(os.path.abspath(args.log)) if args.log else self.root + ".uploads",
            "uploads"))
        self.tracker = tracker.Tracker(interval=args.announce_interval)


def watch_stdin(on_eof):
    # Reads the descriptor itself: a thread blocked in sys.stdin's buffered
    # reader holds its lock, and a shutdown meanwhile is a fatal error.
    fd = sys.stdin.fileno()

    def run():
        while os.read(fd, 4096):
            pass
        on_eof()
    threading.Thread(target=run, daemon=True).start()


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=arguments.port, default=12180, help="0 picks a free port")
    ap.add_argument("--root", required=True, type=arguments.folder, help="folder served at /")
    ap.add_argument("--log", help="JSON-lines file of recorded requests")
    ap.add_argument("--rules", help="JSON rules file, re-read when it changes")
    ap.add_argument("--upload-dir", help="where crash reports are saved")
    ap.add_argument("--ready-file", help="written with the base URL once listening")
    ap.add_argument("--announce-interval", type=arguments.whole_number(1), default=5)
    ap.add_argument("--exit-with-stdin", action="store_true",
                    help="stop when standard input reaches end of file (the caller is gone)")
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args(argv)
    if not (args.host.startswith("127.") or args.host in ("::1", "localhost")):
        ap.error("the server only listens on loopback")

    try:
        server = Server(args)
    except OSError as e:
        print("update_server: cannot listen on %s:%d: %s" % (args.host, args.port, e.strerror),
              file=sys.stderr, flush=True)
        return 1
    host, port = server.server_address[:2]
    base = "http://%s:%d" % ("[%s]" % host if ":" in host else host, port)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    if args.exit_with_stdin:
        watch_stdin(server.shutdown)
    if args.ready_file:
        tmp = args.ready_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(base + "\n")
        os.replace(tmp, args.ready_file)
    print("READY " + base, flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
