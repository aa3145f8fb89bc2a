"""Pictures other than switches: texture, cassette, logo, splash, icons."""

import random

from look import AMBER, GREEN, INK, RED, WORD, mark, wave_path
from svgkit import Svg, mix

CASSETTE_SIZE = (208, 130)
SPLASH_SIZE = (467, 259)       # the splash window, 7005 x 3885 twips
ABOUT_LOGO_SIZE = (96, 96)
TILE_SIZE = (64, 64)
SOUNDCARD_SIZE = (37, 43)      # 555 x 645 twips
TOOL_SIZE = (24, 24)

# Free areas of cassette.svg that the main window covers with its own controls.
TIME_WINDOW = (64, 13, 80, 18)     # lTimePosition
PROGRESS_GROOVE = (24, 78, 160, 9)  # Progress

PANEL = "#2e3034"


def brushed(svg, x, y, w, h, seed, base=PANEL, rows_per_px=2, strength=1.0, area_per_streak=90):
    """Brushed metal: hairlines along x.  Each hairline that runs off the right edge comes back in
    at the left, so a tile of full width repeats without a seam."""
    rnd = random.Random(seed)
    svg.rect(x, y, w, h, fill=base)
    step = 1.0 / rows_per_px
    for i in range(int(h * rows_per_px)):
        v = rnd.gauss(0, 1)
        svg.rect(x, y + i * step, w, step, fill="#ffffff" if v > 0 else "#000000",
                 fill_opacity=round(min(abs(v) * 0.03, 0.09) * strength, 3))
    for _ in range(int(w * h / area_per_streak)):
        row = y + rnd.randrange(int(h * rows_per_px)) * step
        start = rnd.uniform(0, w)
        length = rnd.uniform(w * 0.15, w * 0.7)
        colour = "#ffffff" if rnd.random() < 0.55 else "#000000"
        opacity = round(rnd.uniform(0.04, 0.11) * strength, 3)
        first = min(length, w - start)
        svg.rect(x + start, row, first, step, fill=colour, fill_opacity=opacity)
        if length > first:
            svg.rect(x, row, length - first, step, fill=colour, fill_opacity=opacity)


def texture():
    w, h = TILE_SIZE
    svg = Svg(w, h, "panel texture tile")
    brushed(svg, 0, 0, w, h, seed=11, strength=0.75)
    return svg


def _screw(svg, cx, cy):
    fill = svg.radial(cx - 1, cy - 1, 3.2, [(0, "#c9ccd1"), (1, "#4b4e53")])
    svg.circle(cx, cy, 2.6, fill=fill, stroke=INK, stroke_width=0.6)
    svg.line(cx - 1.7, cy + 1.0, cx + 1.7, cy - 1.0, stroke="#26282b", stroke_width=0.8)


def _tape_pack(svg, cx, cy, r):
    pack = svg.radial(cx, cy, r, [(0, "#5a4132"), (0.8, "#3c2a21"), (1, "#2a1d17")])
    svg.circle(cx, cy, r, fill=pack)
    hub = svg.radial(cx - 1.5, cy - 1.5, 8, [(0, "#f2f2ee"), (1, "#a9aba8")])
    svg.circle(cx, cy, 7, fill=hub, stroke="#1a1a1a", stroke_width=0.6)
    svg.circle(cx, cy, 3.6, fill="#121315")
    for k in range(6):
        svg.group("rotate(%d %s %s)" % (k * 60, cx, cy),
                  lambda: svg.rect(cx - 0.8, cy - 3.7, 1.6, 1.8, fill="#e6e6e2"))


def _cassette_body(svg):
    w, h = CASSETTE_SIZE
    body = svg.linear(0, 0, 0, h, [(0, "#44474d"), (0.5, "#2c2e33"), (1, "#1c1d21")])
    svg.rect(0.5, 0.5, w - 1, h - 1, 8, fill=body, stroke=INK)
    svg.path("M8 1.5H%s" % (w - 8), stroke="#ffffff", stroke_opacity=0.25, fill="none")
    for cx, cy in ((7.5, 7.5), (w - 7.5, 7.5), (7.5, h - 7.5), (w - 7.5, h - 7.5)):
        _screw(svg, cx, cy)
    # the label
    label = svg.linear(0, 8, 0, 90, [(0, "#26282d"), (1, "#1b1c20")])
    svg.rect(14.5, 8.5, w - 29, 82, 4, fill=label, stroke="#0a0b0c")
    # the tape window with the two reels showing through it
    svg.rect(52.5, 34.5, 103, 40, 6, fill="#0c0d0f", stroke="#000000")
    _tape_pack(svg, 78, 54.5, 17)
    _tape_pack(svg, 130, 54.5, 12)
    glass = svg.linear(0, 35, 0, 74, [(0, "#ffffff", 0.14), (0.45, "#ffffff", 0.03),
                                      (1, "#ffffff", 0.0)])
    svg.rect(53, 35, 102, 39, 5.5, fill=glass)
    # the head opening along the bottom edge
    svg.polygon([(44, h - 0.5), (54, 97.5), (w - 54, 97.5), (w - 44, h - 0.5)],
                fill="#17181b", stroke=INK)
    for cx in (70, w - 70):
        svg.circle(cx, 116, 4, fill="#050506", stroke="#3a3c40", stroke_width=0.6)
    for x in (87, 115):
        svg.rect(x, 111, 6, 6, fill="#050506", stroke="#3a3c40", stroke_width=0.6)
    svg.rect(100, 103, 8, 4, fill="#050506")


def _stripes(svg, y):
    svg.rect(15, y, 178, 2, fill=AMBER[0], fill_opacity=0.85)
    svg.rect(15, y + 3, 178, 2, fill=RED[0], fill_opacity=0.8)


def _logo_line(svg, cx, baseline, cap, mark_size, word_fill=WORD):
    word_w = svg.text_width("TAMRIX", cap, tracking=cap * 0.12)
    total = mark_size + cap * 0.5 + word_w
    left = cx - total / 2
    mark(svg, left, baseline - mark_size * 0.8, mark_size)
    svg.words("TAMRIX", cap, left + mark_size + cap * 0.5, baseline, anchor="start",
              fill=word_fill, tracking=cap * 0.12)


def cassette():
    svg = Svg(*CASSETTE_SIZE, "cassette holding the run's time and progress")
    _cassette_body(svg)
    x, y, w, h = TIME_WINDOW
    lcd = svg.linear(0, y, 0, y + h, [(0, "#070b08"), (1, "#0f1a13")])
    svg.rect(x + 0.5, y + 0.5, w - 1, h - 1, 2, fill=lcd, stroke="#000000")
    svg.path("M%s %sH%s" % (x + 2, y + h + 0.5, x + w - 2), stroke="#ffffff",
             stroke_opacity=0.15, fill="none")
    x, y, w, h = PROGRESS_GROOVE
    svg.rect(x + 0.5, y + 0.5, w - 1, h - 1, 2, fill="#08090a", stroke="#000000")
    svg.path("M%s %sH%s" % (x + 2, y + h + 0.5, x + w - 2), stroke="#ffffff",
             stroke_opacity=0.15, fill="none")
    return svg


def cassette_logo():
    svg = Svg(*CASSETTE_SIZE, "cassette with the Tamrix logo")
    _cassette_body(svg)
    _logo_line(svg, 104, 28, 11, 22)
    _stripes(svg, 79)
    return svg


def logo_plate():
    w, h = CASSETTE_SIZE
    svg = Svg(w, h, "Tamrix logo plate")
    brushed(svg, 0, 0, w, h, seed=23, base="#2b2d31", strength=0.6,
            area_per_streak=250)
    svg.rect(0.5, 0.5, w - 1, h - 1, fill="none", stroke=INK)
    svg.path("M1.5 %sV1.5H%s" % (h - 1.5, w - 1.5), stroke="#ffffff", stroke_opacity=0.2,
             fill="none")
    mark(svg, 12, 30, 64)
    svg.words("TAMRIX", 16, 84, 68, anchor="start", tracking=1.5)
    svg.words("MULTITRACK", 6, 85, 84, anchor="start", fill="#b7bcc4", tracking=1.2)
    svg.words("SOUND RECORDER", 6, 85, 94, anchor="start", fill="#b7bcc4", tracking=1.2)
    return svg


def splash():
    w, h = SPLASH_SIZE
    svg = Svg(w, h, "Tamrix splash")
    brushed(svg, 0, 0, w, h, seed=31, base="#2a2c30", rows_per_px=1, strength=0.5,
            area_per_streak=500)
    shade = svg.linear(0, 0, 0, h, [(0, "#ffffff", 0.07), (0.5, "#000000", 0.0),
                                    (1, "#000000", 0.35)])
    svg.rect(0, 0, w, h, fill=shade)
    svg.rect(0.5, 0.5, w - 1, h - 1, fill="none", stroke=INK)
    svg.path("M1.5 %sV1.5H%s" % (h - 1.5, w - 1.5), stroke="#ffffff", stroke_opacity=0.22,
             fill="none")
    mark(svg, 34, 30, 128)
    svg.words("TAMRIX", 40, 182, 100, anchor="start", tracking=4.0)
    svg.rect(184, 114, 250, 2, fill=AMBER[0])
    svg.rect(184, 118, 250, 2, fill=RED[0], fill_opacity=0.85)
    svg.words("MULTITRACK DIGITAL SOUND RECORDER", 8, 184, 140, anchor="start",
              fill="#c5cad1", tracking=1.0)
    # Band along the bottom for the legal line, which the window writes itself.
    svg.rect(1, h - 28, w - 2, 27, fill="#000000", fill_opacity=0.35)
    svg.path("M1 %sH%s" % (h - 28.5, w - 1), stroke="#ffffff", stroke_opacity=0.12, fill="none")
    return svg


def _badge(svg, w, h, face_top, face_bottom, edge):
    face = svg.linear(0, 0, 0, h, [(0, face_top), (1, face_bottom)])
    svg.rect(0.5, 0.5, w - 1, h - 1, w * 0.18, fill=face, stroke=edge)
    svg.path("M%s 1.5H%s" % (w * 0.18, w - w * 0.18), stroke="#ffffff", stroke_opacity=0.3,
             fill="none")


def about_logo():
    w, h = ABOUT_LOGO_SIZE
    svg = Svg(w, h, "Tamrix logo")
    _badge(svg, w, h, "#484b51", "#1d1e22", INK)
    mark(svg, 17, 6, 64)
    svg.words("TAMRIX", 11, w / 2, 86, tracking=1.5)
    return svg


def about_logo_reverse():
    w, h = ABOUT_LOGO_SIZE
    svg = Svg(w, h, "Tamrix logo, reverse side")
    _badge(svg, w, h, "#ffcf5c", "#e0900f", "#5a3a06")
    mark(svg, 17, 6, 64, ring="#1e1f23", wave="#b3261e", window="#f2b43a")
    svg.words("TAMRIX", 11, w / 2, 86, fill="#1e1f23", tracking=1.5, shadow=0.0)
    return svg


def app_icon():
    svg = Svg(48, 48, "Tamrix")
    _badge(svg, 48, 48, "#484b51", "#1d1e22", INK)
    mark(svg, 3, 4, 44)
    return svg


def soundcard():
    w, h = SOUNDCARD_SIZE
    svg = Svg(w, h, "sound card")
    # bracket with its sockets
    bracket = svg.linear(0, 0, 7, 0, [(0, "#e2e5e9"), (1, "#8d9299")])
    svg.rect(0.5, 0.5, 6, h - 1, 1, fill=bracket, stroke=INK, stroke_width=0.8)
    for cy, colour in ((9, "#59c24b"), (17, "#e36aa3"), (25, "#4f8fe0")):
        svg.circle(3.5, cy, 2.3, fill=colour, stroke=INK, stroke_width=0.6)
        svg.circle(3.5, cy, 0.9, fill="#111111")
    # board
    board = svg.linear(0, 0, 0, h, [(0, "#2f7a4b"), (1, "#1d5533")])
    svg.rect(7.5, 2.5, 28, 32, 1.5, fill=board, stroke=INK, stroke_width=0.8)
    for y in (6, 29):
        svg.line(9, y, 34, y, stroke="#8fd1a6", stroke_opacity=0.35, stroke_width=0.6)
    svg.rect(14, 10, 13, 13, fill="#15161a", stroke="#000000", stroke_width=0.5)
    for k in range(5):
        svg.line(15.5 + k * 2.5, 8.5, 15.5 + k * 2.5, 10, stroke="#d9c27a", stroke_width=0.7)
        svg.line(15.5 + k * 2.5, 23, 15.5 + k * 2.5, 24.5, stroke="#d9c27a", stroke_width=0.7)
    mark(svg, 15, 11, 11, ring="#9ea3aa", wave=AMBER[0], window="#15161a")
    svg.rect(29, 9, 4, 6, fill="#15161a")
    svg.rect(29, 18, 4, 4, fill="#d0d3d7")
    svg.circle(11, 27, 1.8, fill="#1d3fa0", stroke="#000000", stroke_width=0.4)
    # edge connector
    svg.rect(12.5, 34.5, 20, 6, fill="#1d5533", stroke=INK, stroke_width=0.6)
    for k in range(8):
        svg.rect(13.5 + k * 2.4, 35.5, 1.4, 4.5, fill="#e8c45a")
    return svg


# --- toolbar icons: pictograms with dark outlines so they read on light and dark bars ---------

LIGHT_METAL = ("#f6f7f9", "#c8cdd4")


def _outlined_stroke(svg, d, colour, width=2.0, cap="round"):
    svg.path(d, stroke=INK, stroke_width=width + 2, fill="none", stroke_linecap=cap,
             stroke_linejoin="round")
    svg.path(d, stroke=colour, stroke_width=width, fill="none", stroke_linecap=cap,
             stroke_linejoin="round")


def _page(svg, x0, y0, x1, y1, fold):
    fill = svg.linear(0, y0, 0, y1, [(0, LIGHT_METAL[0]), (1, LIGHT_METAL[1])])
    svg.path("M%s %sH%sL%s %sV%sH%sZ" % (x0, y0, x1 - fold, x1, y0 + fold, y1, x0), fill=fill,
             stroke=INK, stroke_linejoin="round")
    svg.path("M%s %sV%sH%sZ" % (x1 - fold, y0, y0 + fold, x1), fill="#aab0b8", stroke=INK,
             stroke_linejoin="round")


def _badge_circle(svg, cx, cy, r, colour):
    fill = svg.radial(cx - r * 0.3, cy - r * 0.4, r * 1.3, [(0, mix(colour, "#ffffff", 0.35)),
                                                           (1, mix(colour, "#000000", 0.2))])
    svg.circle(cx, cy, r, fill=fill, stroke=INK)


def tool_new():
    svg = Svg(*TOOL_SIZE, "New")
    _page(svg, 4.5, 1.5, 17.5, 20.5, 4)
    _badge_circle(svg, 17, 17, 5.5, "#2f9e44")
    svg.path("M17 14V20M14 17H20", stroke="#ffffff", stroke_width=1.8, fill="none")
    return svg


def tool_open():
    svg = Svg(*TOOL_SIZE, "Open")
    svg.path("M1.5 5.5H8.5L10.5 7.5H19.5V19.5H1.5Z", fill="#b87a17", stroke=INK,
             stroke_linejoin="round")
    svg.rect(4.5, 3.5, 12, 9, fill=LIGHT_METAL[0], stroke=INK)
    front = svg.linear(0, 10, 0, 20, [(0, "#ffd36e"), (1, "#e39a1f")])
    svg.path("M1.5 19.5L4.5 10.5H22.5L19.5 19.5Z", fill=front, stroke=INK,
             stroke_linejoin="round")
    return svg


def tool_close():
    svg = Svg(*TOOL_SIZE, "Close")
    fill = svg.linear(0, 3, 0, 21, [(0, LIGHT_METAL[0]), (1, LIGHT_METAL[1])])
    svg.path("M12 3.5L20.5 13.5H3.5Z", fill=fill, stroke=INK, stroke_linejoin="round")
    svg.rect(3.5, 16.5, 17, 4, fill=fill, stroke=INK)
    return svg


def tool_erase():
    svg = Svg(*TOOL_SIZE, "Erase")

    def eraser():
        svg.rect(3.5, 8.5, 7, 8, fill=LIGHT_METAL[0], stroke=INK)
        fill = svg.linear(10, 8, 10, 17, [(0, "#ff6b5e"), (1, "#c4281c")])
        svg.rect(10.5, 8.5, 11, 8, fill=fill, stroke=INK)

    svg.group("rotate(-40 12 12.5)", eraser)
    _outlined_stroke(svg, "M3 21.5H21", "#c8cdd4", width=1.0, cap="butt")
    return svg


def tool_mixdown():
    svg = Svg(*TOOL_SIZE, "Mixdown")
    for y in (5, 12, 19):
        _outlined_stroke(svg, "M2.5 %s C8 %s 9 12 14 12" % (y, y), AMBER[0], width=1.6)
    svg.polygon([(13.5, 7), (21.5, 12), (13.5, 17)], fill=LIGHT_METAL[0], stroke=INK,
                stroke_linejoin="round")
    return svg


def tool_wave():
    svg = Svg(*TOOL_SIZE, "Graph")
    svg.rect(1.5, 3.5, 21, 17, 2, fill="#2a2c30", stroke=INK)
    svg.rect(3.5, 5.5, 17, 13, fill="#0b140e", stroke="#000000", stroke_width=0.5)
    svg.line(3.5, 12, 20.5, 12, stroke=GREEN[0], stroke_opacity=0.3, stroke_width=0.5)
    svg.path(wave_path(4, 20, 12, 4.5, 2.0, 0.5), stroke=GREEN[0], stroke_width=1.3,
             fill="none", stroke_linejoin="round")
    return svg


def tool_options():
    svg = Svg(*TOOL_SIZE, "Options")
    for y, x, colour in ((5, 15, LIGHT_METAL[0]), (12, 7, AMBER[0]), (19, 12, LIGHT_METAL[0])):
        _outlined_stroke(svg, "M3 %sH21" % y, "#6b7078", width=1.0, cap="butt")
        svg.rect(x - 2.5, y - 3.5, 5, 7, 1, fill=colour, stroke=INK)
    return svg


def tool_sound():
    svg = Svg(*TOOL_SIZE, "Sound")
    fill = svg.linear(0, 5, 0, 20, [(0, LIGHT_METAL[0]), (1, LIGHT_METAL[1])])
    svg.path("M2.5 9.5H6.5L11.5 4.5V19.5L6.5 14.5H2.5Z", fill=fill, stroke=INK,
             stroke_linejoin="round")
    _outlined_stroke(svg, "M14.5 9 A4 4 0 0 1 14.5 15", AMBER[0], width=1.5)
    _outlined_stroke(svg, "M17.5 6 A8 8 0 0 1 17.5 18", AMBER[0], width=1.5)
    return svg


def tool_help():
    svg = Svg(*TOOL_SIZE, "Help")
    _badge_circle(svg, 12, 12, 10, "#e89a18")
    svg.words("?", 11, 12, 17.5, fill="#ffffff", shadow=0.5)
    return svg


# --- file browser icons ----------------------------------------------------------------------

def file_icon(size, recording):
    svg = Svg(size, size, "recording" if recording else "other file")
    if size == 32:
        _page(svg, 5.5, 1.5, 26.5, 30.5, 6)
        if recording:
            svg.rect(8, 10, 16, 16, 2, fill="#2a2c30")
            mark(svg, 8, 10, 16)
        else:
            for k in range(5):
                svg.line(9, 12 + k * 3.5, 23, 12 + k * 3.5, stroke="#8a9099", stroke_width=1.2)
    else:
        _page(svg, 2.5, 0.5, 13.5, 15.5, 3)
        if recording:
            svg.path(wave_path(4, 12, 10, 3, 1.5, 0.3), stroke="#c47d0e", stroke_width=1.4,
                     fill="none", stroke_linejoin="round")
        else:
            for k in range(3):
                svg.line(5, 7.5 + k * 2.5, 11, 7.5 + k * 2.5, stroke="#8a9099")
    return svg


def catalogue():
    """(file name, svg, use) for every picture of this module."""
    items = [
        ("texture", texture(), "tiled over the position panel `pPosition` and the help panel "
         "`pHelp` (picture of `pTile(0)`)"),
        ("cassette", cassette(), "`iCasette`, shown while the engine runs; `lTimePosition` sits on "
         "the dark window at (%d, %d, %d x %d), `Progress` in the groove at (%d, %d, %d x %d)"
         % (TIME_WINDOW + PROGRESS_GROOVE)),
        ("cassette-logo", cassette_logo(), "`iCassetteAndLogo`, shown while a recording is open "
         "and idle"),
        ("logo", logo_plate(), "`iCasetteLogo`, shown while no recording is open"),
        ("splash", splash(), "background of the splash window `fStartup`; `lVersion` goes below the "
         "subtitle (about y 160 to 180) and the legal line on the dark band along the bottom "
         "(y 231 to 259)"),
        ("about-logo", about_logo(), "about box `fAbout`, `Image1`"),
        ("about-logo-reverse", about_logo_reverse(), "about box `fAbout`, `Image3` (the other side "
         "of the logo, shown after a click)"),
        ("app-icon", app_icon(), "window icon of every window"),
        ("soundcard", soundcard(), "sound card dialog `fSoundCard`, `iSound`"),
        ("file-recording-32", file_icon(32, True), "file browser `fNewFile`, large icon 1 "
         "(a recording)"),
        ("file-other-32", file_icon(32, False), "file browser `fNewFile`, large icon 2 "
         "(any other file)"),
        ("file-recording-16", file_icon(16, True), "file browser `fNewFile`, small icon 1"),
        ("file-other-16", file_icon(16, False), "file browser `fNewFile`, small icon 2"),
    ]
    tools = [("new", tool_new, "New"), ("open", tool_open, "Open"), ("close", tool_close, "Close"),
             ("erase", tool_erase, "Erase"), ("mixdown", tool_mixdown, "Mixdown"),
             ("wave", tool_wave, "Wave"), ("options", tool_options, "Options"),
             ("sound", tool_sound, "Sound"), ("help", tool_help, "Help")]
    for stem, make, key in tools:
        items.append(("tool-%s" % stem, make(), "toolbar `MainToolbar`, picture \"%s\" of "
                      "`ImageList1`" % key))
    return items
