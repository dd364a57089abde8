"""Command-line value types the stand-in server's tools share.

Each refuses a value the tool could not use with a one-line reason, so that
argparse ends the tool with its usage line and status 2 before it starts
anything (a port that cannot be bound, a folder that is not there)."""

import argparse
import os


def whole_number(minimum):
    """A whole number of minimum or more."""
    def parse(text):
        try:
            value = int(text)
        except ValueError:
            value = None
        if value is None or value < minimum:
            raise argparse.ArgumentTypeError("takes a whole number of %d or more, not %r" % (minimum, text))
        return value
    return parse


def port(text):
    """A TCP port; 0 lets the system pick a free one."""
    try:
        value = int(text)
    except ValueError:
        value = None
    if value is None or not 0 <= value <= 65535:
        raise argparse.ArgumentTypeError("takes a port from 0 to 65535 (0 picks a free one), not %r" % text)
    return value


def folder(text):
    """A folder that exists."""
    if not os.path.isdir(text):
        raise argparse.ArgumentTypeError("%r is not a folder" % text)
    return text
