#!/usr/bin/python3
"""Reference renderings of colour glyphs by a browser engine (headless Chromium), one binary PPM a
case, for the colour specimen tests. Usage: make_references.py OUT FIXTURES TESTDATA
($LUMO_TESTDATA_DIR, when set, stands for TESTDATA, as for the tests)."""
import os
import shutil
import subprocess
import sys
import tempfile

WIDTH, HEIGHT = 720, 160
SAMPLES = "radial_repeat linear_reflect simple_radial linear_transform gradient_stop_opacity"


def cases(fixtures, testdata):
    colour = os.path.join(testdata, "color-fonts")
    emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
    return [
        ("colr1_glyf", os.path.join(colour, "samples-glyf_colr_1.ttf"), SAMPLES, 48),
        ("colr1_cff", os.path.join(colour, "samples-cff_colr_1.otf"), SAMPLES, 48),
        ("sbix", os.path.join(colour, "samples-sbix.ttf"), SAMPLES, 48),
        ("paintgraph", os.path.join(fixtures, "paintgraph.ttf"), "ABCD", 96),
        ("layered", os.path.join(fixtures, "layered.ttf"), "AA", 96),
        ("emoji64", emoji, "\u231a\u231b\u23e9\U0001F600\U0001F389", 64),
        ("emoji20", emoji, "\u231a\u231b\u23e9\U0001F600\U0001F389", 20),
    ]


def render(font, text, px, out_ppm):
    work = tempfile.mkdtemp()
    try:
        shutil.copy(font, os.path.join(work, "font"))
        with open(os.path.join(work, "page.html"), "w", encoding="utf-8") as page:
            page.write("<!DOCTYPE html><html><head><meta charset='utf-8'><style>"
                       "@font-face { font-family: T; src: url(font); }"
                       "html, body { margin: 0; background: #fff; }"
                       "div { font-family: T; font-size: %dpx; line-height: 1; position: absolute;"
                       " left: 20px; top: 20px; white-space: pre; color: #000; }"
                       "</style></head><body><div>%s</div></body></html>" % (px, text))
        png = os.path.join(work, "shot.png")
        command = ["chromium", "--headless", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   "--user-data-dir=" + os.path.join(work, "profile"), "--hide-scrollbars",
                   "--force-device-scale-factor=1", "--virtual-time-budget=5000",
                   "--window-size=%d,%d" % (WIDTH, HEIGHT), "--screenshot=" + png,
                   "file://" + os.path.join(work, "page.html")]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        subprocess.run(["convert", png, "-alpha", "off", out_ppm], check=True)
    finally:
        shutil.rmtree(work)


def main():
    out, fixtures, testdata = sys.argv[1:4]
    testdata = os.environ.get("LUMO_TESTDATA_DIR") or testdata
    os.makedirs(out, exist_ok=True)
    for name, font, text, px in cases(fixtures, testdata):
        render(font, text, px, os.path.join(out, name + ".ppm"))


main()
