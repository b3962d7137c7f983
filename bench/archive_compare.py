#!/usr/bin/python3
"""archive_compare.py BUILD_DIR [REPEATS]

Times the archive plug-ins against the tools a user would otherwise use, in one run, and prints
the ratios (peer time / our time; above 1 means we are faster):
  - a large WOFF2 (a CJK face) against woff2_decompress, the reference decoder;
  - a large WOFF (the same face) against woff2sfnt-zopfli and fontTools;
  - a 10-face CJK collection against fontTools' collection reader writing every face.
Our side runs BUILD_DIR/bin/archive_bench (list, then every member into a folder). The tools are
timed the same way: wall clock per run, the median of REPEATS runs. Inputs are made once into
BUILD_DIR/bench-data/archive (compressing the WOFF2 takes a minute or two the first time).
Build BUILD_DIR as Release for meaningful figures.
"""
import io
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

CJK_TTC = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"


def prepare(data):
    os.makedirs(data, exist_ok=True)
    otf = os.path.join(data, "cjk.otf")
    woff = os.path.join(data, "cjk.woff")
    woff2 = os.path.join(data, "cjk.woff2")
    if not os.path.exists(otf):
        TTFont(CJK_TTC, fontNumber=0).save(otf)
    if not os.path.exists(woff):
        font = TTFont(otf)
        font.flavor = "woff"
        font.save(woff)
    if not os.path.exists(woff2):
        subprocess.run(["woff2_compress", otf], check=True, stdout=subprocess.DEVNULL)
    return otf, woff, woff2


def median_seconds(action, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def run_quiet(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def main():
    build = os.path.abspath(sys.argv[1])
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    otf, woff, woff2 = prepare(os.path.join(build, "bench-data", "archive"))

    result = subprocess.run(
        [os.path.join(build, "bin", "archive_bench"), f"--woff2={woff2}", f"--woff={woff}", f"--ttc={CJK_TTC}",
         "--benchmark_format=json", f"--benchmark_repetitions={repeats}",
         "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True)
    ours = {}
    for b in json.loads(result.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            ours[b["run_name"].removesuffix("/real_time")] = b["real_time"] / 1000.0  # ms -> s

    work = tempfile.mkdtemp(prefix="lumo-archive-compare-")
    try:
        w2 = shutil.copy(woff2, os.path.join(work, "in.woff2"))
        peers = {}
        peers[("woff2", "woff2_decompress")] = median_seconds(lambda: run_quiet(["woff2_decompress", w2]), repeats)

        def zopfli():
            with open(os.path.join(work, "zopfli.ttf"), "wb") as out:
                subprocess.run(["woff2sfnt-zopfli", woff], check=True, stdout=out)
        peers[("woff", "woff2sfnt-zopfli")] = median_seconds(zopfli, repeats)

        def fonttools_woff():
            font = TTFont(woff, lazy=True)
            font.flavor = None
            font.save(os.path.join(work, "fonttools.otf"), reorderTables=False)
        peers[("woff", "fontTools")] = median_seconds(fonttools_woff, repeats)

        def fonttools_ttc():
            for i, font in enumerate(TTCollection(CJK_TTC, lazy=True)):
                font.save(os.path.join(work, f"face{i:02d}.ttf"), reorderTables=False)
        peers[("ttc", "fontTools TTCollection")] = median_seconds(fonttools_ttc, repeats)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    sizes = {"woff2": os.path.getsize(woff2), "woff": os.path.getsize(woff), "ttc": os.path.getsize(CJK_TTC)}
    print(f"{'input':<8}{'bytes':>11}  {'ours, folder':>13}  {'ours, memory':>13}  {'peer':<24}{'peer time':>10}  ratio")
    for (kind, peer), seconds in peers.items():
        folder, memory = ours[f"{kind}/folder"], ours[f"{kind}/memory"]
        print(f"{kind:<8}{sizes[kind]:>11}  {folder * 1000:>10.1f} ms  {memory * 1000:>10.1f} ms  "
              f"{peer:<24}{seconds * 1000:>7.1f} ms  {seconds / folder:5.2f}x")


if __name__ == "__main__":
    main()
