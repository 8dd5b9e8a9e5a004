#!/usr/bin/python3
"""Draws the editor's icons (SVG) and logo (PNG) into resources/.

Run with Debian's interpreter (needs python3-pil):  /usr/bin/python3 scripts/make_gui_resources.py
The output is deterministic, so running it again reproduces the committed files byte for byte.
"""

import base64
import io
import math
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "resources")

# Shapes are drawn this many times larger and then reduced, which anti-aliases the edges.
SUPERSAMPLE = 4


def png_bytes(image):
    buffer = io.BytesIO()
    # No metadata chunks: the bytes depend only on the pixels.
    image.save(buffer, format="PNG", optimize=True)
    return buffer.getvalue()


def write(name, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(OUT, name), mode) as f:
        f.write(data)


def power_svg(rgb):
    r, g, b = rgb
    colour = f"rgb({r},{g},{b})"
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="192" height="192" viewBox="0 0 192 192">
  <!-- Power symbol: an unbroken ring filling the view and a rounded bar from the centre upward. -->
  <circle cx="96" cy="96" r="88" fill="none" stroke="{colour}" stroke-width="14"/>
  <line x1="96" y1="96" x2="96" y2="34" fill="none" stroke="{colour}" stroke-width="14" stroke-linecap="round"/>
</svg>
"""


def bars_svg(rgb):
    r, g, b = rgb
    colour = f"rgb({r},{g},{b})"
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="192" height="192" viewBox="0 0 192 192">
  <!-- Three bars of equal width on one baseline: the middle one tallest, the right one shortest. -->
  <rect x="16" y="64" width="44" height="112" fill="{colour}"/>
  <rect x="74" y="16" width="44" height="160" fill="{colour}"/>
  <rect x="132" y="104" width="44" height="72" fill="{colour}"/>
</svg>
"""


def ear_png(rgb):
    """The outline of a right ear, 149 x 200 pixels, in the given colour on transparency."""
    s = SUPERSAMPLE
    w, h = 149 * s, 200 * s
    mask = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(mask)
    stroke = 12 * s

    def pt(x, y):
        return (x * s, y * s)

    # Outer rim: the upper arc of the helix, then down the back into the lobe.
    outer = []
    for i in range(0, 181):
        t = math.radians(180 + i)  # from the left side over the top to the right side
        outer.append(pt(74 + 62 * math.cos(t), 78 + 66 * math.sin(t)))
    for i in range(1, 61):
        u = i / 60.0
        x = 136 - 40 * u - 10 * math.sin(u * math.pi)
        y = 78 + 92 * u
        outer.append(pt(x, y))
    for i in range(1, 41):
        t = math.radians(0 + i * 4.5)
        outer.append(pt(76 + 20 * math.cos(t) - 20, 170 + 18 * math.sin(t)))
    d.line(outer, fill=255, width=stroke, joint="curve")

    # Inner fold (antihelix) curling into the ear canal.
    inner = []
    for i in range(0, 201):
        t = math.radians(200 + i * 1.1)
        radius = 36 - 14 * (i / 200.0)
        inner.append(pt(76 + radius * math.cos(t), 82 + radius * math.sin(t)))
    d.line(inner, fill=255, width=stroke, joint="curve")

    # Tragus: a short stroke in front of the canal.
    d.line([pt(46, 104), pt(50, 122), pt(62, 132)], fill=255, width=stroke, joint="curve")

    for x, y in (outer[0], outer[-1], inner[0], inner[-1]):
        d.ellipse((x - stroke / 2, y - stroke / 2, x + stroke / 2, y + stroke / 2), fill=255)

    mask = mask.resize((149, 200), Image.LANCZOS)
    image = Image.new("RGBA", (149, 200), rgb + (0,))
    image.putalpha(mask)
    return png_bytes(image)


def ear_svg(rgb):
    data = base64.b64encode(ear_png(rgb)).decode("ascii")
    # The 149 x 200 picture stands at full height, centred horizontally in the 200 x 200 view.
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="200" height="200" viewBox="0 0 200 200">
  <image x="25.5" y="0" width="149" height="200" xlink:href="data:image/png;base64,{data}"/>
</svg>
"""


def logo_png():
    """A circular badge: a cyan ring on black around a cyan speech wave, 96 x 96 RGBA."""
    s = SUPERSAMPLE
    size = 96 * s
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    cyan = (0, 255, 255, 255)
    centre = size / 2

    d.ellipse((1 * s, 1 * s, size - 1 * s, size - 1 * s), fill=(0, 0, 0, 255))
    d.ellipse((4 * s, 4 * s, size - 4 * s, size - 4 * s), outline=cyan, width=5 * s)
    d.ellipse((13 * s, 13 * s, size - 13 * s, size - 13 * s), outline=(0, 110, 110, 255), width=1 * s)

    # A short speech burst: bars whose heights follow a smooth envelope.
    heights = [6, 12, 22, 34, 26, 40, 30, 18, 24, 12, 6]
    bar_width = 4 * s
    gap = 2 * s
    total = len(heights) * bar_width + (len(heights) - 1) * gap
    x = centre - total / 2
    for height in heights:
        half = height * s / 2
        d.rounded_rectangle((x, centre - half, x + bar_width, centre + half), radius=2 * s, fill=cyan)
        x += bar_width + gap

    return png_bytes(image.resize((96, 96), Image.LANCZOS))


def main():
    cyan, red = (0, 255, 255), (255, 0, 0)
    write("bypass_off.svg", power_svg(cyan))
    write("bypass_on.svg", power_svg(red))
    write("noise_only_off.svg", ear_svg((150, 150, 150)))
    write("noise_only_on.svg", ear_svg(red))
    write("spectral_focus_off.svg", bars_svg((170, 170, 170)))
    write("spectral_focus_on.svg", bars_svg(cyan))
    write("logo.png", logo_png())


if __name__ == "__main__":
    main()
