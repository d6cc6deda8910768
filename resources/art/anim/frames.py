#!/usr/bin/env python3
"""Writes the frames of drivesweep's GIF animations as SVG files.

    python3 frames.py OUTDIR

For each animation it creates OUTDIR/<name>/f000.svg, f001.svg, ... and prints
one line "<name> <width> <height> <delay>" (delay per frame in 1/100 s).
scripts/render-art.sh renders the frames and joins them into
resources/images/resource/<name>.gif.

All animations share the palette of the still images: accent #3C6ADE, its
lighter and darker steps, and the pale disc #EEF3FE they sit on.
"""
import math
import os
import sys

ACCENT = "#3C6ADE"
ACCENT_DARK = "#2F56BE"
ACCENT_MID = "#4A76E6"
TINT = "#A9C0F3"
TINT_PALE = "#DCE6FB"
DISC = "#EEF3FE"
RING = "#C9D8F8"
HIGHLIGHT = "#9DCCFC"


def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">\n{body}\n</svg>\n')


def f(v):
    """Short, stable number text."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def polar(cx, cy, r, deg):
    """Point at angle deg, clockwise from twelve o'clock."""
    a = math.radians(deg)
    return cx + r * math.sin(a), cy - r * math.cos(a)


def star(cx, cy, r, fill, opacity=1.0):
    k = r * 0.18
    d = (f"M{f(cx)} {f(cy - r)} Q{f(cx + k)} {f(cy - k)} {f(cx + r)} {f(cy)} "
         f"Q{f(cx + k)} {f(cy + k)} {f(cx)} {f(cy + r)} "
         f"Q{f(cx - k)} {f(cy + k)} {f(cx - r)} {f(cy)} "
         f"Q{f(cx - k)} {f(cy - k)} {f(cx)} {f(cy - r)} Z")
    return f'<path d="{d}" fill="{fill}" fill-opacity="{f(opacity)}"/>'


# --- scanning: a radar sweep over the drive ---------------------------------

def scanning(t):
    cx = cy = 50
    sweep = 360 * t
    parts = [f'<circle cx="50" cy="50" r="47" fill="{DISC}"/>',
             f'<path d="M50 8 V92 M8 50 H92" stroke="{TINT_PALE}" stroke-width="1"/>']
    for r in (14, 28, 42):
        parts.append(f'<circle cx="50" cy="50" r="{r}" fill="none" stroke="{RING}" stroke-width="1.2"/>')
    # Fading wedge behind the beam, built from nested wedges that all start
    # at the beam, so no seams show between the steps.
    slices = 14

    def trail(i):
        return 0.42 * (1 - i / slices) ** 1.6

    x2, y2 = polar(cx, cy, 43, sweep)
    for i in range(slices):
        x1, y1 = polar(cx, cy, 43, sweep - (i + 1) * 6)
        op = trail(i) - trail(i + 1)
        parts.append(f'<path d="M50 50 L{f(x1)} {f(y1)} A43 43 0 0 1 {f(x2)} {f(y2)} Z" '
                     f'fill="{ACCENT}" fill-opacity="{f(op)}"/>')
    # Finds light up as the beam passes and fade during the rest of the turn.
    for ang, rad in ((64, 31), (152, 20), (236, 37), (318, 24)):
        since = (sweep - ang) % 360
        op = max(0.0, 1 - since / 250)
        if op <= 0:
            continue
        x, y = polar(cx, cy, rad, ang)
        parts.append(f'<circle cx="{f(x)}" cy="{f(y)}" r="6.5" fill="{ACCENT}" fill-opacity="{f(0.18 * op)}"/>')
        parts.append(f'<circle cx="{f(x)}" cy="{f(y)}" r="3.2" fill="{ACCENT}" fill-opacity="{f(op)}"/>')
    bx, by = polar(cx, cy, 43, sweep)
    parts.append(f'<path d="M50 50 L{f(bx)} {f(by)}" stroke="{ACCENT}" stroke-width="2.2" stroke-linecap="round"/>')
    parts.append(f'<circle cx="50" cy="50" r="6" fill="{ACCENT}"/>')
    parts.append('<circle cx="50" cy="50" r="2.2" fill="#FFFFFF"/>')
    return svg(100, 100, "\n".join(parts))


# --- cleaning: a broom sweeping, dust flying off ----------------------------

def cleaning(t):
    phase = 2 * math.pi * t
    swing = 20 * math.sin(phase)          # degrees, pivot at the handle's top
    parts = [f'<circle cx="50" cy="50" r="47" fill="{DISC}"/>',
             f'<ellipse cx="50" cy="86" rx="32" ry="3.2" fill="{TINT_PALE}"/>']
    # Dust: puffs kicked up where the head has just passed; they rise, grow
    # and fade while the broom sweeps on.
    def head_x(at):
        return 50 - 76 * math.sin(math.radians(20 * math.sin(2 * math.pi * at)))

    for k in range(8):
        born = (k + 0.5) / 8
        age = (t - born) % 1.0
        life = 0.3
        if age >= life:
            continue
        a = age / life
        drift = 1 if math.cos(2 * math.pi * born) < 0 else -1   # opposite to the sweep
        x = head_x(born) + drift * (4 + 6 * a) + (k % 3 - 1) * 5
        y = 80 - 14 * a - (k % 2) * 3
        r = 2.4 + 2.6 * a
        parts.append(f'<circle cx="{f(x)}" cy="{f(y)}" r="{f(r)}" fill="#7F9FEE" fill-opacity="{f(0.9 * (1 - a))}"/>')
    broom = [
        f'<rect x="47" y="8" width="6" height="46" rx="3" fill="{TINT}"/>',
        '<rect x="47" y="8" width="2.5" height="46" rx="1.25" fill="#FFFFFF" fill-opacity="0.5"/>',
        f'<path d="M42 56 H58 L66.5 80 A3 3 0 0 1 63.7 84 H36.3 A3 3 0 0 1 33.5 80 Z" fill="{ACCENT}"/>',
        f'<path d="M42 56 H50 V84 H36.3 A3 3 0 0 1 33.5 80 Z" fill="{ACCENT_MID}"/>',
        '<path d="M44 65 L41.5 81 M50 65 V81 M56 65 L58.5 81" stroke="#FFFFFF" stroke-opacity="0.45" '
        'stroke-width="1.6" stroke-linecap="round"/>',
        f'<rect x="40" y="51" width="20" height="8" rx="2.5" fill="{ACCENT_DARK}"/>',
    ]
    parts.append(f'<g transform="rotate({f(swing)} 50 6)">' + "".join(broom) + '</g>')
    # Two sparkles twinkle out of step.
    s1 = 0.55 + 0.45 * math.sin(phase)
    s2 = 0.55 + 0.45 * math.sin(phase + math.pi)
    parts.append(star(19, 30, 6 * s1, ACCENT, 0.4 + 0.6 * s1))
    parts.append(star(82, 24, 5 * s2, HIGHLIGHT, 0.4 + 0.6 * s2))
    return svg(100, 100, "\n".join(parts))


# --- copying: a file travels from one folder into another -------------------

def folder_back(x, fill):
    return (f'<path d="M{x} 60 a3 3 0 0 1 3 -3 h8 l3 3.5 h15 a3 3 0 0 1 3 3 V83 H{x} Z" fill="{fill}"/>')


def folder_front(x, fill):
    return f'<rect x="{x}" y="64" width="32" height="21" rx="3" fill="{fill}"/>'


def ease(u):
    return u * u * (3 - 2 * u)


def copying(t):
    parts = [f'<circle cx="50" cy="50" r="47" fill="{DISC}"/>',
             f'<ellipse cx="50" cy="88" rx="40" ry="3" fill="{TINT_PALE}"/>',
             f'<path d="M27 58 Q50 6 73 58" fill="none" stroke="{RING}" stroke-width="2" '
             'stroke-dasharray="0.1 5" stroke-linecap="round"/>']
    parts.append(folder_back(10, TINT))
    parts.append(folder_back(58, ACCENT_DARK))
    move = min(1.0, t / 0.78)
    u = ease(move)
    if t < 0.86:
        # Quadratic curve from (27, 62) over (50, 6) to (73, 62).
        x = (1 - u) ** 2 * 27 + 2 * u * (1 - u) * 50 + u * u * 73
        y = (1 - u) ** 2 * 62 + 2 * u * (1 - u) * 6 + u * u * 62
        tilt = 24 * (u - 0.5)
        grow = min(1.0, 0.55 + t / 0.12 * 0.45)
        shrink = 1.0 if move < 1 else max(0.0, 1 - (t - 0.78) / 0.08)
        scale = grow * (0.5 + 0.5 * shrink)
        opacity = min(1.0, t / 0.06) * shrink
        doc = (f'<g transform="translate({f(x)} {f(y)}) rotate({f(tilt)}) scale({f(scale)})" '
               f'opacity="{f(opacity)}">'
               f'<path d="M-8 -11 H3 L8 -6 V10 A1.5 1.5 0 0 1 6.5 11.5 H-8 A1.5 1.5 0 0 1 -9.5 10 V-9.5 '
               f'A1.5 1.5 0 0 1 -8 -11 Z" fill="#FFFFFF" stroke="{ACCENT}" stroke-width="1.5" stroke-linejoin="round"/>'
               f'<path d="M3 -11 V-6 H8" fill="none" stroke="{ACCENT}" stroke-width="1.5" stroke-linejoin="round"/>'
               f'<path d="M-5.5 -1 H4 M-5.5 3.5 H4 M-5.5 8 H0" stroke="{TINT}" stroke-width="1.6" '
               'stroke-linecap="round"/></g>')
        parts.append(doc)
    parts.append(folder_front(10, "#C3D3F7"))
    # The target folder brightens for a moment when the file lands.
    glow = max(0.0, 1 - abs(t - 0.84) / 0.1)
    parts.append(folder_front(58, ACCENT))
    if glow > 0:
        parts.append(f'<rect x="58" y="64" width="32" height="21" rx="3" fill="#FFFFFF" '
                     f'fill-opacity="{f(0.3 * glow)}"/>')
    parts.append('<path d="M69 74.5 H79 M75.5 71 L79 74.5 L75.5 78" fill="none" stroke="#FFFFFF" '
                 'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>')
    # Lift the scene a little so it sits in the middle of the disc.
    return svg(100, 100, parts[0] + '\n<g transform="translate(0 -5)">\n' + "\n".join(parts[1:]) + '\n</g>')


# --- small spinner ------------------------------------------------------------

def spinner(t):
    start = 360 * t
    end = start + 100
    x1, y1 = polar(9, 9, 6.5, start)
    x2, y2 = polar(9, 9, 6.5, end)
    return svg(18, 18, "\n".join([
        f'<circle cx="9" cy="9" r="6.5" fill="none" stroke="{TINT_PALE}" stroke-width="2.4"/>',
        f'<path d="M{f(x1)} {f(y1)} A6.5 6.5 0 0 1 {f(x2)} {f(y2)}" fill="none" stroke="{ACCENT}" '
        'stroke-width="2.4" stroke-linecap="round"/>',
    ]))


ANIMATIONS = [
    # name, width, height, frames, delay (1/100 s), painter
    ("icon_scanning", 100, 100, 24, 5, scanning),
    ("icon_cleaning", 100, 100, 24, 5, cleaning),
    ("icon_copying", 100, 100, 30, 5, copying),
    ("icon_loading_small", 18, 18, 12, 7, spinner),
]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: frames.py OUTDIR")
    out = sys.argv[1]
    for name, w, h, count, delay, paint in ANIMATIONS:
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        for i in range(count):
            with open(os.path.join(folder, f"f{i:03d}.svg"), "w", encoding="utf-8") as fh:
                fh.write(paint(i / count))
        print(name, w, h, delay)


if __name__ == "__main__":
    main()
