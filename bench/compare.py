"""The side-by-side comparison that bench/compare prints.

Makes the screenshots (a generated noisy 1080 x 2340 frame, the simulated
phone's clean 1080 x 2340 game frame, and a noisy 1440 x 3200 frame), times
jumpbot's stages on them with build/bench/jumpbot_compare, times the Pillow
pipeline on the same files in this process, and runs the real program over a
few cycles against a stand-in adb to read its peak memory and the time from
the end of each pull to the start of its press.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

PIECE = np.array([54, 52, 92], dtype=np.int16)


def runs(mask, min_length):
    """The runs of True in each row of `mask` that a False pixel closes, in
    scan order, as (centre, row, length, end) arrays, of at least
    `min_length` pixels, below row 200 and starting right of column 10."""
    height, width = mask.shape
    columns = np.arange(width)
    previous = np.zeros_like(mask)
    previous[:, 1:] = mask[:, :-1]
    starts = mask & ~previous
    last_start = np.maximum.accumulate(np.where(starts, columns, 0), axis=1)
    ends = ~mask & previous
    ys, xs = np.nonzero(ends)
    lengths = xs - last_start[ys, xs]
    keep = (ys > 200) & (xs - lengths > 10) & (lengths >= min_length)
    xs, ys, lengths = xs[keep], ys[keep], lengths[keep]
    return xs - lengths // 2, ys, lengths, xs


def locate(rgb):
    """Both locators on an H x 720 x 3 array: the piece and landing point."""
    rgb = rgb.astype(np.int16)
    piece = (np.abs(rgb - PIECE) < 20).all(axis=2)
    cx, cy, cl, _ = runs(piece, 31)
    if len(cx) == 0:
        return None
    best = int(np.argmax(cl))  # the first of the longest
    jx, jy = int(cx[best]), int(cy[best])
    background = rgb[:, rgb.shape[1] - 10, :][:, None, :]
    other = ~(np.abs(rgb - background) < 10).all(axis=2)
    tx, ty, _, te = runs(other, 36)
    band = np.abs(tx - jx) > 20
    tx, ty, te = tx[band], ty[band], te[band]
    if len(tx) == 0:
        return None
    choice = 0
    for i in range(len(tx)):
        if te[i] > te[choice] and ty[i] - ty[choice] < 6:
            choice = i
    return (jx, jy), (int(tx[choice]), int(ty[choice]))


def pillow_pipeline(path, out):
    """What a Python bot does in a cycle; the stage times in ms."""
    t0 = time.perf_counter()
    image = Image.open(path)
    image.load()
    t1 = time.perf_counter()
    width, height = image.size
    scale = width / 720
    reduced = image.resize((720, int(height / scale + 0.7)), Image.LANCZOS)
    t2 = time.perf_counter()
    reduced.save(out, "PNG", compress_level=1)
    t3 = time.perf_counter()
    points = locate(np.asarray(reduced.convert("RGB")))
    t4 = time.perf_counter()
    ms = lambda a, b: (b - a) * 1e3
    return {"decode": ms(t0, t1), "resize": ms(t1, t2), "save": ms(t2, t3),
            "scans": ms(t3, t4), "total": ms(t0, t4)}, points


def time_pillow(path, repeat, scratch):
    out = os.path.join(scratch, "pillow.720.png")
    pillow_pipeline(path, out)  # warm-up
    samples = [pillow_pipeline(path, out)[0] for _ in range(repeat)]
    return {k: statistics.median(s[k] for s in samples) for k in samples[0]}


def time_jumpbot(build, frames, repeat):
    args = [os.path.join(build, "bench", "jumpbot_compare"), "time", "--repeat", str(repeat)]
    args += [f"{label}={path}" for label, path in frames.items()]
    output = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    results = {label: {"info": {}} for label in frames}
    for line in output.splitlines():
        fields = line.split("\t")
        label, stage = fields[0], fields[1]
        if stage == "info":
            key, _, value = fields[2].partition("=")
            results[label]["info"][key] = value
        else:
            median, low, high, cpu = map(float, fields[2:6])
            results[label][stage] = {"ms": median, "min": low, "max": high, "cpu": cpu}
    return results


STAND_IN = """#!/bin/sh
# A stand-in adb: serves $FRAME for $CYCLES pulls, then a frame without
# a piece; stamps the start and end of every call in $STAMPS, and at each
# press the peak RSS of the program so far (its parent: the program runs
# it directly).
echo "$(date +%s%N) start $2" >> "$STAMPS"
if [ "$2" = input ]; then
  echo "$(awk '/^VmHWM:/ { print $2 }' /proc/$PPID/status) hwm kB" >> "$STAMPS"
fi
case "$1" in
  pull)
    n=$(cat "$COUNT" 2>/dev/null || echo 0)
    n=$((n + 1))
    echo $n > "$COUNT"
    if [ $n -le "$CYCLES" ]; then cp "$FRAME" ./jump.png; else cp "$EMPTY" ./jump.png; fi
    ;;
esac
echo "$(date +%s%N) end $2" >> "$STAMPS"
"""


def run_program(program_path, frame, cycles, scratch):
    """Runs the real program over `cycles` cycles on `frame`; its peak RSS in
    MiB (VmHWM, read by the stand-in at the last press: a fork of this
    Python process would count this process's memory) and the median ms
    from the end of a pull to the start of its press."""
    work = tempfile.mkdtemp(dir=scratch)
    bindir = os.path.join(work, "bin")
    os.mkdir(bindir)
    adb = os.path.join(bindir, "adb")
    with open(adb, "w") as f:
        f.write(STAND_IN)
    os.chmod(adb, 0o755)
    empty = os.path.join(work, "empty.png")
    Image.new("RGB", (1080, 1920), (250, 250, 250)).save(empty)
    env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""),
               FRAME=frame, EMPTY=empty, CYCLES=str(cycles),
               COUNT=os.path.join(work, "count"), STAMPS=os.path.join(work, "stamps"))
    program = subprocess.Popen([program_path], cwd=work, env=env,
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    program.stdin.write(b"2.04\n")
    program.stdin.close()
    program.wait()
    gaps = []
    peak = 0
    pull_end = None
    with open(env["STAMPS"]) as f:
        for line in f:
            stamp, what, command = line.split()
            if what == "hwm":
                peak = max(peak, int(stamp))
            elif what == "end" and command == "/sdcard/jump.png":
                pull_end = int(stamp)
            elif what == "start" and command == "input" and pull_end is not None:
                gaps.append((int(stamp) - pull_end) / 1e6)
                pull_end = None
    shutil.rmtree(work)
    if program.returncode != 0 or len(gaps) != cycles:
        sys.exit(f"compare: the program ended with {program.returncode} after {len(gaps)} "
                 f"presses instead of {cycles}")
    return peak / 1024, statistics.median(gaps)


def make_frames(build, scratch):
    compare = os.path.join(build, "bench", "jumpbot_compare")
    frames = {}
    for label, size in (("noisy", "1080x2340"), ("noisy-1440", "1440x3200")):
        frames[label] = os.path.join(scratch, f"{label}.png")
        subprocess.run([compare, "make-frame", size, frames[label]], check=True)
    # The simulated phone's own screenshot of a game at 1080 x 2340.
    home = os.path.join(scratch, "phone")
    env = dict(os.environ, JUMPSIM_HOME=home, JUMPSIM_SCREEN="1080x2340", JUMPSIM_SEED="7")
    sim = os.path.join(build, "phone-sim", "adb")
    subprocess.run([sim, "shell", "screencap", "-p", "/sdcard/jump.png"], env=env, check=True)
    subprocess.run([sim, "pull", "/sdcard/jump.png", "."], env=env, cwd=scratch, check=True,
                   stdout=subprocess.DEVNULL)
    frames["game"] = os.path.join(scratch, "game.png")
    os.rename(os.path.join(scratch, "jump.png"), frames["game"])
    return frames


def measure(build, frames, args, scratch):
    results = time_jumpbot(build, frames, args.repeat)
    for label, path in frames.items():
        results[label]["pillow"] = time_pillow(path, args.repeat, scratch)
        if label != "noisy-1440":
            rss, gap = run_program(args.program or os.path.join(build, "jumpbot"), path,
                                   args.cycles, scratch)
            results[label]["program"] = {"rss_mib": rss, "pull_to_press_ms": gap}
    return results


def print_round(results, before):
    def row(name, value, unit="ms", old=None):
        text = f"  {name:<44} {value:9.2f} {unit}"
        if old is not None:
            text += f"   (before {old:.2f}, x{value / old:.2f})" if old else ""
        print(text)

    for label, r in results.items():
        b = before.get(label) if before else None
        info = r["info"]
        print(f"{label}: {info['size']}, {int(info['bytes']) / 1e6:.2f} MB, "
              f"points {info['points']}")
        for stage in ("inflate", "decode", "decode-rows", "fast-rows", "reduce", "pipeline",
                      "write", "scans", "step"):
            if stage in r:
                old = b[stage]["ms"] if b and stage in b else None
                row(f"jumpbot {stage} (cpu {r[stage]['cpu']:.1f} ms, "
                    f"spread {r[stage]['min']:.1f}-{r[stage]['max']:.1f})", r[stage]["ms"], old=old)
        p = r["pillow"]
        row(f"Pillow decode {p['decode']:.1f} + resize {p['resize']:.1f} + save "
            f"{p['save']:.1f} + scans {p['scans']:.1f}", p["total"])
        step = r["step"]["ms"]
        row("ratio step / zlib inflate", step / r["inflate"]["ms"], "x")
        row("ratio Pillow / step", p["total"] / step, "x")
        if b:
            row("cpu per step / before", r["step"]["cpu"] / b["step"]["cpu"], "x")
        if "program" in r:
            old = b["program"]["rss_mib"] if b and "program" in b else None
            row("program peak RSS over the run", r["program"]["rss_mib"], "MiB", old)
            old = b["program"]["pull_to_press_ms"] if b and "program" in b else None
            row("program end of pull to start of press", r["program"]["pull_to_press_ms"],
                old=old)
    small, big = results.get("noisy"), results.get("noisy-1440")
    if small and big:
        growth = big["step"]["ms"] / small["step"]["ms"]
        print(f"1440 x 3200 against 1080 x 2340: step x{growth:.2f} for x"
              f"{(1440 * 3200) / (1080 * 2340):.2f} the pixels")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--repeat", type=int, default=15, help="timed runs per stage")
    parser.add_argument("--rounds", type=int, default=1, help="whole comparisons in a row")
    parser.add_argument("--cycles", type=int, default=3, help="cycles of the program run")
    parser.add_argument("--program", help="the program to run (default: the build's jumpbot)")
    parser.add_argument("--save", help="write the last round's figures here (JSON)")
    parser.add_argument("--before", help="figures saved earlier, shown beside these")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    before = None
    if args.before:
        with open(args.before) as f:
            before = json.load(f)
    with tempfile.TemporaryDirectory(prefix="jumpbot-compare-") as scratch:
        frames = make_frames(args.build, scratch)
        for n in range(args.rounds):
            print(f"--- round {n + 1} of {args.rounds} (medians of {args.repeat} runs)")
            results = measure(args.build, frames, args, scratch)
            print_round(results, before)
    if args.save:
        with open(args.save, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
