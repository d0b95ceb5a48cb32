#!/usr/bin/python3
"""Draws every picture the Morvane window carries and copies its typeface.

Writes resources/images/*, resources/fonts/* and the review sheet docs/artwork.png. Everything is drawn
from code with fixed seeds and saved without timestamps, so two runs give byte-identical files and the
committed pictures can always be regenerated:

    /usr/bin/python3 tools/artwork/make_artwork.py

Needs Debian's python3-cairo, python3-pil and fonts-league-spartan. The light falls from the top left on
every picture; the palette is the one the editor's code uses.
"""

import math
import random
import shutil
from pathlib import Path

import cairo
from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

ROOT = Path(__file__).resolve().parents[2]
IMAGES = ROOT / "resources" / "images"
FONTS = ROOT / "resources" / "fonts"
SHEET = ROOT / "docs" / "artwork.png"

FONT_SOURCE = Path("/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Medium.otf")
FONT_WORDMARK = Path("/usr/share/fonts/opentype/league-spartan/LeagueSpartan-SemiBold.otf")
FONT_COPYRIGHT = Path("/usr/share/doc/fonts-league-spartan/copyright")

ACCENT_GREEN = 0x2AD663
NEAR_WHITE = 0xFAFBFB
LABEL_GREY = 0xD2D3D3
PANEL_DARK = 0x191A1A


# ---------------------------------------------------------------------------------------------------------------
# Colour and layer helpers


def rgb(colour):
    return ((colour >> 16) & 255) / 255.0, ((colour >> 8) & 255) / 255.0, (colour & 255) / 255.0


def rgba(colour, alpha=1.0):
    return rgb(colour) + (alpha,)


def mix(a, b, t):
    """Blends two 0xRRGGBB colours; t = 0 gives a, t = 1 gives b."""
    ca, cb = rgb(a), rgb(b)
    parts = [round((x + (y - x) * t) * 255) for x, y in zip(ca, cb)]
    return (parts[0] << 16) | (parts[1] << 8) | parts[2]


def gradient(pattern, stops):
    for offset, colour, alpha in stops:
        pattern.add_color_stop_rgba(offset, *rgba(colour, alpha))
    return pattern


def linear(x0, y0, x1, y1, stops):
    return gradient(cairo.LinearGradient(x0, y0, x1, y1), stops)


def radial(cx0, cy0, r0, cx1, cy1, r1, stops):
    return gradient(cairo.RadialGradient(cx0, cy0, r0, cx1, cy1, r1), stops)


def draw(w, h, painter):
    """Runs a cairo painter on a fresh transparent canvas and returns the result as straight-alpha RGBA."""
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(surface)
    ctx.set_antialias(cairo.ANTIALIAS_BEST)
    painter(ctx)
    surface.flush()
    # cairo keeps premultiplied BGRA in native (little-endian) order; "BGRa" undoes the premultiplication.
    return Image.frombuffer("RGBA", (w, h), bytes(surface.get_data()), "raw", "BGRa", surface.get_stride(), 1)


def blank(w, h):
    return Image.new("RGBA", (w, h), (0, 0, 0, 0))


def stack(*layers):
    out = layers[0]
    for layer in layers[1:]:
        out = Image.alpha_composite(out, layer)
    return out


def scale_alpha(mask, factor):
    return mask.point(lambda v: min(255, round(v * factor)))


def solid(size, colour, mask):
    r, g, b = (round(c * 255) for c in rgb(colour))
    layer = Image.new("RGBA", size, (r, g, b, 0))
    layer.putalpha(mask)
    return layer


def shadow(shape, blur, dx, dy, strength, colour=0x000000):
    """A soft cast shadow of a layer's alpha, shifted away from the top-left light."""
    mask = Image.new("L", shape.size, 0)
    mask.paste(shape.getchannel("A"), (round(dx), round(dy)))
    if blur > 0:
        mask = mask.filter(ImageFilter.GaussianBlur(blur))
    return solid(shape.size, colour, scale_alpha(mask, strength))


def glow(shape, blur, strength, colour):
    return shadow(shape, blur, 0, 0, strength, colour)


def clip_to(layer, shape):
    """Keeps only the part of a layer that lies over another layer's coverage."""
    out = layer.copy()
    out.putalpha(ImageChops.multiply(layer.getchannel("A"), shape.getchannel("A")))
    return out


def cut_out(layer, shape):
    """Removes from a layer whatever lies under another layer's coverage."""
    out = layer.copy()
    out.putalpha(ImageChops.multiply(layer.getchannel("A"), ImageChops.invert(shape.getchannel("A"))))
    return out


def inner_shadow(shape, blur, dx, dy, strength, colour=0x000000):
    """Shade cast inside a recess by its own rim: the outside of the shape, shifted, blurred, kept inside."""
    outside = Image.new("L", shape.size, 255)
    inverse = ImageChops.invert(shape.getchannel("A"))
    outside.paste(inverse, (round(dx), round(dy)))
    # Beyond the shifted picture edge there is nothing to cast shade; it stays "outside".
    mask = outside.filter(ImageFilter.GaussianBlur(blur))
    mask = ImageChops.multiply(scale_alpha(mask, strength), shape.getchannel("A"))
    return solid(shape.size, colour, mask)


def rounded_rect(ctx, x, y, w, h, r):
    r = min(r, w / 2, h / 2)
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def circle(ctx, cx, cy, r):
    ctx.new_sub_path()
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.close_path()


def fill_shape(size, path, source):
    def painter(ctx):
        path(ctx)
        ctx.set_source(source)
        ctx.fill()

    return draw(size[0], size[1], painter)


def stroke_shape(size, path, source, width, clip=None):
    def painter(ctx):
        if clip is not None:
            clip(ctx)
            ctx.clip()
        path(ctx)
        ctx.set_source(source)
        ctx.set_line_width(width)
        ctx.stroke()

    return draw(size[0], size[1], painter)


def bevel(size, path, width, box, light=0.45, dark=0.35):
    """A rim lit from the top left and shaded at the bottom right, kept inside the shape's edge."""
    x0, y0, x1, y1 = box
    source = linear(x0, y0, x1, y1, [(0.0, 0xFFFFFF, light), (0.45, 0xFFFFFF, 0.0),
                                     (0.6, 0x000000, 0.0), (1.0, 0x000000, dark)])
    return stroke_shape(size, path, source, width * 2, clip=path)


# ---------------------------------------------------------------------------------------------------------------
# Output


def clean_alpha(image):
    """Zeroes the colour under invisible pixels so the palette is not spent on them."""
    alpha = image.getchannel("A").point(lambda v: 0 if v < 2 else v)
    keep = alpha.point(lambda v: 255 if v else 0)
    out = Image.composite(image, blank(*image.size), keep)
    out.putalpha(alpha)
    return out


def fade_border(image, width=3):
    """Guarantees a transparent outermost frame so stretched pieces never show a cut-off edge."""
    w, h = image.size
    ramp = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(ramp)
    for i in range(width):
        d.rectangle((i, i, w - 1 - i, h - 1 - i), fill=round(255 * i / width))
    d.rectangle((width, width, w - 1 - width, h - 1 - width), fill=255)
    out = image.copy()
    out.putalpha(ImageChops.multiply(image.getchannel("A"), ramp))
    return out


def save_palette_png(image, name):
    quantised = clean_alpha(fade_border(image)).quantize(colors=256, method=Image.Quantize.LIBIMAGEQUANT)
    quantised.save(IMAGES / name, optimize=True)
    return Image.open(IMAGES / name).convert("RGBA")


def save_png(image, name):
    clean_alpha(image).save(IMAGES / name, optimize=True)
    return Image.open(IMAGES / name).convert("RGBA")


# ---------------------------------------------------------------------------------------------------------------
# Knob, knob glow and fader thumb


def scalloped(cx, cy, r_base, depth, bumps, steps=1440):
    """A knurled rim: rounded bumps with narrow valleys between them."""

    def path(ctx):
        ctx.new_sub_path()
        for i in range(steps):
            a = 2 * math.pi * i / steps
            r = r_base + depth * abs(math.cos(bumps * a / 2)) ** 0.45
            x, y = cx + r * math.cos(a), cy + r * math.sin(a)
            if i == 0:
                ctx.move_to(x, y)
            else:
                ctx.line_to(x, y)
        ctx.close_path()

    return path


def conic_sheen(ctx, cx, cy, r, colour, peaks, sectors=180):
    """Angle-dependent reflections of a machined cap: bright where the surface faces the light."""
    mesh = cairo.MeshPattern()

    def alpha_at(a):
        # 'peaks' holds (angle, width, strength); a cosine lobe per reflection.
        total = 0.0
        for centre, width, strength in peaks:
            d = math.atan2(math.sin(a - centre), math.cos(a - centre))
            if abs(d) < width:
                total += strength * (0.5 + 0.5 * math.cos(math.pi * d / width))
        return min(1.0, total)

    for i in range(sectors):
        a0 = 2 * math.pi * i / sectors
        a1 = 2 * math.pi * (i + 1) / sectors
        mesh.begin_patch()
        mesh.move_to(cx, cy)
        mesh.line_to(cx + r * math.cos(a0), cy + r * math.sin(a0))
        mesh.line_to(cx + r * math.cos(a1), cy + r * math.sin(a1))
        mesh.line_to(cx, cy)
        for corner, a in enumerate((a0, a0, a1, a1)):
            mesh.set_corner_color_rgba(corner, *rgba(colour, alpha_at(a)))
        mesh.end_patch()
    ctx.set_source(mesh)
    circle(ctx, cx, cy, r)
    ctx.fill()


def knob():
    # The look-and-feel paints the pointer between about 23 and 54 picture units from the centre, so it lies on
    # the cap; the glow picture's rings sit on the channel around the cap and just outside the knurled rim.
    size, c = (300, 300), 150.0
    rim_base, rim_depth, cap_r = 95.0, 5.0, 64.0
    rim = scalloped(c, c, rim_base, rim_depth, 28)
    outer = rim_base + rim_depth

    rim_shape = fill_shape(size, rim, linear(70, 60, 240, 250, [(0.0, 0x5a5b5c, 1), (0.5, 0x2c2d2e, 1),
                                                               (1.0, 0x121313, 1)]))
    cast = stack(shadow(rim_shape, 12, 7, 11, 0.85), shadow(rim_shape, 3, 2, 3, 0.6))

    def rim_face(ctx):
        # The grip ring slopes up from the cap to the knurled edge: brighter outwards on the lit side.
        ctx.set_source(radial(c, c, cap_r + 6, c, c, outer, [(0.0, 0x000000, 0.35), (0.7, 0x000000, 0.0),
                                                              (1.0, 0x000000, 0.0)]))
        ctx.paint()
        conic_sheen(ctx, c, c, outer + 2, 0xFFFFFF, [(math.radians(225), 0.9, 0.16),
                                                      (math.radians(45), 0.6, 0.04)])
        # Knurl grooves: a dark cut with a lit lip on the side facing the light, fading towards the cap.
        for i in range(28):
            a = 2 * math.pi * (i + 0.5) / 28
            ca, sa = math.cos(a), math.sin(a)
            facing = 0.5 + 0.5 * math.cos(a - math.radians(225))
            for offset, colour, alpha in ((0.0, 0x000000, 0.6), (1.5, 0xFFFFFF, 0.04 + 0.2 * facing)):
                ox, oy = -sa * offset, ca * offset
                x0, y0 = c + (rim_base - 16) * ca + ox, c + (rim_base - 16) * sa + oy
                x1, y1 = c + (outer + 1) * ca + ox, c + (outer + 1) * sa + oy
                ctx.move_to(x0, y0)
                ctx.line_to(x1, y1)
                ctx.set_source(linear(x0, y0, x1, y1, [(0.0, colour, 0.0), (0.6, colour, alpha),
                                                       (1.0, colour, alpha)]))
                ctx.set_line_width(1.5)
                ctx.stroke()

    face = clip_to(draw(300, 300, rim_face), rim_shape)
    rim_light = bevel(size, rim, 1.5, (60, 60, 240, 240), light=0.35, dark=0.5)

    def channel(ctx):
        circle(ctx, c, c, cap_r + 6)
        ctx.set_source(radial(c, c, cap_r, c, c, cap_r + 6, [(0.0, 0x050606, 1), (1.0, 0x101111, 1)]))
        ctx.fill()

    gap = draw(300, 300, channel)
    cap_shape = fill_shape(size, lambda ctx: circle(ctx, c, c, cap_r),
                           radial(c - 24, c - 28, 4, c, c, cap_r, [(0.0, 0x45464a, 1), (0.55, 0x2b2c2e, 1),
                                                                  (1.0, 0x1b1c1d, 1)]))
    cap_cast = clip_to(shadow(cap_shape, 4, 2, 3, 0.9), gap)

    def cap_detail(ctx):
        conic_sheen(ctx, c, c, cap_r, 0xFFFFFF, [(math.radians(225), 0.55, 0.10), (math.radians(45), 0.5, 0.07),
                                                  (math.radians(135), 0.35, 0.03),
                                                  (math.radians(315), 0.35, 0.03)])
        # Fine turning marks of the machined face.
        rng = random.Random(300)
        for r in range(3, int(cap_r), 2):
            ctx.set_source_rgba(*rgba(0xFFFFFF if rng.random() < 0.5 else 0x000000, 0.015 + 0.03 * rng.random()))
            ctx.set_line_width(1.0)
            circle(ctx, c, c, r + rng.random())
            ctx.stroke()

    cap_marks = clip_to(draw(300, 300, cap_detail), cap_shape)
    cap_edge = bevel(size, lambda ctx: circle(ctx, c, c, cap_r), 2.0, (90, 90, 210, 210), light=0.4, dark=0.5)
    return stack(blank(*size), cast, rim_shape, face, rim_light, gap, cap_cast, cap_shape, cap_marks,
                 cap_edge)


def ring_glow(size, cx, cy, radius, core_width):
    ring = stroke_shape(size, lambda ctx: circle(ctx, cx, cy, radius), cairo.SolidPattern(*rgb(ACCENT_GREEN)),
                        core_width)
    core = stroke_shape(size, lambda ctx: circle(ctx, cx, cy, radius),
                        linear(cx - radius, cy - radius, cx + radius, cy + radius,
                               [(0.0, mix(ACCENT_GREEN, NEAR_WHITE, 0.7), 1), (1.0, mix(ACCENT_GREEN, NEAR_WHITE, 0.35), 1)]),
                        core_width * 0.45)
    return [glow(ring, 14, 0.8, ACCENT_GREEN), glow(ring, 5, 1.2, ACCENT_GREEN), ring, core]


def knob_glow():
    size, c = (300, 300), 150.0
    return stack(blank(*size), *ring_glow(size, c, c, 67.0, 4.0), *ring_glow(size, c, c, 102.5, 4.5))


def fader_thumb():
    # The cap just covers the fader's track (0.4 of the picture's width) and stays inside the hover ring the
    # look-and-feel draws at a radius of a quarter of the width.
    size, c = (200, 200), 100.0
    cap_r, well_r = 44.0, 17.0
    body = fill_shape(size, lambda ctx: circle(ctx, c, c, cap_r),
                      radial(c - 16, c - 18, 3, c, c, cap_r, [(0.0, 0xd4d5d6, 1), (0.55, 0x9a9b9c, 1),
                                                             (1.0, 0x5f6061, 1)]))
    cast = stack(shadow(body, 7, 4, 7, 0.8), shadow(body, 2, 1, 2, 0.6))
    edge = bevel(size, lambda ctx: circle(ctx, c, c, cap_r), 2.5, (60, 60, 140, 140), light=0.6, dark=0.45)

    def groove(ctx):
        # A turned ring that frames the finger well; dark cut with its lower lip catching the light.
        for r, colour, alpha, dy in ((30.0, 0x000000, 0.28, 0.0), (30.0, 0xFFFFFF, 0.35, 1.4)):
            ctx.set_source_rgba(*rgba(colour, alpha))
            ctx.set_line_width(1.3)
            circle(ctx, c, c + dy, r)
            ctx.stroke()

    rings = clip_to(draw(200, 200, groove), body)
    well_shape = fill_shape(size, lambda ctx: circle(ctx, c, c, well_r),
                            radial(c + 5, c + 6, 2, c, c, well_r, [(0.0, 0x2e2f30, 1), (1.0, 0x141515, 1)]))
    well_shade = inner_shadow(well_shape, 3, 2, 3, 0.8)
    # A concave well: lit on the far (lower right) side, shaded on the near one.
    well_lip = bevel(size, lambda ctx: circle(ctx, c, c, well_r + 1.5), 1.6, (140, 140, 60, 60),
                     light=0.55, dark=0.3)
    return stack(blank(*size), cast, body, rings, edge, well_lip, well_shape, well_shade)


# ---------------------------------------------------------------------------------------------------------------
# Buttons. Pills are 2:1 with ends of radius H/2 - margin centred H/2 in from each side, so the left and right
# H x H squares are exactly one rounded end each and the look-and-feel can stretch the middle freely. Their
# shadows fall straight down, which keeps the two ends mirror images of each other.

MARGIN = 20.0  # room for the shadow and glow; the hover highlight sits just inside the body


def pill_geometry(w, h):
    x, y = MARGIN, MARGIN
    return x, y, w - 2 * MARGIN, h - 2 * MARGIN


def pill_path(w, h):
    x, y, pw, ph = pill_geometry(w, h)
    return lambda ctx: rounded_rect(ctx, x, y, pw, ph, ph / 2)


def button_body(w, h, stops, edge_colour):
    """Body, cast shadow and lit rim of a pill (w > h) or round (w = h) button."""
    size = (w, h)
    path = pill_path(w, h)
    x, y, pw, ph = pill_geometry(w, h)
    body = fill_shape(size, path, linear(0, y, 0, y + ph, stops))
    # Light from the top left: a broad soft lobe on the upper left of the face.
    lobe = fill_shape(size, path, radial(x + 0.3 * ph, y, 0, x + 0.3 * ph, y, 1.3 * ph,
                                         [(0.0, 0xFFFFFF, 0.10), (1.0, 0xFFFFFF, 0.0)]))
    cast = stack(shadow(body, 4.5, 0, 5, 0.55), shadow(body, 1.5, 0, 2, 0.45))
    edge = stroke_shape(size, path, cairo.SolidPattern(*rgba(edge_colour, 0.9)), 2.0)
    top_light = stroke_shape(size, path, linear(0, y, 0, y + 0.55 * ph, [(0.0, 0xFFFFFF, 0.45),
                                                                       (1.0, 0xFFFFFF, 0.0)]), 5.0, clip=path)
    low_shade = stroke_shape(size, path, linear(0, y + 0.5 * ph, 0, y + ph, [(0.0, 0x000000, 0.0),
                                                                           (1.0, 0x000000, 0.35)]), 6.0,
                             clip=path)
    return body, [cast, body, lobe, low_shade, top_light, edge]


def button_off(w, h, stops, edge_colour):
    body, layers = button_body(w, h, stops, edge_colour)
    return stack(blank(w, h), *layers)


def button_on(w, h, stops, edge_colour, rim_colour):
    """A dark button whose rim is lit from within: a green line with glow outside and a haze inside."""
    size = (w, h)
    path = pill_path(w, h)
    x, y, pw, ph = pill_geometry(w, h)
    body, layers = button_body(w, h, stops, edge_colour)
    rim = stroke_shape(size, path, cairo.SolidPattern(*rgb(rim_colour)), 6.0)
    rim_core = stroke_shape(size, path, linear(0, y, 0, y + ph, [(0.0, mix(rim_colour, NEAR_WHITE, 0.65), 1),
                                                                 (0.5, mix(rim_colour, NEAR_WHITE, 0.3), 1),
                                                                 (1.0, rim_colour, 1)]), 2.2)
    outer_glow = cut_out(stack(glow(rim, 6, 0.8, rim_colour), glow(rim, 2.5, 0.9, rim_colour)), body)
    inner_glow = clip_to(glow(rim, 10, 0.55, rim_colour), body)
    rim_line = clip_to(rim, body)
    cast, _, lobe, low_shade, top_light, edge = layers
    return stack(blank(w, h), cast, outer_glow, body, lobe, low_shade, inner_glow, rim_line, rim_core,
                 scale_layer(top_light, 0.5))


def scale_layer(layer, factor):
    out = layer.copy()
    out.putalpha(scale_alpha(layer.getchannel("A"), factor))
    return out


GREY_BODY = [(0.0, 0x67686a, 1), (0.5, 0x4c4d4e, 1), (1.0, 0x3b3c3d, 1)]
DARK_BODY = [(0.0, 0x262728, 1), (0.5, 0x1a1b1b, 1), (1.0, 0x121313, 1)]
LIGHT_GREEN_BODY = [(0.0, mix(ACCENT_GREEN, NEAR_WHITE, 0.5), 1), (0.45, mix(ACCENT_GREEN, NEAR_WHITE, 0.22), 1),
                    (1.0, mix(ACCENT_GREEN, 0x000000, 0.08), 1)]
DARK_GREEN_BODY = [(0.0, 0x17502b, 1), (0.5, 0x10391f, 1), (1.0, 0x0b2816, 1)]


def pill_off():
    return button_off(400, 200, GREY_BODY, 0x1b1c1c)


def pill_on():
    return button_on(400, 200, DARK_BODY, 0x0c0d0d, ACCENT_GREEN)


def round_off():
    return button_off(200, 200, GREY_BODY, 0x1b1c1c)


def round_on():
    return button_on(200, 200, DARK_BODY, 0x0c0d0d, ACCENT_GREEN)


def long_pill_off():
    return button_off(400, 200, LIGHT_GREEN_BODY, mix(ACCENT_GREEN, 0x000000, 0.45))


def long_pill_on():
    return button_on(400, 200, DARK_GREEN_BODY, 0x06180c, ACCENT_GREEN)


# ---------------------------------------------------------------------------------------------------------------
# Power symbols


def power_path(cx, cy, r, gap_deg):
    def path(ctx):
        gap = math.radians(gap_deg)
        ctx.new_sub_path()
        ctx.arc(cx, cy, r, -math.pi / 2 + gap, 3 * math.pi / 2 - gap)
        ctx.move_to(cx, cy - r - 6)
        ctx.line_to(cx, cy - 0.12 * r)

    return path


def power_symbol(source, width):
    def painter(ctx):
        power_path(50, 52, 27, 40)(ctx)
        ctx.set_line_cap(cairo.LINE_CAP_ROUND)
        ctx.set_line_width(width)
        ctx.set_source(source)
        ctx.stroke()

    return draw(100, 100, painter)


def power_off():
    body = power_symbol(linear(20, 15, 80, 90, [(0.0, 0xc4c5c6, 1), (1.0, 0x8a8b8c, 1)]), 8.5)
    return stack(blank(100, 100), shadow(body, 1.5, 1, 2, 0.6), body)


def power_on():
    shape = power_symbol(cairo.SolidPattern(*rgb(ACCENT_GREEN)), 8.5)
    core = power_symbol(linear(20, 15, 80, 90, [(0.0, mix(ACCENT_GREEN, NEAR_WHITE, 0.7), 1),
                                                (1.0, mix(ACCENT_GREEN, NEAR_WHITE, 0.35), 1)]), 4.0)
    return stack(blank(100, 100), glow(shape, 7, 0.7, ACCENT_GREEN), glow(shape, 2.5, 0.8, ACCENT_GREEN), shape,
                 core)


# ---------------------------------------------------------------------------------------------------------------
# Display bezel: the layout places the picture so that its visible frame starts 51 units in from the left and top
# and is 627 units wide, and draws the delay picture over the glass (106, 124, 515, 765) inset by 17 units with
# corners of 38; the glass corner (38 + 17) keeps that drawing area concentric with it.

BEZEL_SIZE = (730, 1000)
FRAME = (51.0, 51.0, 627.0, 898.0)
FRAME_CORNER = 92.0
GLASS = (106.0, 124.0, 515.0, 765.0)
GLASS_CORNER = 55.0


def bezel():
    size = BEZEL_SIZE
    fx, fy, fw, fh = FRAME
    gx, gy, gw, gh = GLASS
    frame_path = lambda ctx: rounded_rect(ctx, fx, fy, fw, fh, FRAME_CORNER)
    glass_path = lambda ctx: rounded_rect(ctx, gx, gy, gw, gh, GLASS_CORNER)
    lip = 9.0
    lip_path = lambda ctx: rounded_rect(ctx, gx - lip, gy - lip, gw + 2 * lip, gh + 2 * lip, GLASS_CORNER + lip)

    frame = fill_shape(size, frame_path, linear(fx, fy, fx + fw, fy + fh, [
        (0.0, mix(ACCENT_GREEN, NEAR_WHITE, 0.3), 1), (0.35, ACCENT_GREEN, 1),
        (0.75, mix(ACCENT_GREEN, 0x000000, 0.18), 1), (1.0, mix(ACCENT_GREEN, 0x000000, 0.32), 1)]))
    cast = stack(shadow(frame, 16, 8, 13, 0.7), shadow(frame, 4, 2, 4, 0.45))
    sheen = clip_to(fill_shape(size, frame_path, radial(fx + 90, fy + 60, 0, fx + 90, fy + 60, 520, [
        (0.0, 0xFFFFFF, 0.22), (1.0, 0xFFFFFF, 0.0)])), frame)

    def satin(ctx):
        # Fine brushed grain of anodised metal, drawn as faint horizontal hairlines.
        rng = random.Random(730)
        for i in range(int(fh)):
            ctx.set_source_rgba(*rgba(0xFFFFFF if rng.random() < 0.5 else 0x000000, 0.025 * rng.random()))
            ctx.rectangle(fx, fy + i, fw, 1)
            ctx.fill()

    grain = clip_to(draw(*size, satin), frame)
    outer_bevel = bevel(size, frame_path, 4.0, (fx, fy, fx + fw, fy + fh), light=0.6, dark=0.35)

    # The glass sits in a recess: its chamfer is shaded on the lit side and catches light on the far side.
    recess = fill_shape(size, lip_path, linear(gx, gy, gx + gw, gy + gh, [
        (0.0, mix(ACCENT_GREEN, 0x000000, 0.55), 1), (0.5, mix(ACCENT_GREEN, 0x000000, 0.35), 1),
        (1.0, mix(ACCENT_GREEN, NEAR_WHITE, 0.35), 1)]))
    recess_edge = stroke_shape(size, lip_path, linear(gx, gy, gx + gw, gy + gh, [
        (0.0, 0x000000, 0.35), (0.6, 0x000000, 0.05), (1.0, 0xFFFFFF, 0.4)]), 2.0)
    glass = fill_shape(size, glass_path, radial(gx + 0.3 * gw, gy + 0.22 * gh, 0, gx + 0.3 * gw, gy + 0.22 * gh,
                                                0.95 * gh, [(0.0, 0x1d2822, 1), (0.45, 0x111714, 1),
                                                            (1.0, 0x070908, 1)]))
    glass_shade = inner_shadow(glass, 12, 5, 9, 0.85)

    def reflections(ctx):
        # A faint diagonal window reflection and a green bounce from the frame along the lower edge.
        ctx.move_to(gx - 20, gy + 0.42 * gh)
        ctx.line_to(gx + 0.78 * gw, gy - 20)
        ctx.line_to(gx + gw + 20, gy - 20)
        ctx.line_to(gx - 20, gy + 0.62 * gh)
        ctx.close_path()
        ctx.set_source(linear(gx, gy + 0.5 * gh, gx + 0.5 * gw, gy, [(0.0, 0xFFFFFF, 0.0), (0.5, 0xFFFFFF, 0.04),
                                                                  (1.0, 0xFFFFFF, 0.0)]))
        ctx.fill()
        ctx.set_source(linear(0, gy + gh - 60, 0, gy + gh, [(0.0, ACCENT_GREEN, 0.0), (1.0, ACCENT_GREEN, 0.10)]))
        ctx.rectangle(gx, gy + gh - 60, gw, 60)
        ctx.fill()

    glass_light = clip_to(draw(*size, reflections), glass)
    glass_edge = stroke_shape(size, glass_path, linear(gx, gy, gx + gw, gy + gh, [
        (0.0, 0x000000, 0.6), (0.7, 0x000000, 0.3), (1.0, mix(ACCENT_GREEN, NEAR_WHITE, 0.4), 0.35)]), 2.0,
        clip=glass_path)

    def screws(ctx):
        # In the frame's corners, clear of both the outer curve and the glass recess.
        for sx, sy in ((fx + 44, fy + 47), (fx + fw - 44, fy + 47), (fx + 44, fy + fh - 47),
                       (fx + fw - 44, fy + fh - 47)):
            circle(ctx, sx, sy, 9.5)
            ctx.set_source(linear(sx - 9, sy - 9, sx + 9, sy + 9, [(0.0, 0x000000, 0.45), (1.0, 0xFFFFFF, 0.35)]))
            ctx.fill()
            circle(ctx, sx, sy, 8.0)
            ctx.set_source(radial(sx - 3, sy - 3, 0, sx, sy, 8, [(0.0, 0x3a3c3b, 1), (1.0, 0x151716, 1)]))
            ctx.fill()
            ctx.set_line_width(2.2)
            ctx.set_line_cap(cairo.LINE_CAP_ROUND)
            for da in (0.0, math.pi / 2):
                a = math.radians(30) + da
                ctx.move_to(sx - 4.5 * math.cos(a), sy - 4.5 * math.sin(a))
                ctx.line_to(sx + 4.5 * math.cos(a), sy + 4.5 * math.sin(a))
                ctx.set_source_rgba(0, 0, 0, 0.8)
                ctx.stroke()

    hardware = draw(*size, screws)
    return stack(blank(*size), cast, frame, grain, sheen, outer_bevel, hardware, recess, recess_edge, glass,
                 glass_light, glass_shade, glass_edge)


# ---------------------------------------------------------------------------------------------------------------
# Logo: a tape-reel emblem and the MORVANE wordmark, black shapes drawn with a white outline on a transparent
# ground, so the outline reads on the light header gradient and the black on dark panels alike.

LOGO_SIZE = (4000, 850)
LOGO_LINE = 24.0


def outlined(ctx, path):
    path(ctx)
    ctx.set_source_rgb(0, 0, 0)
    ctx.fill_preserve()
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(LOGO_LINE)
    ctx.stroke()


def reel_emblem(ctx, cx, cy, r, tape_end):
    """A tape reel whose tape runs off tangentially along the bottom, under the wordmark."""
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    tape = 0.16 * r

    def tape_path(c):
        c.new_sub_path()
        c.move_to(cx, cy + r - tape)
        c.line_to(tape_end - tape / 2, cy + r - tape)
        c.arc(tape_end - tape / 2, cy + r - tape / 2, tape / 2, -math.pi / 2, math.pi / 2)
        c.line_to(cx, cy + r)
        c.close_path()

    outlined(ctx, tape_path)
    outlined(ctx, lambda c: circle(c, cx, cy, r))
    # The tape band merges into the reel: cover the outline where they meet.
    ctx.rectangle(cx, cy + r - tape + LOGO_LINE / 2, 0.6 * r, tape - LOGO_LINE)
    ctx.set_source_rgb(0, 0, 0)
    ctx.fill()
    outlined(ctx, lambda c: circle(c, cx, cy, r * 0.8))
    holes = 5
    for k in range(holes):
        a = -math.pi / 2 + k * 2 * math.pi / holes
        outlined(ctx, lambda c, a=a: circle(c, cx + 0.5 * r * math.cos(a), cy + 0.5 * r * math.sin(a), 0.17 * r))
    outlined(ctx, lambda c: circle(c, cx, cy, r * 0.16))
    # Drive notches of the hub.
    ctx.set_source_rgb(1, 1, 1)
    ctx.set_line_width(LOGO_LINE)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for k in range(3):
        a = -math.pi / 2 + math.pi / 3 + k * 2 * math.pi / 3
        ctx.move_to(cx + r * 0.05 * math.cos(a), cy + r * 0.05 * math.sin(a))
        ctx.line_to(cx + r * 0.16 * math.cos(a), cy + r * 0.16 * math.sin(a))
        ctx.stroke()


def logo():
    w, h = LOGO_SIZE
    margin = 40.0
    r = h / 2 - margin
    cx, cy = margin + r, h / 2
    text_left, text_right = cx + r + 150, w - margin - 20
    emblem = draw(w, h, lambda ctx: reel_emblem(ctx, cx, cy, r, text_right + 20))

    word = "MORVANE"
    outline = round(LOGO_LINE)
    # Size the letters so that, with tracking of a tenth of a cap height, the word spans the space beside the
    # emblem; the caps stay clear of the tape band below them.
    probe = ImageFont.truetype(str(FONT_WORDMARK), 100)
    probe_cap = probe.getbbox("M")[3] - probe.getbbox("M")[1]
    probe_width = sum(probe.getlength(ch) for ch in word) + 0.1 * probe_cap * (len(word) - 1)
    font = ImageFont.truetype(str(FONT_WORDMARK), round(100 * (text_right - text_left - 2 * outline) / probe_width))
    top, bottom = font.getbbox("M")[1], font.getbbox("M")[3]
    widths = [font.getlength(ch) for ch in word]
    tracking = (text_right - text_left - 2 * outline - sum(widths)) / (len(word) - 1)
    y = cy - 0.06 * h - (top + bottom) / 2

    letters = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(letters)
    x = text_left + outline
    for ch, adv in zip(word, widths):
        d.text((x, y), ch, font=font, fill=(0, 0, 0, 255), stroke_width=outline, stroke_fill=(255, 255, 255, 255))
        x += adv + tracking
    return stack(blank(w, h), emblem, letters)


# ---------------------------------------------------------------------------------------------------------------
# Panel texture: dark, fine grain over a faint mottle, periodic in both directions so it tiles without seams.


def periodic_blur(layer, radius):
    w, h = layer.size
    tiled = Image.new(layer.mode, (3 * w, 3 * h))
    for i in range(3):
        for j in range(3):
            tiled.paste(layer, (i * w, j * h))
    return tiled.filter(ImageFilter.GaussianBlur(radius)).crop((w, h, 2 * w, 2 * h))


def noise_layer(rng, size):
    return Image.frombytes("L", size, rng.randbytes(size[0] * size[1]))


def stretch_contrast(layer, spread):
    """Maps a blurred noise field back to a spread around mid grey."""
    lo, hi = layer.getextrema()
    span = max(1, hi - lo)
    return layer.point(lambda v: round(128 + (v - (lo + hi) / 2) * spread / span))


def texture():
    size = (200, 200)
    rng = random.Random(2001)
    mottle = stretch_contrast(periodic_blur(noise_layer(rng, size), 14), 14)
    mid = stretch_contrast(periodic_blur(noise_layer(rng, size), 1.2), 34)
    fine = noise_layer(rng, size).point(lambda v: 128 + round((v - 128) * 0.22))
    # Horizontal fibres: noise smeared along x only, like a brushed powder coat.
    fibres = noise_layer(rng, (200, 200)).resize((800, 200), Image.NEAREST)
    fibres = stretch_contrast(periodic_blur(fibres, 1.0).resize((200, 200), Image.BILINEAR), 16)

    base = 30
    def combine(a, b, c, d):
        return max(0, min(255, base + (a - 128) + (b - 128) + (c - 128) + (d - 128) // 2))

    grey = Image.merge("RGBA", (mottle, mid, fine, fibres))
    values = [combine(*p) for p in grey.getdata()]
    out = Image.new("L", size)
    out.putdata(values)
    # A cool neutral: the panels are grey, never brown.
    return Image.merge("RGB", (out.point(lambda v: max(0, v - 1)), out, out.point(lambda v: min(255, v + 1))))


# ---------------------------------------------------------------------------------------------------------------
# Typeface


def licence_text():
    """The font's copyright lines and its SIL Open Font License, taken from the package's copyright file."""
    lines = FONT_COPYRIGHT.read_text(encoding="utf-8").splitlines()
    start = lines.index("Files: *")
    holders, licence, in_licence = [], [], False
    for line in lines[start + 1:]:
        if not line.strip():
            break
        if line.startswith("Copyright:"):
            holders.append(line[len("Copyright:"):].strip())
        elif line.startswith("License:"):
            in_licence = True
        elif line.startswith(" ") and in_licence:
            body = line[1:]
            licence.append("" if body == "." else body.rstrip())
        elif line.startswith(" ") and not in_licence:
            holders.append(line.strip())
    header = ["League Spartan, Medium weight, shipped unmodified as spartan_medium.otf.", ""]
    header += ["Copyright (c) " + holder for holder in holders]
    return "\n".join(header + [""] + licence) + "\n"


def copy_typeface():
    FONTS.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(FONT_SOURCE, FONTS / "spartan_medium.otf")
    (FONTS / "OFL.txt").write_text(licence_text(), encoding="utf-8")


# ---------------------------------------------------------------------------------------------------------------
# Contact sheet


def note_for(name, image, shown):
    w, h = image.size
    return f"{name}  {w} x {h}" + ("" if shown.size == image.size else "  (scaled)")


def contact_sheet(entries):
    """Every picture over the dark panel colour, each with its file name and pixel size."""
    width, gap, label_h = 1800, 40, 44
    font = ImageFont.truetype(str(FONT_SOURCE), 24)
    title_font = ImageFont.truetype(str(FONT_SOURCE), 34)
    placed, x, y, row_h = [], gap, 100, 0

    for name, image in entries:
        shown = image
        if image.width > width - 2 * gap:
            shown = image.resize((width - 2 * gap, round(image.height * (width - 2 * gap) / image.width)),
                                 Image.LANCZOS)
        elif image.height > 500:
            shown = image.resize((round(image.width * 500 / image.height), 500), Image.LANCZOS)
        if x + max(shown.width, round(font.getlength(note_for(name, image, shown)))) > width - gap:
            x, y, row_h = gap, y + row_h + label_h + gap, 0
        placed.append((name, image.size, shown, x, y))
        x += max(shown.width, round(font.getlength(note_for(name, image, shown)))) + gap
        row_h = max(row_h, shown.height)

    image_of = dict(entries)
    height = y + row_h + label_h + gap
    sheet = Image.new("RGBA", (width, height), tuple(round(c * 255) for c in rgb(PANEL_DARK)) + (255,))
    d = ImageDraw.Draw(sheet)
    d.text((gap, 36), "Morvane artwork", font=title_font, fill=tuple(round(c * 255) for c in rgb(NEAR_WHITE)))
    for name, (w, h), shown, px, py in placed:
        sheet.alpha_composite(shown, (px, py))
        note = note_for(name, image_of[name], shown)
        d.text((px, py + shown.height + 10), note, font=font, fill=tuple(round(c * 255) for c in rgb(LABEL_GREY)))
    SHEET.parent.mkdir(parents=True, exist_ok=True)
    sheet.convert("RGB").save(SHEET, optimize=True)


# ---------------------------------------------------------------------------------------------------------------

PALETTE_PICTURES = [
    ("fader_thumb.png", fader_thumb, (200, 200)),
    ("knob.png", knob, (300, 300)),
    ("knob_glow.png", knob_glow, (300, 300)),
    ("pill_off.png", pill_off, (400, 200)),
    ("pill_on.png", pill_on, (400, 200)),
    ("round_off.png", round_off, (200, 200)),
    ("round_on.png", round_on, (200, 200)),
    ("long_pill_off.png", long_pill_off, (400, 200)),
    ("long_pill_on.png", long_pill_on, (400, 200)),
]

FULL_COLOUR_PICTURES = [
    ("logo.png", logo, LOGO_SIZE),
    ("power_off.png", power_off, (100, 100)),
    ("power_on.png", power_on, (100, 100)),
    ("bezel.png", bezel, BEZEL_SIZE),
]


def main():
    IMAGES.mkdir(parents=True, exist_ok=True)
    written = []
    for name, maker, size in PALETTE_PICTURES + FULL_COLOUR_PICTURES:
        image = maker()
        assert image.size == size, (name, image.size)
        saver = save_palette_png if (name, maker, size) in PALETTE_PICTURES else save_png
        written.append((name, saver(image, name)))

    tile = texture()
    tile.save(IMAGES / "texture.jpg", quality=90, subsampling=0, optimize=True)
    written.append(("texture.jpg", Image.open(IMAGES / "texture.jpg").convert("RGBA")))

    copy_typeface()
    order = ["logo.png", "bezel.png", "knob.png", "knob_glow.png", "fader_thumb.png", "round_off.png",
             "round_on.png", "power_off.png", "power_on.png", "texture.jpg", "pill_off.png", "pill_on.png",
             "long_pill_off.png", "long_pill_on.png"]
    by_name = dict(written)
    contact_sheet([(name, by_name[name]) for name in order])


if __name__ == "__main__":
    main()
