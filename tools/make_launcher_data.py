#!/usr/bin/python3
"""Generates the launcher data folder's pictures: bitmap fonts drawn from
DejaVu Sans for code pages 1251 and 1252 (atlas PNG and font XML from one run)
and the default theme's small PNGs (panel, icons, cursors, bars, tabs), and the
transition's black cover.

    make_launcher_data.py OUTPUT_FOLDER

Two runs give identical bytes; a file whose bytes are already there is left
untouched, so an up-to-date folder keeps its timestamps.
"""
import io
import os
import shutil
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
LICENCE = "/usr/share/doc/fonts-dejavu-core/copyright"

# slot, name, face file, pixel size
FONT_SLOTS = [
    (0, "body", "DejaVuSans.ttf", 13),
    (1, "popup", "DejaVuSans.ttf", 14),
    (2, "bold", "DejaVuSans-Bold.ttf", 13),
    (3, "title", "DejaVuSans-Bold.ttf", 18),
    (4, "small", "DejaVuSans.ttf", 11),
]
CODE_PAGES = (1251, 1252)
ATLAS_WIDTH = 256
GUTTER = 1


def write_if_changed(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    with open(path, "wb") as f:
        f.write(data)


def png_bytes(image):
    out = io.BytesIO()
    image.save(out, format="PNG", optimize=False, compress_level=9)
    return out.getvalue()


def code_page_bytes(code_page):
    """The bytes 0x20-0xFF the code page assigns, with their characters (0x7F left out)."""
    cells = []
    for byte in range(0x20, 0x100):
        if byte == 0x7F:
            continue
        try:
            char = bytes([byte]).decode("cp%d" % code_page)
        except UnicodeDecodeError:
            continue  # unassigned in this code page
        cells.append((byte, char))
    return cells


def make_font(out, name, face, size, code_page):
    font = ImageFont.truetype(os.path.join(FONT_DIR, face), size)
    ascent, descent = font.getmetrics()
    height = ascent + descent
    cells = [(byte, char, int(round(font.getlength(char)))) for byte, char in code_page_bytes(code_page)]
    # Rows of cells, each cell a gutter away from its neighbours and the edges.
    placed = []
    x, y = GUTTER, GUTTER
    for byte, char, width in cells:
        if x + width + GUTTER > ATLAS_WIDTH:
            x, y = GUTTER, y + height + GUTTER
        placed.append((byte, char, width, x, y))
        x += width + GUTTER
    used = y + height + GUTTER
    atlas_height = 1
    while atlas_height < used:
        atlas_height *= 2
    coverage = Image.new("L", (ATLAS_WIDTH, atlas_height), 0)
    for byte, char, width, cx, cy in placed:
        if width <= 0:
            continue
        # Drawn into its own cell: ink past the cell is cut, the baseline sits at the ascent.
        cell = Image.new("L", (width, height), 0)
        ImageDraw.Draw(cell).text((0, 0), char, font=font, fill=255)
        coverage.paste(cell, (cx, cy))
    atlas = Image.merge("RGBA", [Image.new("L", coverage.size, 255)] * 3 + [coverage])
    base = "%s-%d" % (name, code_page)
    write_if_changed(os.path.join(out, "fonts", base + ".png"), png_bytes(atlas))
    lines = ['<font height="%d">' % height, "  <texture>/fonts/%s.png</texture>" % base]
    for byte, char, width, cx, cy in placed:
        lines.append('  <character id="%d" x="%d" y="%d" width="%d" height="%d"/>' % (byte, cx, cy, width, height))
    lines.append("</font>")
    write_if_changed(os.path.join(out, "fonts", base + ".xml"), ("\n".join(lines) + "\n").encode("ascii"))


# The theme's pictures: white or grey shapes tinted by the nodes' colours.
def rounded_corner(size, radius, border):
    """A top-left corner piece: a rounded border on a filled inside."""
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, size * 2, size * 2), radius=radius, fill=(40, 40, 40, 220),
                           outline=(200, 200, 200, 255), width=border)
    return image


def filled(w, h, rgba):
    return Image.new("RGBA", (w, h), rgba)


def side_piece(w, h, vertical, border):
    image = filled(w, h, (40, 40, 40, 220))
    draw = ImageDraw.Draw(image)
    if vertical:
        draw.rectangle((0, 0, border - 1, h - 1), fill=(200, 200, 200, 255))
    else:
        draw.rectangle((0, 0, w - 1, border - 1), fill=(200, 200, 200, 255))
    return image


def warning_icon(colour):
    image = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.polygon([(8, 1), (15, 14), (1, 14)], fill=colour)
    draw.rectangle((7, 5, 8, 10), fill=(0, 0, 0, 255))
    draw.rectangle((7, 12, 8, 13), fill=(0, 0, 0, 255))
    return image


def arrow_cursor():
    image = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    ImageDraw.Draw(image).polygon([(0, 0), (0, 13), (4, 10), (7, 15), (9, 14), (6, 9), (11, 9)],
                                  fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
    return image


def link_cursor():
    image = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rectangle((5, 0, 7, 8), fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
    draw.rounded_rectangle((2, 6, 13, 15), radius=3, fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
    return image


def drag_cursor():
    image = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    for polygon in ([(8, 0), (11, 4), (5, 4)], [(8, 15), (11, 11), (5, 11)],
                    [(0, 8), (4, 5), (4, 11)], [(15, 8), (11, 5), (11, 11)]):
        draw.polygon(polygon, fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
    draw.rectangle((7, 3, 8, 12), fill=(255, 255, 255, 255))
    draw.rectangle((3, 7, 12, 8), fill=(255, 255, 255, 255))
    return image


def text_cursor():
    image = Image.new("RGBA", (8, 16), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rectangle((3, 1, 4, 14), fill=(255, 255, 255, 255))
    draw.rectangle((1, 0, 6, 1), fill=(255, 255, 255, 255))
    draw.rectangle((1, 14, 6, 15), fill=(255, 255, 255, 255))
    return image


def triangle(w, h, rgba):
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(image).polygon([(w // 2, 1), (w - 2, h - 3), (1, h - 3)], fill=rgba)
    return image


# The tab strip's pictures: opaque flat colours, so that what a tab shows follows
# from its parts' colours alone. Every piece is 22 high; the strip is 18 thick.
TAB_FILL, TAB_EDGE = (50, 50, 50, 255), (170, 170, 170, 255)
TAB_HOVER_FILL = (60, 90, 130, 255)
TAB_SELECTED_FILL, TAB_SELECTED_EDGE = (100, 100, 100, 255), (230, 230, 230, 255)
TAB_LINE = (230, 230, 230, 255)
TAB_CLOSE, TAB_CLOSE_OVER, TAB_CROSS = (120, 120, 120, 255), (200, 60, 40, 255), (255, 255, 255, 255)
TAB_SCROLL, TAB_SCROLL_OVER, TAB_ARROW = (40, 40, 40, 255), (80, 80, 80, 255), (200, 200, 200, 255)
TAB_MARK = (255, 150, 0, 255)


def tab_side(fill, edge, border):
    """The left piece: its edge along the left and the top."""
    image = filled(6, 22, fill)
    draw = ImageDraw.Draw(image)
    draw.rectangle((0, 0, border - 1, 21), fill=edge)
    draw.rectangle((0, 0, 5, border - 1), fill=edge)
    return image


def tab_centre(fill, edge, border):
    image = filled(4, 22, fill)
    ImageDraw.Draw(image).rectangle((0, 0, 3, border - 1), fill=edge)
    return image


def tab_close(fill):
    """A square with a cross in its middle six pixels."""
    image = filled(12, 12, fill)
    draw = ImageDraw.Draw(image)
    draw.line((3, 3, 8, 8), fill=TAB_CROSS)
    draw.line((3, 8, 8, 3), fill=TAB_CROSS)
    return image


def tab_scroll(fill):
    """A right-pointing arrow; the left button is its mirror image."""
    image = filled(12, 22, fill)
    ImageDraw.Draw(image).polygon([(4, 7), (8, 11), (4, 15)], fill=TAB_ARROW)
    return image


def tab_pictures():
    line = Image.new("RGBA", (4, 22), (0, 0, 0, 0))
    ImageDraw.Draw(line).rectangle((0, 20, 3, 21), fill=TAB_LINE)
    scroll_mark = Image.new("RGBA", (12, 22), (0, 0, 0, 0))
    ImageDraw.Draw(scroll_mark).rectangle((0, 0, 11, 3), fill=TAB_MARK)
    return {
        "tab_left.png": tab_side(TAB_FILL, TAB_EDGE, 1),
        "tab_center.png": tab_centre(TAB_FILL, TAB_EDGE, 1),
        "tab_hover_center.png": tab_centre(TAB_HOVER_FILL, TAB_EDGE, 1),
        "tab_selected_left.png": tab_side(TAB_SELECTED_FILL, TAB_SELECTED_EDGE, 2),
        "tab_selected_center.png": tab_centre(TAB_SELECTED_FILL, TAB_SELECTED_EDGE, 2),
        "tab_line.png": line,
        "tab_highlight.png": filled(8, 4, TAB_MARK),
        "tab_close.png": tab_close(TAB_CLOSE),
        "tab_close_over.png": tab_close(TAB_CLOSE_OVER),
        "tab_scroll.png": tab_scroll(TAB_SCROLL),
        "tab_scroll_over.png": tab_scroll(TAB_SCROLL_OVER),
        "tab_scroll_mark.png": scroll_mark,
    }


def theme_pictures():
    grey, light, white = (90, 90, 90, 255), (170, 170, 170, 255), (255, 255, 255, 255)
    return {
        "frame_corner.png": rounded_corner(8, 6, 2),
        "frame_side_l.png": side_piece(8, 4, True, 2),
        "frame_side_t.png": side_piece(4, 8, False, 2),
        "frame_center.png": filled(4, 4, white),
        "warning.png": warning_icon((250, 200, 40, 255)),
        "warning_disabled.png": warning_icon((140, 140, 140, 255)),
        "cursor_arrow.png": arrow_cursor(),
        "cursor_link.png": link_cursor(),
        "cursor_drag.png": drag_cursor(),
        "cursor_text.png": text_cursor(),
        "progress_track.png": filled(8, 14, (30, 30, 30, 230)),
        "progress_frame.png": side_piece(8, 14, True, 1),
        "progress_fill.png": filled(8, 14, (80, 170, 60, 255)),
        "scroll_track.png": filled(12, 8, (30, 30, 30, 200)),
        "scroll_arrow.png": triangle(12, 12, light),
        "scroll_arrow_highlighted.png": triangle(12, 12, white),
        "scroll_thumb.png": filled(12, 4, grey),
        "scroll_thumb_highlighted.png": filled(12, 4, light),
        **tab_pictures(),
    }


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_launcher_data.py OUTPUT_FOLDER")
    out = sys.argv[1]
    for slot, name, face, size in FONT_SLOTS:
        for code_page in CODE_PAGES:
            make_font(out, name, face, size, code_page)
    with open(LICENCE, "rb") as f:
        write_if_changed(os.path.join(out, "fonts", "fonts-licence.txt"), f.read())
    for name, image in sorted(theme_pictures().items()):
        write_if_changed(os.path.join(out, "gui", "default", name), png_bytes(image))
    # The transition's cover, tinted white with its fading alpha.
    write_if_changed(os.path.join(out, "texture", "effect", "black.png"), png_bytes(filled(8, 8, (0, 0, 0, 255))))


if __name__ == "__main__":
    main()
