#!/usr/bin/python3
"""Generates the demo content of the local update server.

Under --out it writes:

  www/                          the folder server.py serves
    static/build/agent/files    the agent's self-update list ("name=md5", "*" = zlib-compressed)
    static/build/agent/<name>   the listed files (compressed ones as zlib streams)
    static/build/agv2launcher.torrent[.hash|.z]
    static/build/agv2windows.torrent[.hash|.z]
    static/build/agv2data.torrent[.hash|.z]
    static/build/agv2.success   present while the build may be played
    news/xml/index              the news feed (served at /news/xml/)
    news/img/post1.png ...      the posts' background images
  seed/<kind>/<top folder>/...  the torrents' content, a save path per torrent
  content.json                  what was made (torrents, hashes, files, sizes)

The torrents are v1-only and multi-file; each one's name is its top folder:
"launcher.N" (a launcher version folder), "game" (holding core.exe, the game's
program files) and "data" (the game's data set).

--launcher-file and --game-file publish real programs in place of the stand-in
scripts; --only-launcher regenerates the launcher torrent alone (at a new
--launcher-version) into existing content, which may be being served: every
file is written beside its place and renamed into it.
"""

import argparse
import hashlib
import json
import os
import random
import shutil
import stat
import struct
import sys
import zlib

import libtorrent as lt

import arguments

GAME_EXE_SCRIPT = """#!/bin/sh
# Stand-in for the game: appends the arguments it was started with, one start a
# line, to $QV_GAME_ARGS_FILE or to launched.txt beside itself.
out="${QV_GAME_ARGS_FILE:-$(dirname "$0")/launched.txt}"
printf '%s\\n' "$*" >> "$out"
exit 0
"""

LAUNCHER_EXE_SCRIPT = """#!/bin/sh
# Stand-in for a newer launcher version: records that it was started.
out="${QV_LAUNCHER_ARGS_FILE:-$(dirname "$0")/launched.txt}"
printf '%s\\n' "$*" >> "$out"
exit 0
"""

TORRENTS = (
    # kind, URL file name, what it holds
    ("launcher", "agv2launcher.torrent"),
    ("game", "agv2windows.torrent"),
    ("data", "agv2data.torrent"),
)

LAUNCHER_EXE = "Ashgrove 2.exe"


def parse_size(text):
    text = text.strip().lower()
    units = {"k": 1 << 10, "kib": 1 << 10, "m": 1 << 20, "mib": 1 << 20, "g": 1 << 30, "gib": 1 << 30}
    for suffix in sorted(units, key=len, reverse=True):
        if text.endswith(suffix):
            return int(float(text[: -len(suffix)]) * units[suffix])
    return int(text)


def size(minimum):
    """A size in bytes (suffixes k, m, g) of minimum or more."""
    def parse(text):
        try:
            value = parse_size(text)
        except (ValueError, OverflowError):
            value = None
        if value is None or value < minimum:
            raise argparse.ArgumentTypeError("takes a size in bytes of %d or more (suffixes k, m, g), not %r"
                                             % (minimum, text))
        return value
    return parse


def piece_size(text):
    """0 (chosen from the size) or a power of two of 16 KiB or more, as BitTorrent's pieces are."""
    value = size(0)(text)
    if value and (value < 16 << 10 or value & (value - 1)):
        raise argparse.ArgumentTypeError("takes 0 or a power of two of 16k or more, not %r" % text)
    return value


def make_executable(path):
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def write(path, data, executable=False):
    """Writes beside the target and renames, so a server never sends half a file."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    fresh = path + ".part"
    with open(fresh, "wb") as f:
        f.write(data)
    if executable:
        make_executable(fresh)
    os.replace(fresh, path)


def copy_program(src, path):
    with open(src, "rb") as f:
        write(path, f.read(), executable=True)


def png(width, height, rgb):
    """A solid-colour RGB PNG, written by hand so nothing beyond zlib is needed."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    row = b"\x00" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height, 9))
            + chunk(b"IEND", b""))


class Content:
    def __init__(self, args):
        self.args = args
        self.out = os.path.abspath(args.out)
        self.www = os.path.join(self.out, "www")
        self.seed = os.path.join(self.out, "seed")
        self.build = os.path.join(self.www, "static", "build")
        self.rng = random.Random(args.seed)
        self.manifest = {"torrents": {}, "agent_files": {}}

    def random_bytes(self, n):
        return self.rng.randbytes(n)

    # --- torrent content ---------------------------------------------------
    def launcher_data_folder(self):
        if self.args.launcher_data:
            return self.args.launcher_data
        if self.args.launcher_file:
            beside = os.path.join(os.path.dirname(os.path.abspath(self.args.launcher_file)), "data_launcher")
            if os.path.isdir(beside):
                return beside
        return None

    def make_launcher(self):
        top = "launcher.%d" % self.args.launcher_version
        folder = os.path.join(self.seed, "launcher")
        # Only the current version is seeded: an older folder would be a second,
        # unannounced copy of the content.
        if os.path.isdir(folder):
            shutil.rmtree(folder)
        base = os.path.join(folder, top)
        if self.args.launcher_file:
            copy_program(self.args.launcher_file, os.path.join(base, LAUNCHER_EXE))
        else:
            write(os.path.join(base, LAUNCHER_EXE), LAUNCHER_EXE_SCRIPT.encode(), executable=True)
        data = self.launcher_data_folder()
        if data:
            shutil.copytree(data, os.path.join(base, "data_launcher"))
        else:
            write(os.path.join(base, "data_launcher", "version.txt"),
                  ("%d\n" % self.args.launcher_version).encode())
            write(os.path.join(base, "data_launcher", "gui", "theme.bin"), self.random_bytes(150000))
        return folder, top

    def make_game(self):
        base = os.path.join(self.seed, "game", "game")
        if self.args.game_file:
            copy_program(self.args.game_file, os.path.join(base, "core.exe"))
        else:
            write(os.path.join(base, "core.exe"), GAME_EXE_SCRIPT.encode(), executable=True)
        write(os.path.join(base, "core.dll"), self.random_bytes(200000))
        write(os.path.join(base, "bin", "render.dll"), self.random_bytes(120000))
        return os.path.join(self.seed, "game"), "game"

    def make_data(self):
        base = os.path.join(self.seed, "data", "data")
        total = self.args.data_size
        count = max(1, self.args.data_files)
        # Sizes vary around the mean so pieces straddle file ends at many offsets.
        weights = [self.rng.uniform(0.5, 1.5) for _ in range(count)]
        scale = total / sum(weights)
        sizes = [int(w * scale) for w in weights]
        sizes[-1] += total - sum(sizes)
        per_folder = max(1, self.args.files_per_folder)
        chunk = 1 << 20
        for i, size in enumerate(sizes):
            sub = "set%02d" % (i // per_folder)
            path = os.path.join(base, sub, "pack%04d.dat" % i)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                left = size
                while left > 0:
                    n = min(chunk, left)
                    f.write(self.random_bytes(n))
                    left -= n
        write(os.path.join(base, "empty.dat"), b"")
        write(os.path.join(base, "maps", "deep", "level1.map"), self.random_bytes(40000))
        return os.path.join(self.seed, "data"), "data"

    def make_torrent(self, kind, url_name, save_path, top):
        fs = lt.file_storage()
        lt.add_files(fs, os.path.join(save_path, top))
        piece = self.args.piece_size or auto_piece_size(fs.total_size())
        flags = lt.create_torrent.v1_only
        if self.args.pad_files:
            # Pad files after every file, so that each file starts a piece.
            flags |= lt.create_torrent.canonical_files
        ct = lt.create_torrent(fs, piece, flags=flags)
        for tracker in self.args.tracker:
            ct.add_tracker(tracker)
        ct.set_creator("quarvel make_content")
        lt.set_piece_hashes(ct, save_path)
        data = lt.bencode(ct.generate())
        ti = lt.torrent_info(data)
        v1 = str(ti.info_hashes().v1)
        files = ti.files()
        target = os.path.join(self.build, url_name)
        write(target, data)
        write(target + ".hash", v1.encode())
        write(target + ".z", zlib.compress(data, 9))
        self.manifest["torrents"][kind] = {
            "url_path": "/static/build/" + url_name,
            "torrent": target,
            "name": ti.name(),
            "info_hash": v1,
            "save_path": save_path,
            "piece_size": ti.piece_length(),
            "num_pieces": ti.num_pieces(),
            "total_size": ti.total_size(),
            "files": [{"path": files.file_path(i), "size": files.file_size(i)}
                      for i in range(files.num_files())],
        }

    # --- server-only files ---------------------------------------------------
    def make_agent_update(self):
        folder = os.path.join(self.build, "agent")
        entries = []
        sources = list(self.args.agent_file)
        if not sources:
            sources = ["=agent_notes.txt", "=agent_data.bin"]
        for source in sources:
            src, _, name = source.partition("=")
            if src:
                with open(src, "rb") as f:
                    data = f.read()
                name = name or os.path.basename(src)
            elif name == "agent_notes.txt":
                data = b"Quarvel update agent demo file\n"
            else:
                data = self.random_bytes(30000)
            if os.path.isabs(name) or ".." in name.replace("\\", "/").split("/"):
                sys.exit("make_content: agent file name must be relative: %s" % name)
            compressed = (self.args.compress_agent == "all"
                          or (self.args.compress_agent == "auto" and not name.endswith(".txt")))
            md5 = hashlib.md5(data).hexdigest()
            write(os.path.join(folder, name), zlib.compress(data, 9) if compressed else data)
            entries.append("%s=%s%s" % (name, md5, "*" if compressed else ""))
            self.manifest["agent_files"][name] = {"md5": md5, "compressed": compressed,
                                                  "size": len(data)}
        write(os.path.join(folder, "files"), ("\n".join(entries) + "\n").encode())

    def make_news(self):
        posts = []
        colours = [(40, 90, 160), (160, 60, 40), (40, 130, 70)]
        for i in range(1, self.args.news_posts + 1):
            write(os.path.join(self.www, "news", "img", "post%d.png" % i),
                  png(64, 32, colours[(i - 1) % len(colours)]))
            posts.append(
                "  <post>\n"
                "    <background>/news/img/post%d.png</background>\n"
                "    <title>News&amp;#160;post %d</title>\n"
                "    <summary>What is new in build %d.</summary>\n"
                "    <url>/news/post/%d/</url>\n"
                "    <comments>/news/post/%d/comments/</comments>\n"
                "    <when>2026-12-%02d</when>\n"
                "  </post>\n" % (i, i, self.args.launcher_version, i, i, min(28, i)))
        feed = '<?xml version="1.0" encoding="utf-8"?>\n<posts>\n%s</posts>\n' % "".join(posts)
        write(os.path.join(self.www, "news", "xml", "index"), feed.encode())

    def run_launcher_only(self):
        """A new launcher version into existing content; the rest stays as it is."""
        manifest_path = os.path.join(self.out, "content.json")
        with open(manifest_path) as f:
            self.manifest = json.load(f)
        if not self.args.tracker:
            self.args.tracker = self.manifest.get("trackers", [])
        save_path, top = self.make_launcher()
        self.make_torrent("launcher", "agv2launcher.torrent", save_path, top)
        write(manifest_path, json.dumps(self.manifest, indent=1, sort_keys=True).encode())
        return self.manifest

    def run(self):
        if self.args.only_launcher:
            return self.run_launcher_only()
        if self.args.clean and os.path.exists(self.out):
            shutil.rmtree(self.out)
        os.makedirs(self.www, exist_ok=True)
        for (kind, url_name), make in zip(TORRENTS, (self.make_launcher, self.make_game, self.make_data)):
            if kind in self.args.skip:
                continue
            save_path, top = make()
            self.make_torrent(kind, url_name, save_path, top)
        self.make_agent_update()
        self.make_news()
        success = os.path.join(self.build, "agv2.success")
        if self.args.no_success:
            if os.path.exists(success):
                os.remove(success)
        else:
            write(success, b"ok\n")
        self.manifest.update({"www": self.www, "seed": self.seed, "trackers": self.args.tracker})
        write(os.path.join(self.out, "content.json"), json.dumps(self.manifest, indent=1, sort_keys=True).encode())
        return self.manifest


def auto_piece_size(total):
    # About 1000-2000 pieces for large sets, never below 16 KiB (libtorrent's block).
    size = 16 * 1024
    while total // size > 2000 and size < 4 * 1024 * 1024:
        size *= 2
    return size


def main(argv=None):
    ap = argparse.ArgumentParser(
        description="generate the local update server's content",
        usage="%(prog)s --out DIR --tracker URL [options]\n"
              "       %(prog)s --out DIR --only-launcher --launcher-version N [options]")
    ap.add_argument("--out", required=True, help="output folder (www/, seed/, content.json)")
    ap.add_argument("--tracker", action="append", default=[],
                    help="announce URL put into the torrents (repeatable), e.g. http://127.0.0.1:12180/announce; "
                    "required but with --only-launcher, which keeps the content's own")
    ap.add_argument("--data-size", type=size(1), default=parse_size("2m"),
                    help="bytes in the data set's packs (suffixes k, m, g)")
    ap.add_argument("--data-files", type=arguments.whole_number(1), default=8, help="number of packs in the data set")
    ap.add_argument("--files-per-folder", type=arguments.whole_number(1), default=50)
    ap.add_argument("--piece-size", type=piece_size, default=0, help="0: chosen from the size")
    ap.add_argument("--pad-files", action="store_true",
                    help="torrents with pad files that align every file to a piece")
    ap.add_argument("--launcher-version", type=int, default=17)
    ap.add_argument("--launcher-file", help="a real launcher program published as \"%s\" in the launcher "
                    "torrent (its data_launcher folder beside it goes along)" % LAUNCHER_EXE)
    ap.add_argument("--launcher-data", help="the data folder published as data_launcher (default: the one "
                    "beside --launcher-file)")
    ap.add_argument("--game-file", help="a real program published as game/core.exe")
    ap.add_argument("--only-launcher", action="store_true",
                    help="regenerate only the launcher torrent (at --launcher-version) in existing --out content")
    ap.add_argument("--agent-file", action="append", default=[],
                    help="SRC[=NAME] published in the agent's self-update list (repeatable)")
    ap.add_argument("--compress-agent", choices=("auto", "all", "none"), default="auto",
                    help="which agent files are stored zlib-compressed (auto: all but .txt)")
    ap.add_argument("--news-posts", type=int, default=2)
    ap.add_argument("--no-success", action="store_true", help="leave agv2.success out (maintenance)")
    ap.add_argument("--skip", action="append", default=[], choices=[k for k, _ in TORRENTS],
                    help="leave a torrent out")
    ap.add_argument("--seed", type=int, default=1, help="random seed of the generated bytes")
    ap.add_argument("--clean", action="store_true", help="remove --out first")
    ap.add_argument("--benchmark", action="store_true",
                    help="a large data set: 1 GiB in 320 packs, 1 MiB pieces (unless given)")
    args = ap.parse_args(argv)
    # Torrents without one would find no peer on loopback.
    if not args.tracker and not args.only_launcher:
        ap.error("the following arguments are required: --tracker")
    if args.benchmark:
        given = set(a.split("=")[0] for a in (argv if argv is not None else sys.argv[1:]))
        if "--data-size" not in given:
            args.data_size = 1 << 30
        if "--data-files" not in given:
            args.data_files = 320
        if "--piece-size" not in given:
            args.piece_size = 1 << 20
    manifest = Content(args).run()
    for kind, t in manifest["torrents"].items():
        print("%-8s %s %s %d bytes in %d files" % (kind, t["info_hash"], t["url_path"],
                                                   t["total_size"], len(t["files"])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
