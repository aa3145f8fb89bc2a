"""The shared look: colours, key caps, backlit lenses and the reel-and-wave mark."""

import math

from svgkit import mix

INK = "#0d0e10"           # outlines
WORD = "#eef0f2"          # engraved white words
WORD_DIM = "#72767d"      # words on a grayed key
METAL_HI = "#5a5e65"      # key cap face, top
METAL_LO = "#2a2c30"      # key cap face, bottom

# Backlight colours: (lit, hot centre, unlit glass)
RED = ("#ff4133", "#ffd6cf", "#5a1c18")
GREEN = ("#3fe05a", "#dcffe0", "#1c4824")
AMBER = ("#ffb41f", "#fff1c4", "#54401a")
GRAY_GLASS = "#45474c"


def keycap(svg, x, y, w, h, r, state):
    """A key cap filling the box; returns the vertical shift of its content (pressed keys sink)."""
    x0, y0, w0, h0 = x + 0.5, y + 0.5, w - 1, h - 1
    if state == "pressed":
        face = svg.linear(0, y, 0, y + h, [(0, "#1f2023"), (0.35, "#2a2c30"), (1, "#34373c")])
        svg.rect(x0, y0, w0, h0, r, fill=face, stroke=INK)
        svg.path("M%s %sH%s" % (x + r, y + 1.5, x + w - r), stroke="#000000",
                 stroke_opacity=0.6, fill="none")
        return 1
    if state == "grayed":
        face = svg.linear(0, y, 0, y + h, [(0, "#3d3f43"), (1, "#313337")])
        svg.rect(x0, y0, w0, h0, r, fill=face, stroke="#1e2023")
        return 0
    face = svg.linear(0, y, 0, y + h, [(0, METAL_HI), (0.5, "#3b3e43"), (1, METAL_LO)])
    svg.rect(x0, y0, w0, h0, r, fill=face, stroke=INK)
    svg.path("M%s %sH%s" % (x + r, y + 1.5, x + w - r), stroke="#ffffff", stroke_opacity=0.28,
             fill="none")
    svg.path("M%s %sH%s" % (x + r, y + h - 1.5, x + w - r), stroke="#000000", stroke_opacity=0.35,
             fill="none")
    return 0


def glow(svg, x, y, w, h, r, colour, strength):
    """Light spilling from a lens onto the face around it (no filters: a faded radial fill)."""
    cx, cy = x + w / 2, y + h / 2
    reach = max(w, h) / 2 + r
    fill = svg.radial(cx, cy, reach, [(0, colour[0], 0.55 * strength), (1, colour[0], 0)])
    svg.ellipse(cx, cy, w / 2 + r, h / 2 + r, fill=fill)


def lens(svg, x, y, w, h, colour, light, rx=1.5):
    """A backlit glass window; light is 'off', 'on', 'half' or 'gray'."""
    if light == "gray":
        svg.rect(x, y, w, h, rx, fill=GRAY_GLASS, stroke="#000000", stroke_opacity=0.5,
                 stroke_width=0.5)
        return
    if light == "off":
        fill = svg.linear(0, y, 0, y + h, [(0, mix(colour[2], "#000000", 0.3)),
                                           (1, colour[2])])
        svg.rect(x, y, w, h, rx, fill=fill, stroke="#000000", stroke_opacity=0.7,
                 stroke_width=0.5)
        return
    strength = 1.0 if light == "on" else 0.55
    glow(svg, x, y, w, h, min(w, h) * 0.9 + 1.5, colour, strength)
    core = mix(colour[0], colour[1], 0.55) if light == "on" else mix(colour[0], colour[2], 0.35)
    edge = colour[0] if light == "on" else mix(colour[0], colour[2], 0.6)
    fill = svg.radial(x + w / 2, y + h / 2, max(w, h) / 2,
                      [(0, core), (1, edge)])
    svg.rect(x, y, w, h, rx, fill=fill, stroke=mix(edge, "#000000", 0.5), stroke_width=0.5)


def round_lens(svg, cx, cy, r, colour, light):
    """A round LED of radius r."""
    if light == "gray":
        svg.circle(cx, cy, r, fill=GRAY_GLASS, stroke="#000000", stroke_opacity=0.5,
                   stroke_width=0.5)
        return
    if light == "off":
        fill = svg.radial(cx, cy - r * 0.3, r, [(0, mix(colour[2], "#ffffff", 0.12)),
                                                (1, mix(colour[2], "#000000", 0.35))])
        svg.circle(cx, cy, r, fill=fill, stroke="#000000", stroke_opacity=0.75, stroke_width=0.5)
        return
    strength = 1.0 if light == "on" else 0.55
    halo = svg.radial(cx, cy, r * 2.1, [(0, colour[0], 0.6 * strength), (1, colour[0], 0)])
    svg.circle(cx, cy, r * 2.1, fill=halo)
    core = colour[1] if light == "on" else mix(colour[0], colour[2], 0.2)
    edge = colour[0] if light == "on" else mix(colour[0], colour[2], 0.6)
    fill = svg.radial(cx, cy, r, [(0, core), (0.45, mix(core, edge, 0.6)), (1, edge)])
    svg.circle(cx, cy, r, fill=fill, stroke=mix(edge, "#000000", 0.55), stroke_width=0.5)


def reel(svg, cx, cy, r, ring, hub, window="none", spoke_holes=3):
    """A tape reel seen face on: a ring with round holes around a hub."""
    svg.circle(cx, cy, r, fill=ring)
    hole_r = r * 0.27
    for k in range(spoke_holes):
        a = math.radians(-90 + k * 360 / spoke_holes)
        svg.circle(cx + math.cos(a) * r * 0.55, cy + math.sin(a) * r * 0.55, hole_r, fill=window)
    svg.circle(cx, cy, r * 0.2, fill=hub)


def wave_path(x0, x1, y, amp, periods, decay=0.0, steps_per_period=16, sign=-1):
    """A sine along y from x0 to x1 whose amplitude changes by -decay over its length; sign -1
    starts upwards, +1 downwards.  Returns path data."""
    n = int(periods * steps_per_period)
    pts = []
    for i in range(n + 1):
        t = i / n
        a = amp * (1 - decay * t)
        pts.append((x0 + (x1 - x0) * t, y + sign * a * math.sin(2 * math.pi * periods * t)))
    return "M" + " L".join("%.2f %.2f" % p for p in pts)


def mark(svg, x, y, size, ring="#e8ebef", wave=AMBER[0], window="#1b1c1f"):
    """The program's mark in a size-by-size box: a reel whose tape runs out as a growing wave."""
    s = size / 64.0
    cx, cy, r = x + 22 * s, y + 28 * s, 18 * s
    tape = cy + r
    width = 3.2 * s
    svg.path("M%.2f %.2f H%.2f" % (cx, tape, x + 34 * s), stroke=wave, stroke_width=width,
             fill="none", stroke_linecap="round")
    svg.path(wave_path(x + 34 * s, x + 61 * s, tape, 5 * s, 2.0, -0.9, sign=1), stroke=wave,
             stroke_width=width, fill="none", stroke_linecap="round", stroke_linejoin="round")
    reel(svg, cx, cy, r, ring, window, window)
    svg.circle(cx, cy, r * 0.2, fill=wave)
