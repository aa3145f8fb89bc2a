"""Pictures of the switches: transport keys, track selectors, wide switches, protect tab."""

from look import AMBER, GREEN, RED, WORD, WORD_DIM, keycap, lens, round_lens
from svgkit import Svg, mix

TRANSPORT_SIZE = (64, 40)
SELECTOR_SIZE = (16, 16)
WIDE_SIZE = (84, 20)
PROTECT_SIZE = (104, 20)

LIGHT = {"off": "off", "on": "on", "pressed": "half", "grayed": "gray"}


def _symbol(svg, kind, cx, cy, fill):
    if kind == "rec":
        svg.circle(cx, cy, 4.5, fill=fill)
    elif kind == "play":
        svg.polygon([(cx - 4, cy - 5), (cx + 5, cy), (cx - 4, cy + 5)], fill=fill)
    else:
        svg.rect(cx - 4.5, cy - 4.5, 9, 9, fill=fill)


def transport(kind, word, colour, state, title):
    """REC, PLAY and STOP: a lens strip above a symbol and the key's word."""
    w, h = TRANSPORT_SIZE
    svg = Svg(w, h, title)
    dy = keycap(svg, 0, 0, w, h, 4, state)
    light = LIGHT[state]
    if state == "on":
        tint = svg.radial(w / 2, h * 0.35, w * 0.6, [(0, colour[0], 0.22), (1, colour[0], 0)])
        svg.rect(1, 1, w - 2, h - 2, 3.5, fill=tint)
    lens(svg, 10, 6 + dy, w - 20, 4, colour, light)
    cap = 7
    gap = 5
    word_w = svg.text_width(word, cap)
    left = (w - (10 + gap + word_w)) / 2
    baseline = 30 + dy
    if state == "grayed":
        sym, text, shadow = "#55585e", WORD_DIM, 0.3
    elif state == "on":
        sym, text, shadow = mix(colour[0], colour[1], 0.25), WORD, 0.55
    elif state == "pressed":
        sym, text, shadow = mix(colour[0], "#000000", 0.15), WORD, 0.55
    else:
        sym, text, shadow = mix(colour[0], "#6a6d73", 0.45), WORD, 0.55
    _symbol(svg, kind, left + 5, baseline - cap / 2, sym)
    svg.words(word, cap, left + 10 + gap, baseline, anchor="start", fill=text, shadow=shadow)
    return svg


def selector(colour, state, title):
    """A 16-pixel key with a round LED: track record and playback selectors, positioning."""
    w, h = SELECTOR_SIZE
    svg = Svg(w, h, title)
    dy = keycap(svg, 0, 0, w, h, 2.5, state)
    round_lens(svg, 8, 8 + dy * 0.5, 3.5, colour, LIGHT[state])
    return svg


def wide(word, state, title, colour=AMBER):
    """A wide key carrying its word, with an LED at its left end."""
    w, h = WIDE_SIZE
    svg = Svg(w, h, title)
    dy = keycap(svg, 0, 0, w, h, 3, state)
    lens(svg, 6, 6 + dy, 4, 8, colour, LIGHT[state], rx=1)
    grayed = state == "grayed"
    svg.words(word, 6, 13 + (w - 15) / 2, 13 + dy, fill=WORD_DIM if grayed else WORD,
              shadow=0.3 if grayed else 0.55)
    return svg


def _slot(svg, w, h):
    fill = svg.linear(0, 0, 0, h, [(0, "#0c0d0f"), (1, "#25272b")])
    svg.rect(0.5, 0.5, w - 1, h - 1, 3, fill=fill, stroke="#08090a")
    svg.path("M3 %sH%s" % (h - 0.5, w - 3), stroke="#ffffff", stroke_opacity=0.18, fill="none")


def _knob(svg, x, state):
    """The sliding tab of the protect switch, 26 pixels wide, ridged for the finger."""
    y, kw, kh = 2, 26, 16
    if state == "grayed":
        top, bottom, ridge = "#6b6e73", "#55585d", "#45474b"
    elif state == "pressed":
        top, bottom, ridge = "#8d9299", "#a9aeb5", "#5f6368"
    else:
        top, bottom, ridge = "#d5d9df", "#8f949b", "#62666c"
    fill = svg.linear(0, y, 0, y + kh, [(0, top), (1, bottom)])
    svg.rect(x + 0.5, y + 0.5, kw - 1, kh - 1, 2, fill=fill, stroke="#101113")
    for k in range(5):
        rx = x + 7 + k * 3
        svg.path("M%s %sV%s" % (rx, y + 4, y + kh - 4), stroke=ridge, stroke_width=1,
                 fill="none")


def protect(state, title):
    """The protect tab: off shows the word PROTECTED, on leaves the recording writable."""
    w, h = PROTECT_SIZE
    svg = Svg(w, h, title)
    _slot(svg, w, h)
    if state == "off":
        plate = svg.linear(0, 3, 0, 17, [(0, "#d8392b"), (1, "#8e1b13")])
        svg.rect(31, 3, 70, 14, 1.5, fill=plate, stroke="#3d0905", stroke_width=0.5)
        svg.words("PROTECTED", 6, 66, 13, fill="#ffffff", shadow=0.45)
        _knob(svg, 2, state)
    elif state == "on":
        svg.words("RECORDABLE", 6, 40, 13, fill="#9fa4ab", shadow=0.6)
        _knob(svg, w - 28, state)
    elif state == "pressed":
        _knob(svg, (w - 26) // 2, state)
    else:
        _knob(svg, 2, state)
    return svg


def catalogue():
    """(file name, svg, size, use) for every switch picture."""
    items = []
    keys = [("rec", "REC", RED, "REC (`RecordSelect`), list `ImagesTransportButtons`"),
            ("play", "PLAY", GREEN, "PLAY (`Play`), list `ImageTransportButtons2`"),
            ("stop", "STOP", AMBER, "STOP (`Stopp`), list `ImagesTransportButtons3`")]
    index = {"off": 1, "on": 2, "pressed": 3, "grayed": 4}
    for kind, word, colour, use in keys:
        for state in ("off", "on", "pressed", "grayed"):
            name = "%s-%s" % (kind, state)
            items.append((name, transport(kind, word, colour, state, "%s key, %s" % (word, state)),
                          "%s, picture %d (%s)" % (use, index[state], state)))
    for state in ("off", "on", "pressed", "grayed"):
        name = "play-rec-%s" % state
        use = ("PLAY in record mode: picture 5 of `ImageTransportButtons2`, PLAY's `ImageOn` "
               "while REC is on" if state == "on" else
               "PLAY in record mode, %s (spare: PLAY keeps its plain %s picture)" % (state, state))
        items.append((name, transport("play", "PLAY", RED, state, "PLAY key in record mode, "
                                      + state), use))

    sel = [("select-play", GREEN, {"off": 1, "on": 3, "pressed": 5},
            "track playback selector `chPlayback` and `PositioningSwitch`, list `ImageList2`"),
           ("select-rec", RED, {"off": 2, "on": 4, "pressed": 6},
            "track record selector `chRecord`, list `ImageList2`")]
    for stem, colour, idx, use in sel:
        for state in ("off", "on", "pressed"):
            items.append(("%s-%s" % (stem, state), selector(colour, state, stem + " " + state),
                          "%s, picture %d (%s)" % (use, idx[state], state)))
    items.append(("select-grayed", selector(GREEN, "grayed", "selector grayed"),
                  "every `ImageList2` switch grayed, picture 7"))

    switches = [("delay", "DELAY", "DELAY", 1, "`DelayedRecording`"),
                ("meters", "METERS", "METERS", 3, "`PlaybackMeters`"),
                ("safe", "SAFE", "SAFE", 5, "`SafeRecord`"),
                ("fast", "FAST", "FAST", 7, "`FastMeters`"),
                ("play-channels", "PLAY MONO", "PLAY STEREO", 9, "`PlaybackChannels`"),
                ("rec-channels", "REC MONO", "REC STEREO", 11, "`RecordChannels`")]
    for stem, off_word, on_word, first, control in switches:
        use = "%s, list `WideButtonImages`" % control
        items.append(("switch-%s-off" % stem, wide(off_word, "off", off_word + " off"),
                      "%s, picture %d (off)" % (use, first)))
        items.append(("switch-%s-on" % stem, wide(on_word, "on", on_word + " on"),
                      "%s, picture %d (on; also its pressed picture)" % (use, first + 1)))
        items.append(("switch-%s-pressed" % stem, wide(on_word, "pressed", on_word + " pressed"),
                      "%s, pressed (spare: the list uses the on picture)" % control))
        items.append(("switch-%s-grayed" % stem, wide(off_word, "grayed", off_word + " grayed"),
                      "%s, grayed (spare: the list has no grayed picture)" % control))

    for state, idx in (("off", 1), ("on", 2), ("pressed", None), ("grayed", None)):
        use = ("`ProtectTab`, list `ImageList4`, picture %d (%s)" % (idx, state) if idx else
               "`ProtectTab`, %s (spare: the list uses picture 2 when pressed and the light grey "
               "fill when grayed)" % state)
        items.append(("protect-%s" % state, protect(state, "protect tab " + state), use))
    return items
