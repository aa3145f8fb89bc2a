"""Small SVG writer for the program's pictures.

Everything written here stays inside what the Qt SVG renderer draws (SVG Tiny 1.2): shapes, paths,
linear and radial gradients in user space, plain presentation attributes.  Words are written as
outlines taken from Liberation Sans, so the pictures look the same whatever fonts a machine has.
"""

import os
import subprocess

TOOL = os.environ.get("PICTURETOOL", "/tmp/picturetool")
FONTS = {
    "bold": "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
    "regular": "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
}
# Capital height of Liberation Sans as a share of the pixel size; sizes below are chosen by the
# capital height so the words sit on whole pixels.
CAP = 1409 / 2048

_outlines = {}


def outline(text, cap, weight="bold", tracking=0.0):
    """Returns (advance, path data) of text whose capitals are cap pixels high."""
    key = (text, cap, weight, tracking)
    if key not in _outlines:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        out = subprocess.run(
            [TOOL, "text", FONTS[weight], "%.4f" % (cap / CAP), text, str(tracking)],
            check=True, capture_output=True, text=True, env=env).stdout.split("\n")
        _outlines[key] = (float(out[0]), out[1])
    return _outlines[key]


def fmt(v):
    if isinstance(v, float):
        s = ("%.3f" % v).rstrip("0").rstrip(".")
        return "0" if s in ("-0", "") else s
    return str(v)


def attrs(**kw):
    parts = []
    for k, v in kw.items():
        if v is None:
            continue
        parts.append('%s="%s"' % (k.rstrip("_").replace("_", "-"), fmt(v)))
    return " ".join(parts)


def mix(c1, c2, t):
    """Colour between c1 (t = 0) and c2 (t = 1)."""
    a = [int(c1[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(c2[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join("%02x" % round(x + (y - x) * t) for x, y in zip(a, b))


class Svg:
    def __init__(self, width, height, title):
        self.width, self.height, self.title = width, height, title
        self.defs = []
        self.body = []
        self._ids = 0

    def _id(self, stem):
        self._ids += 1
        return "%s%d" % (stem, self._ids)

    def linear(self, x1, y1, x2, y2, stops):
        """stops: list of (offset, colour) or (offset, colour, opacity); returns a fill url."""
        gid = self._id("g")
        self.defs.append('<linearGradient id="%s" gradientUnits="userSpaceOnUse" %s>%s'
                         '</linearGradient>' % (gid, attrs(x1=x1, y1=y1, x2=x2, y2=y2),
                                                self._stops(stops)))
        return "url(#%s)" % gid

    def radial(self, cx, cy, r, stops, fx=None, fy=None):
        gid = self._id("r")
        self.defs.append('<radialGradient id="%s" gradientUnits="userSpaceOnUse" %s>%s'
                         '</radialGradient>' % (gid, attrs(cx=cx, cy=cy, r=r, fx=fx, fy=fy),
                                                self._stops(stops)))
        return "url(#%s)" % gid

    @staticmethod
    def _stops(stops):
        out = []
        for s in stops:
            opacity = s[2] if len(s) > 2 else None
            out.append("<stop %s/>" % attrs(offset=s[0], stop_color=s[1], stop_opacity=opacity))
        return "".join(out)

    def add(self, element):
        self.body.append(element)

    def rect(self, x, y, w, h, rx=None, **kw):
        self.add("<rect %s/>" % attrs(x=x, y=y, width=w, height=h, rx=rx, **kw))

    def circle(self, cx, cy, r, **kw):
        self.add("<circle %s/>" % attrs(cx=cx, cy=cy, r=r, **kw))

    def ellipse(self, cx, cy, rx, ry, **kw):
        self.add("<ellipse %s/>" % attrs(cx=cx, cy=cy, rx=rx, ry=ry, **kw))

    def path(self, d, **kw):
        self.add("<path %s/>" % attrs(d=d, **kw))

    def line(self, x1, y1, x2, y2, **kw):
        self.add("<line %s/>" % attrs(x1=x1, y1=y1, x2=x2, y2=y2, **kw))

    def polygon(self, points, **kw):
        pts = " ".join("%s,%s" % (fmt(x), fmt(y)) for x, y in points)
        self.add("<polygon %s/>" % attrs(points=pts, **kw))

    def group(self, transform, build):
        """Runs build() with its elements collected inside a transformed group."""
        saved, self.body = self.body, []
        build()
        inner, self.body = self.body, saved
        self.add('<g transform="%s">%s</g>' % (transform, "".join(inner)))

    def words(self, text, cap, x, y, anchor="middle", fill="#eef0f2", weight="bold",
              tracking=0.0, shadow=0.55, **kw):
        """Word outline with its baseline at y; a dark copy one pixel lower reads as engraving."""
        width, d = outline(text, cap, weight, tracking)
        left = x - width / 2 if anchor == "middle" else (x - width if anchor == "end" else x)
        left = float(round(left))  # a word then renders alike wherever it is centred
        if shadow:
            self.add('<path transform="translate(%s,%s)" %s/>'
                     % (fmt(left), fmt(y + 1.0), attrs(d=d, fill="#000000",
                                                       fill_opacity=shadow)))
        self.add('<path transform="translate(%s,%s)" %s/>'
                 % (fmt(left), fmt(y), attrs(d=d, fill=fill, **kw)))
        return width

    def text_width(self, text, cap, weight="bold", tracking=0.0):
        return outline(text, cap, weight, tracking)[0]

    def save(self, path):
        head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
                'width="%d" height="%d" viewBox="0 0 %d %d">\n'
                % (self.width, self.height, self.width, self.height))
        title = "<title>%s</title>\n" % self.title
        defs = "<defs>\n%s\n</defs>\n" % "\n".join(self.defs) if self.defs else ""
        with open(path, "w", encoding="utf-8") as f:
            f.write(head + title + defs + "\n".join(self.body) + "\n</svg>\n")
