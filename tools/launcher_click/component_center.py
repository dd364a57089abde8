#!/usr/bin/python3
"""Prints where a component of the launcher's main screen lies in its window,
as "X Y" window pixels, read from the screen file: the sum of the positions of
the "create" visuals of the component and of every component above it, from
the window's centre ("x", "y", plus "hrel" and "vrel" half-widths and
half-heights; a value "%f" is that share of the window's width or height).
The demo and the end-to-end tests press the launcher's buttons with it.

    component_center.py DATA_FOLDER COMPONENT [WIDTH HEIGHT] [--screen gui/screen-main.xml]
"""

import argparse
import sys
import xml.etree.ElementTree as ET


def size_value(text, reference):
    text = (text or "").strip()
    if not text:
        return 0.0
    if text.startswith("%"):
        return float(text[1:] or 0) * reference
    return float(text)


def create_position(component, width, height):
    for event in component.findall("event"):
        if (event.findtext("name") or "").strip() != "create":
            continue
        position = event.find("node/position")
        if position is None:
            return 0.0, 0.0
        x = size_value(position.findtext("x"), width) + size_value(position.findtext("hrel"), width) * width / 2
        y = size_value(position.findtext("y"), height) + size_value(position.findtext("vrel"), height) * height / 2
        return x, y
    return 0.0, 0.0


def find(component, name, width, height, x, y):
    dx, dy = create_position(component, width, height)
    x, y = x + dx, y + dy
    if (component.findtext("name") or "").strip() == name:
        return x, y
    for child in component.findall("component"):
        found = find(child, name, width, height, x, y)
        if found:
            return found
    return None


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("data")
    ap.add_argument("component")
    ap.add_argument("width", nargs="?", type=int, default=945)
    ap.add_argument("height", nargs="?", type=int, default=500)
    ap.add_argument("--screen", default="gui/screen-main.xml")
    args = ap.parse_args(argv)
    root = ET.parse("%s/%s" % (args.data, args.screen)).getroot().find("rootcomponent")
    found = root is not None and find(root, args.component, args.width, args.height, 0.0, 0.0)
    if not found:
        sys.exit("component_center: no component %s in %s" % (args.component, args.screen))
    print("%d %d" % (round(args.width / 2 + found[0]), round(args.height / 2 + found[1])))


if __name__ == "__main__":
    main(sys.argv[1:])
