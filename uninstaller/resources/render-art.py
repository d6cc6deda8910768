#!/usr/bin/env python3
"""Renders the uninstaller's images (art/*.svg) to the PNG resources png/<id>.png.

Needs rsvg-convert (librsvg2-bin) and the WenQuanYi Micro Hei font
(fonts-wqy-microhei) for the Chinese texts. Run after changing the art; the
PNGs are committed so that the build needs neither.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ART = os.path.join(HERE, "art")
OUT = os.path.join(HERE, "png")

ACCENT = "#1e8ce6"
PRIMARY = {  # filled accent button: normal, hover, press, disable
    "normal": dict(FILL="url(#accent)", STROKE="#1a7fe0", TEXT="#ffffff"),
    "hover": dict(FILL="#4aa8f5", STROKE="#3d9ff2", TEXT="#ffffff"),
    "press": dict(FILL="#1673c2", STROKE="#1468b0", TEXT="#e8f3ff"),
    "disable": dict(FILL="#c9d3dd", STROKE="#c0cad5", TEXT="#f4f7fa"),
}
SECONDARY = {  # white button with a blue outline
    "normal": dict(FILL="#ffffff", STROKE="#9dccfc", TEXT=ACCENT),
    "hover": dict(FILL="#f0f7ff", STROKE=ACCENT, TEXT=ACCENT),
    "press": dict(FILL="#dcecfd", STROKE="#1673c2", TEXT="#1673c2"),
    "disable": dict(FILL="#f7f9fb", STROKE="#d5dbe2", TEXT="#b8c0ca"),
}
CLOSE = {
    "normal": dict(BACK="none", CROSS="#8a96a3"),
    "hover": dict(BACK="#e6f2ff", CROSS=ACCENT),
    "press": dict(BACK="#cfe5fd", CROSS="#1673c2"),
    "disable": dict(BACK="none", CROSS="#cfd5dc"),
}
ORDER = ["disable", "hover", "normal", "press"]  # consecutive resource ids


def images():
    yield 129, "background-confirm.svg", {}
    for i, state in enumerate(ORDER):
        yield 130 + i, "close.svg", CLOSE[state]
    for first, label, style in ((136, "继续卸载", SECONDARY), (140, "我再想想", PRIMARY), (144, "卸载完成", PRIMARY)):
        for i, state in enumerate(ORDER):
            yield first + i, "button.svg", dict(style[state], LABEL=label)
    yield 148, "check.svg", {}
    yield 149, "background-progress.svg", {}
    yield 150, "background-finish.svg", {}


def read(name):
    with open(os.path.join(ART, name), encoding="utf-8") as f:
        return f.read()


def main():
    os.makedirs(OUT, exist_ok=True)
    shared = {"DEFS": read("_defs.svg"), "HEADER": read("_header.svg")}
    for ident, template, values in images():
        svg = read(template)
        for key, value in {**shared, **values}.items():
            svg = svg.replace("@%s@" % key, value)
        with tempfile.NamedTemporaryFile("w", suffix=".svg", encoding="utf-8", delete=False) as tmp:
            tmp.write(svg)
        target = os.path.join(OUT, "%d.png" % ident)
        try:
            subprocess.run(["rsvg-convert", "-f", "png", "-o", target, tmp.name], check=True)
        finally:
            os.unlink(tmp.name)
        print("rendered", os.path.relpath(target, HERE), "from", template)
    return 0


if __name__ == "__main__":
    sys.exit(main())
