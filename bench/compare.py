"""The side-by-side comparison that bench/compare prints.

Makes the screenshots (a generated noisy 1080 x 2340 frame, the simulated
phone's clean 1080 x 2340 game frame, and a noisy 1440 x 3200 frame), times
jumpbot's stages on them with build/bench/jumpbot_compare (all stages
interleaved, pass by pass), times the Pillow pipeline on the same files in
this process in turn with single runs of zlib's inflate and jumpbot's step,
for the ratios between them, and runs the real program over a few cycles
against a stand-in adb to read its peak memory and the time from the end of
each pull to the start of its press. Screenshots of the user's own (--frame
FILE, any number of times) are timed beside the made ones in the same way,
labelled frame-1, frame-2, ... in the order given.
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


def time_jumpbot(build, frames, repeat):
    args = [os.path.join(build, "bench", "jumpbot_compare"), "time", "--repeat", str(repeat)]
    args += [f"{label}={path}" for label, path in frames.items()]
    # Its error messages (a file that cannot be read or decoded) go to the
    # terminal; only its table is read here.
    done = subprocess.run(args, stdout=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"compare: jumpbot_compare time failed (exit status {done.returncode})")
    output = done.stdout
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


class Server:
    """jumpbot_compare serve: one timed run of a stage on a screenshot per
    request, so that its runs can alternate with this process's own."""

    def __init__(self, build, frames):
        args = [os.path.join(build, "bench", "jumpbot_compare"), "serve"]
        args += [f"{label}={path}" for label, path in frames.items()]
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        if self.process.stdout.readline() != "ready\n":
            self.fail()

    def run(self, stage, label):
        """The wall time in ms of one run of `stage` on `label`."""
        self.process.stdin.write(f"{stage} {label}\n")
        self.process.stdin.flush()
        fields = self.process.stdout.readline().rstrip("\n").split("\t")
        if fields[:2] != [label, stage]:
            self.fail()
        return float(fields[2])

    def close(self):
        self.process.stdin.close()
        if self.process.wait() != 0:
            self.fail()

    def fail(self):
        self.process.kill()
        sys.exit(f"compare: jumpbot_compare serve failed (exit status {self.process.wait()})")


# The order in which the frames' samples are taken in each pass: the two
# noisy frames next to each other, since their steps are compared.
FRAME_ORDER = ("noisy", "noisy-1440", "game")


def time_paired(build, frames, repeat, scratch):
    """`repeat` passes, each taking one sample of zlib's inflate, of
    jumpbot's step and of the Pillow pipeline on every frame, one after the
    other, after one untimed warm-up pass. Every other pass runs in the
    reverse order, so that a drift of the machine's speed within a pass
    favours neither side of a ratio. The samples, pass by pass: for each
    label, {"inflate": [ms], "step": [ms], "pillow": [{part: ms}]}."""
    out = os.path.join(scratch, "pillow.720.png")
    labels = [l for l in FRAME_ORDER if l in frames] + [l for l in frames if l not in FRAME_ORDER]
    order = [(label, what) for label in labels
             for what in ("inflate", "inflate-isal", "step", "pillow")]
    samples = {label: {"inflate": [], "inflate-isal": [], "step": [], "pillow": []}
               for label in labels}
    server = Server(build, frames)

    def sample(label, what):
        if what == "pillow":
            return pillow_pipeline(frames[label], out)[0]
        return server.run(what, label)

    for label, what in order:
        sample(label, what)
    for n in range(repeat):
        for label, what in (order if n % 2 == 0 else reversed(order)):
            samples[label][what].append(sample(label, what))
    server.close()
    return samples


def ratios(top, bottom):
    """The ratio of the medians of two series of samples taken pass by pass,
    and the median of their ratios pass by pass."""
    return {"of_medians": statistics.median(top) / statistics.median(bottom),
            "per_pass": statistics.median(t / b for t, b in zip(top, bottom))}


def run_program(build, program_path, frame, cycles, scratch, server, label):
    """Runs the real program over `cycles` cycles on `frame` against the
    build's stand-in adb (bench/stand_in_adb.cc), which serves the frame and
    stamps the start and end of every call. In the pause after each press
    (the program sleeps 1.5 s) it takes one sample of jumpbot's step on the
    same frame from `server` (as `label`), so that each cycle has a step
    timed within a second of it, as quiet or as busy as the machine was
    then. Returns the program's peak RSS in MiB (VmHWM, read by the stand-in
    at each press: a fork of this Python process would count this process's
    memory), the median ms from the end of a pull to the start of its
    press, and the median over the cycles of that time less its cycle's
    step with its lower and upper quartiles."""
    work = tempfile.mkdtemp(dir=scratch)
    bindir = os.path.join(work, "bin")
    os.mkdir(bindir)
    shutil.copy(os.path.join(build, "bench", "jumpbot_stand_in_adb"), os.path.join(bindir, "adb"))
    empty = os.path.join(work, "empty.png")
    Image.new("RGB", (1080, 1920), (250, 250, 250)).save(empty)
    env = dict(os.environ, PATH=bindir + os.pathsep + os.environ.get("PATH", ""),
               FRAME=frame, EMPTY=empty, CYCLES=str(cycles),
               COUNT=os.path.join(work, "count"), STAMPS=os.path.join(work, "stamps"))
    program = subprocess.Popen([program_path], cwd=work, env=env,
                               stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
    program.stdin.write(b"2.04\n")
    program.stdin.close()

    def stamp_lines():
        try:
            with open(env["STAMPS"]) as f:
                return [line.split() for line in f if line.endswith("\n")]
        except FileNotFoundError:
            return []

    def presses(lines):
        return sum(1 for _, what, command in lines if what == "start" and command == "input")

    steps = []
    while program.poll() is None:
        if presses(stamp_lines()) > len(steps) and len(steps) < cycles:
            # The press's stand-in has begun; the program waits for it and
            # for its write of jump.720.png, then sleeps: sample then.
            time.sleep(0.3)
            steps.append(server.run("step", label))
        else:
            # Seldom enough that this process hardly runs beside the
            # program's analysis; the pause is 1.5 s long.
            time.sleep(0.05)
    gaps = []
    peak = 0
    pull_end = None
    for stamp, what, command in stamp_lines():
        if what == "hwm":
            peak = max(peak, int(stamp))
        elif what == "end" and command == "/sdcard/jump.png":
            pull_end = int(stamp)
        elif what == "start" and command == "input" and pull_end is not None:
            gaps.append((int(stamp) - pull_end) / 1e6)
            pull_end = None
    shutil.rmtree(work)
    if program.returncode != 0 or len(gaps) != cycles or len(steps) != cycles:
        sys.exit(f"compare: the program ended with {program.returncode} after {len(gaps)} "
                 f"presses ({len(steps)} steps sampled) instead of {cycles}")
    overheads = [g - s for g, s in zip(gaps, steps)]
    quartiles = statistics.quantiles(overheads, n=4) if len(overheads) > 1 else overheads * 3
    return (peak / 1024, statistics.median(gaps), statistics.median(overheads),
            (quartiles[0], quartiles[2]))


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
    paired = time_paired(build, frames, args.repeat, scratch)
    for label, path in frames.items():
        p = paired[label]
        pillow_total = [s["total"] for s in p["pillow"]]
        results[label]["pillow"] = {k: statistics.median(s[k] for s in p["pillow"])
                                    for k in p["pillow"][0]}
        results[label]["paired"] = {"inflate": p["inflate"], "inflate-isal": p["inflate-isal"],
                                    "step": p["step"],
                                    "pillow": pillow_total}
        results[label]["ratios"] = {"step/inflate": ratios(p["step"], p["inflate"]),
                                    "step/isal": ratios(p["step"], p["inflate-isal"]),
                                    "pillow/step": ratios(pillow_total, p["step"])}
        # Every frame whose points the analysis finds, the large one too.
        if results[label]["info"].get("points") != "not found":
            server = Server(build, {label: path})
            rss, gap, overhead, quartiles = run_program(
                build, args.program or os.path.join(build, "jumpbot"), path, args.cycles,
                scratch, server, label)
            server.close()
            results[label]["program"] = {"rss_mib": rss, "pull_to_press_ms": gap,
                                         "less_step_per_cycle_ms": overhead,
                                         "less_step_quartiles_ms": quartiles}
    if "noisy" in paired and "noisy-1440" in paired:
        results["noisy-1440"]["ratios"]["step/noisy step"] = ratios(
            paired["noisy-1440"]["step"], paired["noisy"]["step"])
    return results


def print_round(results, before, user_frames):
    def row(name, value, unit="ms", old=None):
        text = f"  {name:<46} {value:9.2f} {unit}"
        if old:
            text += f"   (before {old:.2f}, x{value / old:.2f})"
        print(text)

    def get(figures, *keys):
        """figures[keys[0]][keys[1]]..., or None where one is missing (as in
        a file saved by an older version of this script)."""
        for key in keys:
            if not isinstance(figures, dict) or key not in figures:
                return None
            figures = figures[key]
        return figures

    def old_of_medians(b, name):
        """A saved ratio of medians; a file saved before the samples were
        paired has none, and its ratio is the one it printed, from its
        stage table and its Pillow timings."""
        saved = get(b, "ratios", name, "of_medians")
        if saved is not None:
            return saved
        top, bottom = {"step/inflate": (("step", "ms"), ("inflate", "ms")),
                       "step/isal": (("step", "ms"), ("inflate-isal", "ms")),
                       "pillow/step": (("pillow", "total"), ("step", "ms"))}[name]
        top, bottom = get(b, *top), get(b, *bottom)
        return top / bottom if top and bottom else None

    def overhead_row(name, value, old=None):
        """A row of what the cycle adds to the step. The two are timed
        apart, so what is added can come out below zero, by less than the
        timings' spread: that is no figure but below what the measurement
        can tell."""
        if value >= 0:
            row(name, value, old=old if old is None or old > 0 else None)
        else:
            print(f"  {name:<46} below the measurement's noise")

    def old_overhead(b):
        """The earlier pull-to-press less its step, from the figures saved."""
        gap = get(b, "program", "pull_to_press_ms")
        step = get(b, "paired", "step")
        return gap - statistics.median(step) if gap and step else None

    def ratio_rows(name, text, r, b):
        row(f"ratio {text}, of the medians", r["ratios"][name]["of_medians"], "x",
            old_of_medians(b, name))
        row(f"ratio {text}, median per pass", r["ratios"][name]["per_pass"], "x",
            get(b, "ratios", name, "per_pass"))

    for label, r in results.items():
        b = before.get(label) if isinstance(before, dict) else None
        info = r["info"]
        name = f"{label} ({info['file']})" if label in user_frames else label
        print(f"{name}: {info['size']}, {int(info['bytes']) / 1e6:.2f} MB, "
              f"points {info['points']}")
        for stage in ("inflate", "inflate-isal", "decode", "decode-rows", "fast-rows", "reduce",
                      "pipeline", "write", "scans", "step"):
            if stage in r:
                row(f"jumpbot {stage} (cpu {r[stage]['cpu']:.1f} ms, "
                    f"spread {r[stage]['min']:.1f}-{r[stage]['max']:.1f})", r[stage]["ms"],
                    old=get(b, stage, "ms"))
        p = r["pillow"]
        row(f"Pillow decode {p['decode']:.1f} + resize {p['resize']:.1f} + save "
            f"{p['save']:.1f} + scans {p['scans']:.1f}", p["total"], old=get(b, "pillow", "total"))
        paired = {k: statistics.median(v) for k, v in r["paired"].items()}
        isal = f"ISA-L inflate {paired['inflate-isal']:.2f}, " if "inflate-isal" in paired else ""
        print(f"  paired passes: zlib inflate {paired['inflate']:.2f}, {isal}"
              f"step {paired['step']:.2f}, Pillow {paired['pillow']:.2f} ms")
        ratio_rows("step/inflate", "step / zlib inflate", r, b)
        ratio_rows("step/isal", "step / ISA-L inflate", r, b)
        ratio_rows("pillow/step", "Pillow / step", r, b)
        old_cpu = get(b, "step", "cpu")
        if old_cpu:
            row("cpu per step / before", r["step"]["cpu"] / old_cpu, "x")
        if "program" in r:
            row("program peak RSS over the run", r["program"]["rss_mib"], "MiB",
                get(b, "program", "rss_mib"))
            row("program end of pull to start of press", r["program"]["pull_to_press_ms"],
                old=get(b, "program", "pull_to_press_ms"))
            # Beside the step of the paired passes: what the cycle adds.
            overhead_row("program pull to press less the step",
                         r["program"]["pull_to_press_ms"] - paired["step"], old=old_overhead(b))
            # Each cycle less the step timed in its own pause; quartiles
            # below zero are shown as 0.
            low, high = (max(q, 0.0) for q in r["program"]["less_step_quartiles_ms"])
            overhead_row(f"program less the step, per cycle ({low:.1f} to {high:.1f})",
                         r["program"]["less_step_per_cycle_ms"],
                         old=get(b, "program", "less_step_per_cycle_ms"))
        else:
            print("  program not run: the analysis finds no piece or landing point here")
    growth = get(results, "noisy-1440", "ratios", "step/noisy step")
    if growth:
        text = (f"1440 x 3200 against 1080 x 2340: step x{growth['of_medians']:.2f} of the "
                f"medians, x{growth['per_pass']:.2f} median per pass, for x"
                f"{(1440 * 3200) / (1080 * 2340):.2f} the pixels")
        old = get(before, "noisy-1440", "ratios", "step/noisy step", "of_medians")
        if old is None:
            big, small = get(before, "noisy-1440", "step", "ms"), get(before, "noisy", "step", "ms")
            old = big / small if big and small else None
        print(text + (f" (before x{old:.2f} of the medians)" if old else ""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--repeat", type=int, default=15, help="timed runs per stage")
    parser.add_argument("--rounds", type=int, default=1, help="whole comparisons in a row")
    parser.add_argument("--cycles", type=int, default=9, help="cycles of the program run")
    parser.add_argument("--program", help="the program to run (default: the build's jumpbot)")
    parser.add_argument("--save", help="write the last round's figures here (JSON)")
    parser.add_argument("--before", help="figures saved earlier, shown beside these")
    parser.add_argument("--frame", action="append", default=[], metavar="FILE",
                        help="a screenshot of your own (PNG) to time beside the made ones; "
                             "may be given more than once")
    args = parser.parse_args()
    # The user's screenshots, by their labels, checked before anything is
    # made or timed.
    user_frames = {}
    for n, path in enumerate(args.frame, start=1):
        if not os.path.isfile(path):
            sys.exit(f"compare: --frame {path}: no such file")
        user_frames[f"frame-{n}"] = os.path.abspath(path)
    args.build = os.path.abspath(args.build)
    # The program runs in a directory of its own: a relative path is the
    # caller's.
    if args.program:
        args.program = os.path.abspath(args.program)
    before = None
    if args.before:
        with open(args.before) as f:
            before = json.load(f)
    with tempfile.TemporaryDirectory(prefix="jumpbot-compare-") as scratch:
        frames = make_frames(args.build, scratch)
        frames.update(user_frames)
        for n in range(args.rounds):
            print(f"--- round {n + 1} of {args.rounds} (medians of {args.repeat} interleaved passes)")
            results = measure(args.build, frames, args, scratch)
            print_round(results, before, user_frames)
    if args.save:
        with open(args.save, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
