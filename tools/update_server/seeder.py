#!/usr/bin/python3
"""A separate seeding peer for the local swarm, on loopback only.

Normal mode seeds complete content through a libtorrent session with DHT, local
discovery, UPnP and NAT-PMP off, listening on one loopback address. Its upload
rate can be limited (local peers included) at start or while it runs.

--corrupt mode is a small BitTorrent peer of its own that offers every piece and
answers requests with damaged bytes for the chosen pieces. libtorrent cannot be
made to do this: even in seed mode it hashes a piece before its first upload and
leaves seed mode on a mismatch, so it never sends a bad piece.

Prints "READY <port>" once every torrent is seeding and announced; with
--control FILE it re-reads that JSON file on change ({"seq": n,
"upload_limit": bytes_per_second, "report": true}) and prints "APPLIED <n>" once
applied; "report" first prints "UPLOADED <torrent name> <payload bytes>" per
torrent (everything sent since the seeder started).
SIGTERM stops it (announcing "stopped").
"""

import argparse
import json
import os
import random
import select
import signal
import socket
import struct
import sys
import threading
import time
import urllib.parse
import urllib.request

import libtorrent as lt

import arguments

stop_event = threading.Event()


def read_manifest(path):
    """(kind, torrent file, save path) of each torrent make_content.py listed;
    a file that cannot be read or is no such list ends the seeder with the reason."""
    try:
        with open(path) as f:
            manifest = json.load(f)
        torrents = manifest["torrents"]
        return [(kind, torrents[kind]["torrent"], torrents[kind]["save_path"]) for kind in sorted(torrents)]
    except OSError as e:
        sys.exit("seeder: cannot read the manifest %s: %s" % (path, e.strerror))
    except (ValueError, KeyError, TypeError) as e:
        sys.exit("seeder: %s is not a manifest make_content.py wrote (%s: %s)" % (path, type(e).__name__, e))


def load_torrents(args):
    """(torrent file, save path) pairs from --manifest and --torrent/--save-path."""
    pairs = []
    if args.manifest:
        for kind, torrent, save_path in read_manifest(args.manifest):
            if not args.only or kind in args.only:
                pairs.append((torrent, save_path))
    if len(args.torrent) != len(args.save_path):
        sys.exit("seeder: give one --save-path per --torrent")
    pairs += list(zip(args.torrent, args.save_path))
    if not pairs:
        sys.exit("seeder: no torrents to seed")
    for torrent, _ in pairs:
        if not os.path.isfile(torrent):
            sys.exit("seeder: no torrent file %s" % torrent)
    return pairs


def say(text):
    print(text, flush=True)


class StdinWatch:
    """Sets the stop event once standard input reaches end of file.

    Polled from the main loop: a thread blocked reading stdin would hold the
    reader's lock while the interpreter shuts down, which Python reports as a
    fatal error."""

    def __init__(self):
        self.fd = sys.stdin.fileno()

    def poll(self):
        while select.select([self.fd], [], [], 0)[0]:
            if not os.read(self.fd, 4096):
                stop_event.set()
                return


stdin_watch = None


def keep_running():
    if stdin_watch:
        stdin_watch.poll()
    return not stop_event.is_set()


class ControlFile:
    """A JSON file the seeder watches; changes are seen by inode, size and mtime."""

    def __init__(self, path):
        self.path = path
        self.stamp = None

    def poll(self):
        if not self.path:
            return None
        try:
            st = os.stat(self.path)
        except FileNotFoundError:
            return None
        stamp = (st.st_ino, st.st_size, st.st_mtime_ns)
        if stamp == self.stamp:
            return None
        self.stamp = stamp
        try:
            with open(self.path) as f:
                return json.load(f)
        except (OSError, ValueError) as e:
            print("seeder: control file ignored: %s" % e, file=sys.stderr, flush=True)
            return None


# --- normal mode: libtorrent --------------------------------------------------

def rate_settings(limit):
    return {
        "upload_rate_limit": int(limit),
        # Peers on 127.0.0.1 are "local"; without this they bypass the limit.
        "ignore_limits_on_local_network": False,
    }


def apply_rate(ses, limit):
    ses.apply_settings(rate_settings(limit))
    # libtorrent 2.0 puts local peers into their own peer class; limit it as well,
    # so the limit holds whatever the class filter makes of 127.0.0.1.
    for cid in (ses.global_peer_class_id, ses.local_peer_class_id, ses.tcp_peer_class_id):
        info = ses.get_peer_class(cid)
        info["upload_limit"] = int(limit)
        ses.set_peer_class(cid, info)


def run_libtorrent(args, pairs):
    settings = {
        "listen_interfaces": "%s:%d" % (format_host(args.host), args.port),
        "outgoing_interfaces": args.host,
        "announce_ip": args.host,
        "enable_dht": False,
        "enable_lsd": False,
        "enable_upnp": False,
        "enable_natpmp": False,
        # Its own calls go over TCP, which every client speaks. A call over
        # uTP to a client without it (aria2c) stays open until it times out,
        # some 3 s, and meanwhile that client's own calls are refused as a
        # second connection to the same peer (duplicate peer id). Peers may
        # still call it over uTP.
        "enable_outgoing_utp": False,
        "enable_incoming_utp": not args.tcp_only,
        # Every peer of the local swarm shares one address.
        "allow_multiple_connections_per_ip": True,
        "stop_tracker_timeout": 1,
        # Announce as often as the tracker asks (5 s) instead of libtorrent's
        # five-minute floor, so that a downloader that appears later is soon
        # known and called. A downloader keeps one peer per address: when a
        # gone peer on the same address (an agent killed earlier) came in the
        # same tracker answer, its only entry may point at the gone one, and
        # it may never call the seeder itself.
        "min_announce_interval": 1,
        # A call may meet the downloader's own call still on its way and be
        # dropped: call again a second later, not a minute or two.
        "min_reconnect_time": 1,
        "user_agent": "QuarvelLocalSeeder/1.0",
        "alert_mask": (lt.alert.category_t.error_notification
                       | lt.alert.category_t.status_notification
                       | lt.alert.category_t.tracker_notification),
    }
    settings.update(rate_settings(args.upload_limit))
    ses = lt.session(settings)
    apply_rate(ses, args.upload_limit)
    handles = {}
    has_trackers = {}
    for torrent, save_path in pairs:
        atp = lt.add_torrent_params()
        atp.ti = lt.torrent_info(torrent)
        atp.save_path = save_path
        atp.flags &= ~lt.torrent_flags.auto_managed
        atp.flags &= ~lt.torrent_flags.paused
        h = ses.add_torrent(atp)
        handles[str(atp.ti.info_hashes().v1)] = h
        has_trackers[str(atp.ti.info_hashes().v1)] = bool(atp.ti.trackers())

    seeding = set()
    announced = set(k for k, v in has_trackers.items() if not v)
    ready = False
    control = ControlFile(args.control)
    while keep_running():
        ses.wait_for_alert(100)
        for a in ses.pop_alerts():
            key = None
            if hasattr(a, "handle") and a.handle.is_valid():
                key = str(a.handle.info_hashes().v1)
            if isinstance(a, lt.torrent_finished_alert):
                seeding.add(key)
            elif isinstance(a, lt.tracker_reply_alert):
                announced.add(key)
            elif isinstance(a, (lt.torrent_error_alert, lt.file_error_alert)):
                print("seeder: %s" % a.message(), file=sys.stderr, flush=True)
            elif isinstance(a, lt.torrent_checked_alert):
                st = a.handle.status()
                if not st.is_seeding:
                    print("seeder: content incomplete: %s (%.1f%%)" % (st.name, st.progress * 100),
                          file=sys.stderr, flush=True)
                    return 2
            elif isinstance(a, lt.listen_failed_alert):
                print("seeder: %s" % a.message(), file=sys.stderr, flush=True)
                return 1
        if not ready and len(seeding) == len(handles) and len(announced & set(handles)) == len(handles):
            ready = True
            say("READY %d" % ses.listen_port())
        msg = control.poll()
        if msg is not None:
            if "upload_limit" in msg:
                apply_rate(ses, msg["upload_limit"])
            for key, h in handles.items():
                if msg.get("reannounce"):
                    h.force_reannounce()
                if msg.get("report"):
                    st = h.status()
                    say("UPLOADED %s %d" % (st.name, st.total_payload_upload))
                    say("PEERS %s %d connected, sending %d B/s" % (st.name, st.num_peers, st.upload_payload_rate))
            say("APPLIED %s" % msg.get("seq", 0))
    ses.pause()
    for h in handles.values():
        ses.remove_torrent(h)
    del ses  # waits for the "stopped" announces, bounded by stop_tracker_timeout
    return 0


def format_host(host):
    return "[%s]" % host if ":" in host else host


# --- corrupt mode: a minimal BitTorrent peer ----------------------------------

PSTR = b"BitTorrent protocol"
MAX_BLOCK = 128 * 1024


class CorruptTorrent:
    def __init__(self, torrent, save_path, corrupt):
        self.ti = lt.torrent_info(torrent)
        self.save_path = save_path
        self.info_hash = bytes.fromhex(str(self.ti.info_hashes().v1))
        self.num_pieces = self.ti.num_pieces()
        self.corrupt = set(range(self.num_pieces)) if corrupt == "all" else corrupt
        self.trackers = [t.url for t in self.ti.trackers()]
        self.lock = threading.Lock()

    def bitfield(self):
        bits = bytearray((self.num_pieces + 7) // 8)
        for i in range(self.num_pieces):
            bits[i // 8] |= 0x80 >> (i % 8)
        return bytes(bits)

    def read_block(self, piece, offset, length):
        if not (0 <= piece < self.num_pieces) or length <= 0 or length > MAX_BLOCK:
            return None
        if offset < 0 or offset + length > self.ti.piece_size(piece):
            return None
        fs = self.ti.files()
        out = bytearray()
        for sl in self.ti.map_block(piece, offset, length):
            if fs.file_flags(sl.file_index) & lt.file_storage.flag_pad_file:
                out += bytes(sl.size)  # pad files are zeros, never on disk
                continue
            path = os.path.join(self.save_path, fs.file_path(sl.file_index))
            with open(path, "rb") as f:
                f.seek(sl.offset)
                out += f.read(sl.size)
        if piece in self.corrupt:
            for i in range(0, len(out), 1024):
                out[i] ^= 0xFF
        return bytes(out)


def recv_exact(sock, n):
    buf = b""
    while len(buf) < n:
        chunk = sock.recv(n - len(buf))
        if not chunk:
            raise ConnectionError("closed")
        buf += chunk
    return buf


def serve_peer(sock, torrents, peer_id):
    try:
        sock.settimeout(60)
        head = recv_exact(sock, 20)
        if head != bytes([len(PSTR)]) + PSTR:
            # An encrypted handshake: refuse at once, so the other side retries
            # in plain text without waiting for a time-out.
            return
        rest = recv_exact(sock, 48)
        info_hash = rest[8:28]
        t = torrents.get(info_hash)
        if t is None:
            return
        sock.sendall(bytes([len(PSTR)]) + PSTR + bytes(8) + info_hash + peer_id)
        bits = t.bitfield()
        sock.sendall(struct.pack(">IB", len(bits) + 1, 5) + bits + struct.pack(">IB", 1, 1))
        while not stop_event.is_set():
            (length,) = struct.unpack(">I", recv_exact(sock, 4))
            if length == 0:
                continue
            if length > MAX_BLOCK + 16:
                return
            msg = recv_exact(sock, length)
            kind = msg[0]
            if kind == 2:  # interested
                sock.sendall(struct.pack(">IB", 1, 1))
            elif kind == 6 and length == 13:  # request
                piece, offset, size = struct.unpack(">III", msg[1:13])
                block = t.read_block(piece, offset, size)
                if block is None:
                    return
                sock.sendall(struct.pack(">IBII", 9 + len(block), 7, piece, offset) + block)
    except (OSError, ConnectionError, struct.error):
        pass
    finally:
        sock.close()


def announce(torrents, peer_id, host, port, event):
    ok = True
    for t in torrents.values():
        for url in t.trackers:
            query = urllib.parse.urlencode({
                "info_hash": t.info_hash, "peer_id": peer_id, "port": port, "uploaded": 0,
                "downloaded": 0, "left": 0, "compact": 1, "ip": host, "event": event,
            })
            try:
                with urllib.request.urlopen(url + ("&" if "?" in url else "?") + query, timeout=10) as r:
                    ok = ok and b"failure reason" not in r.read()
            except OSError as e:
                print("seeder: announce to %s failed: %s" % (url, e), file=sys.stderr, flush=True)
                ok = False
    return ok


def run_corrupt(args, pairs):
    corrupt = "all"
    if args.corrupt_pieces != "all":
        corrupt = set(int(x) for x in args.corrupt_pieces.split(",") if x.strip())
    torrents = {}
    for torrent, save_path in pairs:
        t = CorruptTorrent(torrent, save_path, corrupt)
        torrents[t.info_hash] = t
    peer_id = b"-QV0001-" + bytes(random.choice(b"0123456789abcdef") for _ in range(12))
    family = socket.AF_INET6 if ":" in args.host else socket.AF_INET
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        listener.bind((args.host, args.port))
    except OSError as e:
        print("seeder: cannot listen on %s:%d: %s" % (args.host, args.port, e.strerror),
              file=sys.stderr, flush=True)
        return 1
    listener.listen(16)
    port = listener.getsockname()[1]
    if not announce(torrents, peer_id, args.host, port, "started"):
        return 1
    say("READY %d" % port)
    control = ControlFile(args.control)
    last_announce = time.monotonic()
    while keep_running():
        readable, _, _ = select.select([listener], [], [], 0.1)
        if readable:
            conn, _ = listener.accept()
            threading.Thread(target=serve_peer, args=(conn, torrents, peer_id), daemon=True).start()
        msg = control.poll()
        if msg is not None:
            say("APPLIED %s" % msg.get("seq", 0))
        if time.monotonic() - last_announce > args.announce_interval:
            announce(torrents, peer_id, args.host, port, "")
            last_announce = time.monotonic()
    announce(torrents, peer_id, args.host, port, "stopped")
    listener.close()
    return 0


def main(argv=None):
    ap = argparse.ArgumentParser(description="seed the local swarm's content on loopback")
    ap.add_argument("--manifest", help="content.json written by make_content.py")
    ap.add_argument("--only", action="append", default=[], help="with --manifest: only this kind")
    ap.add_argument("--torrent", action="append", default=[])
    ap.add_argument("--save-path", action="append", default=[])
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=arguments.port, default=0, help="0 picks a free port")
    ap.add_argument("--upload-limit", type=arguments.whole_number(0), default=0, help="bytes per second, 0 unlimited")
    ap.add_argument("--control", help="JSON control file, re-read when it changes")
    ap.add_argument("--tcp-only", action="store_true",
                    help="no uTP (peers that try uTP first wait for its time-out)")
    ap.add_argument("--corrupt", action="store_true", help="serve damaged pieces")
    ap.add_argument("--corrupt-pieces", default="all", help="'all' or a comma list of piece indices")
    ap.add_argument("--announce-interval", type=arguments.whole_number(1), default=5)
    ap.add_argument("--exit-with-stdin", action="store_true",
                    help="stop when standard input reaches end of file (the caller is gone)")
    args = ap.parse_args(argv)
    if not (args.host.startswith("127.") or args.host == "::1"):
        ap.error("the seeder only listens on loopback")
    pairs = load_torrents(args)
    signal.signal(signal.SIGTERM, lambda *_: stop_event.set())
    signal.signal(signal.SIGINT, lambda *_: stop_event.set())
    if args.exit_with_stdin:
        global stdin_watch
        stdin_watch = StdinWatch()
    if args.corrupt:
        return run_corrupt(args, pairs)
    return run_libtorrent(args, pairs)


if __name__ == "__main__":
    sys.exit(main())
