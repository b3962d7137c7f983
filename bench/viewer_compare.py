#!/usr/bin/python3
"""viewer_compare.py BUILD_DIR [--runs N] [--photos N] [--viewers lumo64,feh,nsxiv,eog] [--browse]

Run by hand on a Release build, never from the tests:
    scripts/setup --bench
    cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build-rel -j2 --target Lumo64 viewer_probe
    bench/viewer_compare.py build-rel

Times Lumo64 against feh, nsxiv and eog as a user feels them, all in one run under one Xvfb
server (1920x1080x24, no window manager; the script starts it itself through xvfb-run):
  - first paint: from process start until the screen shows a 6000 x 4000 JPEG (quality 90,
    photo-like), the median of N runs after one warm-up run per viewer;
  - step: a folder of 200 photos of 3000 x 2000; the viewer starts on the first, then gets its
    "next" key and the time until the next photo shows is taken, for every photo (mean, median).
Beside the wall clock, the processor time the viewer process used in the same spans is shown: on
a busy machine it varies far less. BUILD_DIR/bin/viewer_probe does the watching: every picture has a solid block of a colour of its
own in its centre, and the probe polls sparse rows of the root window for that block.
Lumo64, feh and nsxiv get a 1280 x 800 window at the top left with the picture fitted into it;
eog has no size option and keeps its own default, which the table shows. Lumo64 runs from a
scratch program folder with its own INI, so the build's INI stays untouched; every viewer gets a
scratch HOME and in-memory settings, so no user configuration is read or written.
Pictures are made once into BUILD_DIR/bench-data/viewers. The peer/Lumo64 ratios above 1 mean
Lumo64 is faster.

--browse measures browsing as users do it instead: openbox runs in the server, every viewer is
full screen (qimgv joins the peers), and a folder of --photos (default 6) photos of 6000 x 4000
is walked forwards and back twice, with a second on each picture before the next key. The
table gives the first paint of the first photo, the median forward and backward step, the
slowest step and two figures of resident memory:
  - "peak MB", the peak together: the probe adds up the resident memory of the viewer and of
    every process under it (Lumo64's decode workers) at each poll, every few milliseconds, and
    keeps the largest sum; for the viewer process alone its own peak (VmHWM) is exact, so the
    larger of the two is taken. This is what the machine had to hold at one moment, and the
    "mem x" ratio uses it;
  - "peaks MB", the sum of peaks: the VmHWM of the viewer plus those of its children still there
    at the end. The peaks of a viewer and its workers come at different moments (a worker while
    it decodes, the viewer while it holds the pictures), so this overstates the memory held at
    once, though it misses workers that ended before the end; for a viewer of one process both
    figures are about the same.
Then the walk is made once more with the key held down (a press every 40 ms) and the steps per
second until the last photo shows. --baseline BUILD_DIR adds another Lumo64 build to that run as
lumo64-base, to see what a change did.

--startup measures the start alone: a 64 x 48 picture, full screen under openbox, from process
start until it is on screen, the median of --runs runs after a warm-up (viewers interleaved),
against BUILD_DIR/bin/bare_window, a bare Qt Widgets window that paints the same picture and
nothing else: the floor for a Qt program. The ratios are each viewer's time over the bare
window's (below 1: faster than the bare window).

--scale S (with --browse) makes the screen S times 1920x1080 device pixels and tells the toolkits
to scale by S (QT_SCALE_FACTOR for Lumo64 and qimgv, GDK_SCALE for eog when S is whole), as a
HiDPI laptop runs them; feh and nsxiv draw device pixels as they are.
"""
import argparse
import concurrent.futures
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

WINDOW = (1280, 800)
BIG = (6000, 4000)
PHOTO = (3000, 2000)
GEN_VERSION = "2"  # bump when the picture generator changes, so cached pictures are remade


def block_colours():
    """Colours unique per picture: green high (the scenes keep green low), red and blue spread,
    greys left out so no window background can pass for one."""
    levels = [0, 32, 64, 96, 128, 160, 192, 224, 255]
    out = []
    for g in (176, 216, 255):
        for r in levels:
            for b in levels:
                if max(r, g, b) - min(r, g, b) >= 64:
                    out.append("%02x%02x%02x" % (r, g, b))
    return out


def make_jpeg(probe, path, size, seed, colour):
    gen = subprocess.Popen([probe, "gen", str(size[0]), str(size[1]), str(seed), colour],
                           stdout=subprocess.PIPE)
    with open(path + ".tmp", "wb") as out:
        subprocess.run(["cjpeg", "-quality", "90"], stdin=gen.stdout, stdout=out, check=True)
    gen.stdout.close()
    if gen.wait() != 0:
        sys.exit("viewer_compare: generating %s failed" % path)
    os.replace(path + ".tmp", path)


def prepare(data, probe, photos):
    """The big picture takes the last colour, photo i the i-th, so a picture once made stays
    valid for any number of photos; only missing ones are made, into a pool."""
    colours = block_colours()
    if photos + 1 > len(colours):
        sys.exit("viewer_compare: at most %d photos" % (len(colours) - 1))
    big_colour, photo_colours = colours[-1], colours[:photos]
    stamp = os.path.join(data, "stamp")
    big = os.path.join(data, "open", "big.jpg")
    pool = os.path.join(data, "pool")
    folder = os.path.join(data, "photos")
    made = [os.path.join(pool, "p%03d.jpg" % i) for i in range(photos)]
    names = [os.path.join(folder, "p%03d.jpg" % i) for i in range(photos)]
    if not (os.path.exists(stamp) and open(stamp).read() == GEN_VERSION):
        shutil.rmtree(data, ignore_errors=True)
    os.makedirs(os.path.dirname(big), exist_ok=True)
    os.makedirs(pool, exist_ok=True)
    jobs = [(big, BIG, 1000, big_colour)] + [
        (name, PHOTO, i, photo_colours[i]) for i, name in enumerate(made)]
    jobs = [job for job in jobs if not os.path.exists(job[0])]
    if jobs:
        print("making %d pictures (once) ..." % len(jobs), flush=True)
        with concurrent.futures.ThreadPoolExecutor(2) as workers:
            list(workers.map(lambda job: make_jpeg(probe, *job), jobs))
    with open(stamp, "w") as f:
        f.write(GEN_VERSION)
    # The viewers list the folder, so it holds exactly the photos asked for (links into the pool).
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for source, name in zip(made, names):
        os.link(source, name)
    return big, big_colour, names, photo_colours


def lumo_folder(build, scratch, source_ini, full_screen=False):
    """A program folder of its own: Lumo64 reads <program>.ini and finds plug-ins and its decode
    worker beside itself, through /proc/self/exe, so the files are copied, not linked."""
    prog = os.path.join(scratch, "lumo64")
    os.makedirs(prog)
    bin_dir = os.path.join(build, "bin")
    for name in os.listdir(bin_dir):
        if name in ("Lumo64", "lumo-decode") or ".so" in name or name.endswith(".sph"):
            shutil.copy2(os.path.join(bin_dir, name), prog)
    # The shipped defaults, with a window the size of the peers' and the picture fitted into it.
    override = {"WindowMode": "OFF" if full_screen else "ON", "FitOut": "ON", "WindowLeft": "0", "WindowTop": "0",
                "WindowWidth": str(WINDOW[0]), "WindowHeight": str(WINDOW[1])}
    lines, section = [], ""
    for line in open(source_ini, encoding="utf-8").read().splitlines():
        stripped = line.strip()
        if stripped.startswith("["):
            section = stripped
        elif section == "[ViewSetting]" and "=" in line:
            key = line.split("=", 1)[0].strip()
            if key in override:
                line = "%s= %s" % (key, override.pop(key))
        elif section == "[SystemSetting]" and line.split("=", 1)[0].strip() == "IsSingle":
            line = "IsSingle= OFF"
        lines.append(line)
    if override:
        sys.exit("viewer_compare: the default INI lacks %s" % ", ".join(override))
    with open(os.path.join(prog, "Lumo64.ini"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return os.path.join(prog, "Lumo64")


def browsing_viewers(lumo):
    """Full screen, as users run them: (name, next key, previous key, command for a folder)."""
    return {
        "lumo64": ("space", "BackSpace", lambda files: [lumo, files[0]]),
        "feh": ("space", "BackSpace", lambda files: ["feh", "-F", "-S", "filename", "--start-at", files[0]]),
        "nsxiv": ("space", "BackSpace", lambda files: ["nsxiv", "-f", "-s", "d"] + files),
        "qimgv": ("Right", "Left", lambda files: ["qimgv", files[0]]),
        "eog": ("Right", "Left", lambda files: ["eog", "-f", files[0]]),
    }


def start_desktop():
    """Openbox in the server, and qimgv told to open full screen (it keeps its options in its own
    configuration file); the caller ends the window manager."""
    qimgv_conf = os.path.join(os.environ["XDG_CONFIG_HOME"], "qimgv")
    os.makedirs(qimgv_conf, exist_ok=True)
    with open(os.path.join(qimgv_conf, "qimgv.conf"), "w") as f:
        f.write("[General]\nopenInFullscreen=true\n")
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["sleep", "1"])
    return wm


def browse(args, build, probe, names, scratch, lumo, base=None):
    data = os.path.join(build, "bench-data", "browse")
    colours = block_colours()[:args.photos]
    pool = os.path.join(data, "pool")
    os.makedirs(pool, exist_ok=True)
    made = [os.path.join(pool, "b%03d.jpg" % i) for i in range(args.photos)]
    jobs = [(m, BIG, 2000 + i, colours[i]) for i, m in enumerate(made) if not os.path.exists(m)]
    if jobs:
        print("making %d pictures (once) ..." % len(jobs), flush=True)
        with concurrent.futures.ThreadPoolExecutor(2) as workers:
            list(workers.map(lambda job: make_jpeg(probe, *job), jobs))
    folder = os.path.join(data, "photos")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    files = []
    for i, source in enumerate(made):
        files.append(os.path.join(folder, os.path.basename(source)))
        os.link(source, files[-1])
    wm = start_desktop()
    try:
        # Forwards to the last photo and back to the first, twice: (photo, forwards?) per step.
        walk = (list(range(1, args.photos)) + list(range(args.photos - 2, -1, -1))) * 2
        sequence = [(0, True)] + [(i, i > prev) for prev, i in zip([0] + walk, walk)]
        table = browsing_viewers(lumo)
        if base:
            table["lumo64-base"] = (table["lumo64"][0], table["lumo64"][1], lambda files: [base, files[0]])
            names = names + ["lumo64-base"]
        os.environ["VIEWBENCH_DWELL_MS"] = "1000"
        results, held_rates = {}, {}
        for name in names:
            next_key, prev_key, command = table[name]
            lines = ["%s %s" % (colours[i], next_key if forwards else prev_key) for i, forwards in sequence]
            colours_file = os.path.join(scratch, "walk")
            with open(colours_file, "w") as f:
                f.write("\n".join(lines) + "\n")
            result = subprocess.run([probe, "run", "30000", next_key, colours_file, "--"] + command(files),
                                    capture_output=True, text=True)
            paint, forward, backward, peak, peaks = None, [], [], None, None
            for line in result.stdout.splitlines():
                word = line.split()
                if word[0] == "paint":
                    paint = float(word[1])
                elif word[0] == "step":
                    (forward if sequence[int(word[1])][1] else backward).append(float(word[2]))
                elif word[0] == "peak":
                    peak = int(word[1]) / 1024 if int(word[1]) > 0 else None
                elif word[0] == "peaks":
                    peaks = int(word[1]) / 1024 if int(word[1]) > 0 else None
            if result.returncode != 0:
                print("  %s: %s" % (name, result.stderr.strip()), file=sys.stderr)
            results[name] = (paint, forward, backward, peak, peaks)
            # Keys held down: from the first photo to the last and back, a press every 40 ms.
            held = os.path.join(scratch, "held")
            last = args.photos - 1
            with open(held, "w") as f:
                f.write("%s\n%s %s %d\n%s %s %d\n" % (colours[0], colours[last], next_key, last,
                                                        colours[0], prev_key, last))
            result = subprocess.run([probe, "run", "60000", next_key, held, "--"] + command(files),
                                    capture_output=True, text=True)
            spans = [float(line.split()[2]) for line in result.stdout.splitlines() if line.startswith("step ")]
            if result.returncode != 0 or len(spans) != 2:
                print("  %s held keys: %s" % (name, result.stderr.strip()), file=sys.stderr)
            held_rates[name] = 2 * last / (sum(spans) / 1000) if len(spans) == 2 else None
    finally:
        os.environ.pop("VIEWBENCH_DWELL_MS", None)
        wm.terminate()
        wm.wait()

    def med(values):
        return statistics.median(values) if values else None

    def fmt(value):
        return "%.0f" % value if value is not None else "-"

    print()
    print("Xvfb %s (scale %g) with openbox, full screen, %d photos of %dx%d, 1 s on each picture"
          % ("%dx%dx24" % (round(1920 * args.scale), round(1080 * args.scale)), args.scale, args.photos,
             BIG[0], BIG[1]))
    row = "%-11s %7s %9s %9s %9s %8s %8s %8s %8s %7s"
    print(row % ("viewer", "paint", "fwd med", "back med", "slowest", "peak MB", "peaks MB", "steps", "mem x",
                 "held/s"))
    ours = results.get("lumo64")
    for name in names:
        paint, forward, backward, peak, peaks = results[name]
        rate = held_rates.get(name)
        print(row % (name, fmt(paint), fmt(med(forward)), fmt(med(backward)),
                     fmt(max(forward + backward) if forward + backward else None), fmt(peak), fmt(peaks),
                     "%d/%d" % (len(forward) + len(backward), len(sequence) - 1),
                     "%.2f" % (ours[3] / peak) if ours and ours[3] and peak else "-",
                     "%.1f" % rate if rate else "-"))
    print("ms; paint: process start to the first photo on screen; steps: key to the next photo on"
          " screen, forwards and backwards; peak MB: the viewer and the processes under it together at their"
          " highest; peaks MB: each process's own peak added up; mem x = Lumo64 / peer peak MB; held/s: steps per"
          " second with a key held down (a press every 40 ms), first press to the last photo shown")


def make_flat_png(path, size, colour):
    """A PNG of a flat dark scene with the probe's block in its centre, written a row at a time:
    pictures far larger than memory would hold as a PPM are made in seconds."""
    import struct
    import zlib
    w, h = size
    block = bytes.fromhex(colour)
    scene = bytes((40, 20, 70)) * w
    x0, x1, y0, y1 = w * 2 // 5, w * 3 // 5, h * 2 // 5, h * 3 // 5
    block_row = b"\0" + scene[:3 * x0] + block * (x1 - x0) + scene[3 * x1:]
    plain_row = b"\0" + scene

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path + ".tmp", "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        packer = zlib.compressobj(1)
        pending = []
        for y in range(h):
            pending.append(packer.compress(block_row if y0 <= y < y1 else plain_row))
            if y % 512 == 511:
                out.write(chunk(b"IDAT", b"".join(pending)))
                pending = []
        pending.append(packer.flush())
        out.write(chunk(b"IDAT", b"".join(pending)) + chunk(b"IEND", b""))
    os.replace(path + ".tmp", path)


def huge(build, probe, names, lumo):
    """What each viewer does with a 12000 x 8000 PNG and a 30000 x 20000 one (600 megapixels):
    the time until the picture is on screen, or what shows instead."""
    data = os.path.join(build, "bench-data", "huge")
    os.makedirs(data, exist_ok=True)
    colour = block_colours()[5]
    pictures = []
    for size in ((12000, 8000), (30000, 20000)):
        path = os.path.join(data, "huge-%dx%d.png" % size)
        if not os.path.exists(path):
            print("making %s (once) ..." % os.path.basename(path), flush=True)
            make_flat_png(path, size, colour)
        pictures.append(path)
    wm = start_desktop()
    try:
        table = browsing_viewers(lumo)
        print()
        print("Xvfb 1920x1080x24 with openbox, full screen; seconds until the picture is on screen")
        print("%-8s %s" % ("viewer", "  ".join("%18s" % os.path.basename(p)[5:-4] for p in pictures)))
        for name in names:
            next_key, _, command = table[name]
            cells = []
            for path in pictures:
                colours_file = os.path.join(data, "colour")
                with open(colours_file, "w") as f:
                    f.write(colour + "\n")
                result = subprocess.run([probe, "run", "90000", next_key, colours_file, "--"] + command([path]),
                                        capture_output=True, text=True)
                paint = [line.split() for line in result.stdout.splitlines() if line.startswith("paint ")]
                if paint:
                    cells.append("%.1f s" % (float(paint[0][1]) / 1000))
                else:
                    cells.append("not shown (%s)" % ("ended" if "ended" in result.stderr else "90 s"))
            print("%-8s %s" % (name, "  ".join("%18s" % c for c in cells)), flush=True)
    finally:
        wm.terminate()
        wm.wait()


def make_solid_png(path, size, colour):
    """A PNG of one colour: small pictures are the probe's block from edge to edge."""
    import struct
    import zlib
    w, h = size

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = (b"\0" + bytes.fromhex(colour) * w) * h
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def startup(args, build, probe, names, scratch, lumo):
    """Process start to a small picture on screen, full screen, against a bare Qt window."""
    colour = block_colours()[7]
    picture = os.path.join(scratch, "small.png")
    make_solid_png(picture, (64, 48), colour)
    colours_file = os.path.join(scratch, "colour")
    with open(colours_file, "w") as f:
        f.write(colour + "\n")
    table = {name: command for name, (_, _, command) in browsing_viewers(lumo).items()}
    table["bare-qt"] = lambda files: [os.path.join(build, "bin", "bare_window"), files[0]]
    names = ["bare-qt"] + names
    times = {name: [] for name in names}
    wm = start_desktop()
    try:
        for run in range(args.runs + 1):
            for name in names:
                result = subprocess.run([probe, "run", "30000", "space", colours_file, "--"]
                                        + table[name]([picture]), capture_output=True, text=True)
                paint = [line.split() for line in result.stdout.splitlines() if line.startswith("paint ")]
                if not paint:
                    print("  %s: %s" % (name, result.stderr.strip()), file=sys.stderr)
                elif run > 0:
                    times[name].append(float(paint[0][1]))
    finally:
        wm.terminate()
        wm.wait()
    print()
    print("Xvfb 1920x1080x24 with openbox, full screen, a 64x48 PNG; process start to the picture on"
          " screen, median of %d runs" % args.runs)
    floor = statistics.median(times["bare-qt"]) if times["bare-qt"] else None
    for name in names:
        median = statistics.median(times[name]) if times[name] else None
        print("%-8s %7s ms  %s x bare-qt" % (name, "%.0f" % median if median else "-",
                                            "%.2f" % (median / floor) if median and floor else "-"))


def viewers(lumo):
    geometry = "%dx%d+0+0" % WINDOW
    # (name, next key, command for the first file, command for a folder of files)
    return {
        "lumo64": ("space", lambda f: [lumo, f], lambda files: [lumo, files[0]]),
        "feh": ("space",
                lambda f: ["feh", "-g", geometry, "--scale-down", "-S", "filename", "--start-at", f],
                lambda files: ["feh", "-g", geometry, "--scale-down", "-S", "filename",
                               "--start-at", files[0]]),
        "nsxiv": ("n", lambda f: ["nsxiv", "-g", geometry, "-s", "d", f],
                  lambda files: ["nsxiv", "-g", geometry, "-s", "d"] + files),
        "eog": ("Right", lambda f: ["eog", f], lambda files: ["eog", files[0]]),
    }


def probe_run(probe, key, colours, command, timeout_ms, scratch):
    colours_file = os.path.join(scratch, "colours")
    with open(colours_file, "w") as f:
        f.write("\n".join(colours) + "\n")
    result = subprocess.run([probe, "run", str(timeout_ms), key, colours_file, "--"] + command,
                            capture_output=True, text=True)
    window, paint, steps = "?", None, []
    for line in result.stdout.splitlines():
        word = line.split()
        if word[0] == "window":
            window = word[1]
        elif word[0] == "paint":
            paint = (float(word[1]), float(word[2]))
        elif word[0] == "step":
            steps.append((float(word[2]), float(word[3])))
    if result.returncode != 0:
        print("  %s: %s" % (command[0], result.stderr.strip()), file=sys.stderr)
    return window, paint, steps, result.returncode == 0


def ratio(peer, ours):
    return "%.2f" % (peer / ours) if peer and ours else "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--photos", type=int, default=200)
    parser.add_argument("--viewers", default=None)
    parser.add_argument("--browse", action="store_true")
    parser.add_argument("--baseline", help="with --browse: another Lumo64 build to run as lumo64-base")
    parser.add_argument("--huge", action="store_true", help="what each viewer does with huge PNGs")
    parser.add_argument("--startup", action="store_true", help="start-up against a bare Qt window")
    parser.add_argument("--scale", type=float, default=1.0, help="with --browse: the screen's scale factor")
    args = parser.parse_args()
    screen = "%dx%dx24" % (round(1920 * args.scale), round(1080 * args.scale))
    build = os.path.abspath(args.build)
    here = os.path.dirname(os.path.abspath(__file__))

    if os.environ.get("VIEWBENCH_INNER") != "1":
        # One Xvfb server for every viewer; a session bus as a desktop would have (eog wants one).
        env = dict(os.environ, VIEWBENCH_INNER="1")
        if args.scale != 1:
            env["QT_SCALE_FACTOR"] = "%g" % args.scale
            if args.scale == int(args.scale):
                env["GDK_SCALE"] = "%d" % args.scale
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 " + screen, "dbus-run-session", "--",
               sys.executable, os.path.abspath(__file__)] + sys.argv[1:]
        sys.exit(subprocess.run(cmd, env=env).returncode)

    probe = os.path.join(build, "bin", "viewer_probe")
    if not os.access(probe, os.X_OK) or not os.access(os.path.join(build, "bin", "Lumo64"), os.X_OK):
        sys.exit("viewer_compare: build Lumo64 and viewer_probe in %s first" % build)
    if args.viewers is None:
        args.viewers = ("lumo64,feh,nsxiv,qimgv,eog" if args.browse or args.huge or args.startup
                        else "lumo64,feh,nsxiv,eog")
    if args.browse and args.photos == 200:
        args.photos = 6
    names = [n.strip() for n in args.viewers.split(",") if n.strip()]
    missing = [n for n in names if n != "lumo64" and not shutil.which(n)]
    if missing:
        sys.exit("viewer_compare: %s not installed (scripts/setup --bench)" % ", ".join(missing))

    scratch = tempfile.mkdtemp(prefix="viewbench-")
    try:
        home = os.path.join(scratch, "home")
        runtime = os.path.join(scratch, "run")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                          XDG_CACHE_HOME=os.path.join(home, ".cache"),
                          XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                          XDG_RUNTIME_DIR=runtime, GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1",
                          VIEWBENCH_LOG=os.path.join(scratch, "viewers.log"))
        os.environ.pop("QT_QPA_PLATFORM", None)
        lumo = lumo_folder(build, scratch, os.path.join(here, "..", "viewer", "resources",
                                                         "Lumo64.ini"), full_screen=args.browse or args.huge or args.startup)
        if args.startup:
            startup(args, build, probe, names, scratch, lumo)
            return
        if args.huge:
            huge(build, probe, names, lumo)
            return
        if args.browse:
            base = None
            if args.baseline:
                base_scratch = os.path.join(scratch, "base")
                os.makedirs(base_scratch)
                base = lumo_folder(os.path.abspath(args.baseline), base_scratch,
                                   os.path.join(here, "..", "viewer", "resources", "Lumo64.ini"), full_screen=True)
            browse(args, build, probe, names, scratch, lumo, base)
            return
        big, big_colour, photos, photo_colours = prepare(
            os.path.join(build, "bench-data", "viewers"), probe, args.photos)
        table = viewers(lumo)
        unknown = [n for n in names if n not in table]
        if unknown:
            sys.exit("viewer_compare: unknown viewer %s" % ", ".join(unknown))

        windows, paints, steps = {}, {n: [] for n in names}, {}
        print("first paint of %s (%dx%d), %d runs after a warm-up" % (
            os.path.basename(big), BIG[0], BIG[1], args.runs), flush=True)
        for run in range(args.runs + 1):
            for name in names:  # interleaved, so a busy moment of the machine hits every viewer
                key, open_one, _ = table[name]
                window, paint, _, ok = probe_run(probe, key, [big_colour], open_one(big), 60000,
                                                 scratch)
                windows[name] = window
                if ok and run > 0:
                    paints[name].append(paint)
        print("stepping through %d photos (%dx%d)" % (len(photos), PHOTO[0], PHOTO[1]), flush=True)
        for name in names:
            key, _, open_all = table[name]
            window, _, step, ok = probe_run(probe, key, photo_colours, open_all(photos), 30000,
                                            scratch)
            steps[name] = step
            if not ok:
                print("  %s: stopped after %d steps" % (name, len(step)), file=sys.stderr)

        def fmt(value):
            return "%.0f" % value if value is not None else "-"

        def summary(name):
            """paint ms, paint cpu, step mean, step median, step cpu mean"""
            p, st = paints[name], steps[name]
            return (statistics.median(v[0] for v in p) if p else None,
                    statistics.median(v[1] for v in p) if p else None,
                    statistics.mean(v[0] for v in st) if st else None,
                    statistics.median(v[0] for v in st) if st else None,
                    statistics.mean(v[1] for v in st) if st else None)

        figures = {name: summary(name) for name in names}
        ours = figures.get("lumo64", (None,) * 5)
        print()
        print("Xvfb 1920x1080x24, no window manager; window = the viewer's top-level window")
        head = ("viewer", "window", "paint", "step mean", "step med", "paint x", "step x",
                "cpu paint", "cpu step", "cpu p x", "cpu s x")
        row = "%-7s %-16s %7s %9s %8s %7s %7s %9s %8s %7s %7s"
        print(row % head)
        for name in names:
            f = figures[name]
            print(row % (name, windows.get(name, "?"), fmt(f[0]), fmt(f[2]), fmt(f[3]),
                         ratio(f[0], ours[0]), ratio(f[2], ours[2]), fmt(f[1]), fmt(f[4]),
                         ratio(f[1], ours[1]), ratio(f[4], ours[4])))
        print("ms; paint: process start to the 24 MP picture on screen, median of %d runs; step: key"
              " to the next photo on screen, %d steps;" % (args.runs, len(photos) - 1))
        print("cpu: processor time of the viewer process in the same spans (median / mean);"
              " x = peer / Lumo64, above 1: Lumo64 faster")
        for name in names:
            print("  %s paint runs: %s" % (name, " ".join(fmt(v[0]) for v in paints[name])))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
