#!/usr/bin/python3
"""Makes the standalone app's desktop icons from the logo's tape-reel emblem.

Reads resources/images/logo.png (made by make_artwork.py) and writes resources/icons/<size>/morvane.png
for the hicolor theme sizes desktops ask for. Saved without timestamps, so two runs give identical files:

    /usr/bin/python3 tools/artwork/make_icons.py

Needs Debian's python3-pil.
"""

from pathlib import Path

from PIL import Image, ImageDraw

ROOT = Path(__file__).resolve().parents[2]
LOGO = ROOT / "resources" / "images" / "logo.png"
ICONS = ROOT / "resources" / "icons"

SIZES = [16, 24, 32, 48, 64, 128, 256]
PANEL_DARK = (0x19, 0x1A, 0x1A, 255)
ACCENT_GREEN = (0x2A, 0xD6, 0x63, 255)

# The emblem fills the logo's height at its left end; its tape runs off to the right under the wordmark,
# so a square from the left edge shows the reel with the start of its tape.
EMBLEM_BOX = (0, 0, 850, 850)
MASTER = 1024


def master():
    """The icon at a large size: the emblem on a dark rounded tile with a thin green rim."""
    tile = Image.new("RGBA", (MASTER, MASTER), (0, 0, 0, 0))
    d = ImageDraw.Draw(tile)
    inset, radius, rim = MASTER // 32, MASTER // 5, MASTER // 40
    d.rounded_rectangle((inset, inset, MASTER - inset, MASTER - inset), radius, fill=ACCENT_GREEN)
    d.rounded_rectangle((inset + rim, inset + rim, MASTER - inset - rim, MASTER - inset - rim), radius - rim,
                        fill=PANEL_DARK)

    emblem = Image.open(LOGO).convert("RGBA").crop(EMBLEM_BOX)
    side = round(MASTER * 0.74)
    emblem = emblem.resize((side, side), Image.LANCZOS)
    offset = (MASTER - side) // 2
    tile.alpha_composite(emblem, (offset, offset))
    return tile


def main():
    big = master()
    for size in SIZES:
        folder = ICONS / f"{size}x{size}"
        folder.mkdir(parents=True, exist_ok=True)
        big.resize((size, size), Image.LANCZOS).save(folder / "morvane.png", optimize=True)


if __name__ == "__main__":
    main()
