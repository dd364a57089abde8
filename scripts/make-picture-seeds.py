#!/usr/bin/python3
"""Writes the picture fuzz target's seeds of ordinary size into
tests/fuzz/corpus/fuzz_picture_cost/: baseline and progressive JPEGs, an
interlaced PNG, a 16-bit PNG and a palette PNG with texts, each some hundreds
of kB, so that the fuzzer starts from long image data and not from headers
alone. Their pixels are drawn here (smooth gradients with deterministic
noise), so the same run always writes the same files.
Needs python3-pil and ImageMagick's convert, which writes the interlaced PNG
(scripts/setup.sh installs both).
  usage: scripts/make-picture-seeds.py [folder]"""
import argparse
import os
import random
import subprocess
import sys

from PIL import Image
from PIL.PngImagePlugin import PngInfo


def drawn(width, height, mode, seed):
    """Gradients with noise: detail enough that the files stay large."""
    rng = random.Random(seed)
    image = Image.new("RGB", (width, height))
    image.putdata([((x * 255) // width ^ rng.randrange(48),
                    (y * 255) // height ^ rng.randrange(48),
                    ((x + y) * 127) // (width + height) ^ rng.randrange(96))
                   for y in range(height) for x in range(width)])
    return image.convert(mode) if mode != "RGB" else image


class Parser(argparse.ArgumentParser):
    """Refuses a command line with the usage line and 64, as the other scripts do."""

    def error(self, message):
        self.print_usage(sys.stderr)
        self.exit(64, f"{self.prog}: {message}\n")


def main():
    parser = Parser(prog="make-picture-seeds.py", description="Writes the picture fuzz target's seeds of ordinary size.")
    parser.add_argument("folder", nargs="?", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fuzz", "corpus", "fuzz_picture_cost"),
        help="where the seeds are written (the picture target's seed corpus)")
    folder = parser.parse_args().folder
    os.makedirs(folder, exist_ok=True)

    def path(name):
        return os.path.join(folder, name)

    drawn(890, 290, "RGB", 1).save(path("post_baseline.jpg"), "JPEG", quality=95)
    drawn(1024, 640, "RGB", 2).save(path("post_progressive.jpg"), "JPEG", quality=92, progressive=True)
    # PIL writes no interlaced PNG: ImageMagick turns its file into one.
    drawn(640, 480, "RGBA", 3).save(path("interlaced_rgba.png"), "PNG", compress_level=6)
    subprocess.run(["convert", path("interlaced_rgba.png"), "-interlace", "PNG", "-define", "png:exclude-chunks=date,time",
                    "PNG32:" + path("interlaced_rgba.png")], check=True)
    # 16 bits a sample, grey: the one 16-bit layout PIL writes.
    wide = drawn(512, 400, "L", 4).point(lambda v: v * 257, "I")
    wide.save(path("gray16_large.png"), "PNG", bits=16)
    # Texts of some hundred kB of each kind, within the check's bound for the
    # chunks beside the picture: the fuzzer starts from long chunks whose CRCs hold.
    rng = random.Random(6)
    words = ["picture", "post", "server", "north", "spring", "map", "tournament", "week", "lists", "moved"]
    prose = lambda count: " ".join(rng.choice(words) for _ in range(count))
    texts = PngInfo()
    texts.add_text("Title", prose(30000))
    texts.add_text("Comment", prose(30000), zip=True)
    texts.add_itxt("Description", prose(20000), lang="fr", tkey="Beschreibung", zip=True)
    drawn(800, 600, "RGB", 5).quantize(colors=200).save(path("palette_texts.png"), "PNG", pnginfo=texts)


if __name__ == "__main__":
    main()
