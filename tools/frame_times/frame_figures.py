#!/usr/bin/python3
"""Figures of a frame-times file the present recorder wrote.

The recorder (tests/support/frame_times, a library preloaded into a window
program) appends each presented frame's CLOCK_MONOTONIC time in nanoseconds,
one a line, each followed by the presenting thread's processor time, which
this leaves aside. This prints the frame count, the longest gap between two presents
after the first frame (and when it came, in seconds after the first frame),
and the frames a second over the last N seconds up to the last present (over
the whole recording, from its first present, when that is shorter);
--now ends the last window and the last gap now instead, for a program that
still runs (it must run on the same machine).
"""

import argparse
import sys
import time


def figures(presents, last_seconds, end_ns):
    """The longest gap and when it came, in seconds, the frames a second, and
    the window they were counted over with whether it is the whole recording
    (its first frame to the end), as it is when that is not longer than
    last_seconds; the rate is None when that window holds no time at all."""
    end = max(end_ns, presents[-1])
    longest = end - presents[-1]
    longest_at = presents[-1]
    for before, after in zip(presents, presents[1:]):
        if after - before > longest:
            longest = after - before
            longest_at = before
    recorded = (end - presents[0]) / 1e9
    whole = not last_seconds < recorded
    if not whole:
        window = last_seconds
        window_start = end - int(last_seconds * 1e9)
        in_window = sum(1 for t in presents if t > window_start)
    else:
        # The frames after the first one over the time since it: a window
        # longer than the recording would count time in which nothing ran.
        window = recorded
        in_window = len(presents) - 1
    rate = in_window / window if window > 0 else None
    return longest / 1e9, (longest_at - presents[0]) / 1e9, rate, window, whole


class Parser(argparse.ArgumentParser):
    """Refuses a command line with the usage line and 64, as the benchmarks do."""

    def error(self, message):
        self.print_usage(sys.stderr)
        self.exit(64, f"{self.prog}: {message}\n")


def seconds(text):
    try:
        value = float(text)
    except ValueError:
        value = 0.0
    if not value > 0 or value == float("inf"):
        raise argparse.ArgumentTypeError(f"takes a number of seconds above 0, not {text!r}")
    return value


def read_presents(path):
    """The presents' times; None, with the reason on standard error, when the file cannot be read."""
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError as e:
        print(f"frame_figures.py: cannot read {path}: {e.strerror}", file=sys.stderr)
        return None
    presents = []
    for number, line in enumerate(lines, 1):
        if not line.strip():
            continue
        try:
            presents.append(int(line.split()[0]))
        except ValueError:
            print(f"frame_figures.py: {path}, line {number}: not a time in nanoseconds: {line!r}",
                  file=sys.stderr)
            return None
    return presents


def main():
    parser = Parser(prog="frame_figures.py", description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("--last", type=seconds, default=5.0, help="seconds of the end rate's window (5)")
    parser.add_argument("--now", action="store_true", help="end the window and the last gap now")
    args = parser.parse_args()
    presents = read_presents(args.file)
    if presents is None:
        return 1
    if not presents:
        print("frames: 0")
        return 1
    end_ns = time.clock_gettime_ns(time.CLOCK_MONOTONIC) if args.now else 0
    gap, gap_at, rate, window, whole = figures(presents, args.last, end_ns)
    print(f"frames: {len(presents)}")
    print(f"longest gap after the first frame: {gap:.3f} s (from {gap_at:.3f} s)")
    if not whole:
        print(f"frames a second over the last {args.last:g} s: {rate:.1f}")
    elif rate is None:
        print(f"frames a second: none, the recording holds a single frame and no time")
    else:
        print(f"frames a second over the whole recording ({window:.3f} s, not longer than the last {args.last:g} s): "
              f"{rate:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
