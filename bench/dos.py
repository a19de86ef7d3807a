#!/usr/bin/env python3
"""The DOS programs in DOSBox: emulated time beside least-work programs, and
memory need.

    bench/dos.py BUILD DOS_BUILD [ROUNDS]

BUILD is the Linux build (its programs and bench_gen), DOS_BUILD the DOS
one, with the bench's DOS programs in bench/bin/. Each program runs on the
largest base bench_gen makes, in DOSBox at a fixed cycle count, interleaved
with its least-work program (bench/dos/), ROUNDS times each, standard
output to a file and to the emulated screen. TIMEIT.COM times each run in
emulated time, from the timer and the BIOS tick count, so the figures are
the emulated machine's and DOSBox's own start is none of them. The run to a
file must give the Linux build's output, status and files, and the
least-work program the same output and files. The same again, fewer
rounds, at other cycle counts shows whether the ratios hold. A round is a
DOSBox start of its own, several side by side. Each program's memory need is the least
free memory, found by halving, in which it does on the sample BBS what it
does with plenty. The figures replace the section "On DOS" at the end of
bench/RESULTS.md.
"""
import concurrent.futures
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dos"))
import replay  # noqa: E402

HEADING = "## On DOS"
CYCLES = 20000     # the figures
# The ratios again at other counts, fewer rounds each: at 1,000,000 a 16 KiB
# transfer fits DOSBox's time slice (see the text of the report).
CHECKS = ((100000, 3), (1000000, 3))
# A ratio holds at another count when it is within this of the first.
HOLDS = 0.05
PIT_HZ = 1193181.67
JOBS = 6  # DOSBox starts side by side; at 20,000 cycles each takes a fraction of a core


class Subject:
    """A program timed against its least-work program."""

    def __init__(self, program, args, least, size, inputs, target, written=(), fresh=()):
        self.program = program
        self.args = args
        self.least = least          # the least-work program's name
        self.size = size            # the input, as the table shows it
        self.inputs = inputs        # files only read
        self.target = target        # the most the ratio may be, or None
        self.written = written      # files written over: zeros of their size at the start
        self.fresh = fresh          # files the program creates: removed before each run

    def label(self):
        return " ".join([self.program] + self.args)


SUBJECTS = [
    Subject("postscan", ["Bench", "Reader"], "lwscan", "65,535 headers",
            ["MSGHDR.BBS", "MSGINFO.BBS", "USERS.BBS", "MESSAGES.RA"], 1.15),
    Subject("basefix", [], "lwfix", "65,535 headers", ["MSGHDR.BBS"], 1.10,
            written=["MSGIDX.BBS", "MSGINFO.BBS"]),
    Subject("roster", [], "lwroster", "65,535 users", ["USERS.BBS"], 1.15),
    Subject("cfgsync", [], "lwsync", "200 areas", ["MESSAGES.RA"], None, written=["CONFIG.BBS"]),
    Subject("menuconv", ["MENU255.RA2", "MENU255.NEW"], "lwmenu", "255 records",
            ["MENU255.RA2"], None, fresh=["MENU255.NEW"]),
]


def run(command, cwd):
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True)
    return done.stdout, done.returncode


def read(path):
    with open(path, "rb") as f:
        return f.read()


def files_of(folder, names):
    return {n: read(os.path.join(folder, n)) for n in names}


class Expected:
    """What the Linux build does on the subject's data: stdout, status,
    files written; and the written files' state before the run."""

    def __init__(self, subject, full, work):
        folder = os.path.join(work, "linux-" + subject.program)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for n in subject.inputs:
            os.link(os.path.join(full, n), os.path.join(folder, n))
        program = [os.path.join(BUILD, "bin", subject.program)] + subject.args
        # Once for the written files' size, then from zeros of that size,
        # so that a program which wrote nothing shows.
        for n in subject.written:
            if os.path.exists(os.path.join(full, n)):
                shutil.copy(os.path.join(full, n), os.path.join(folder, n))
        run(program, folder)
        self.before = {n: bytes(len(v)) for n, v in files_of(folder, subject.written).items()}
        for n, v in self.before.items():
            with open(os.path.join(folder, n), "wb") as f:
                f.write(v)
        for n in subject.fresh:
            os.remove(os.path.join(folder, n))
        start = time.perf_counter()
        self.out, self.status = run(program, folder)
        self.linux_time = time.perf_counter() - start
        self.after = files_of(folder, list(subject.written) + list(subject.fresh))


def session(subject, expected, full, root, cycles):
    """One DOSBox start, a round: the program and its least-work program to
    a file, then both to the screen. Returns the emulated seconds of each
    run, the outputs and statuses, and the files each left."""
    shutil.rmtree(root, ignore_errors=True)
    c = os.path.join(root, "c")
    os.makedirs(os.path.join(c, "R"))
    shutil.copy(os.path.join(DOS, "bin", subject.program.upper() + ".COM"), c)
    for p in ("timeit", subject.least):
        shutil.copy(os.path.join(DOS, "bench", "bin", p.upper() + ".COM"), c)
    for d in "PL":
        os.makedirs(os.path.join(c, d))
        for n in subject.inputs:
            os.link(os.path.join(full, n), os.path.join(c, d, n))
        for n, v in expected.before.items():
            with open(os.path.join(c, d, n), "wb") as f:
                f.write(v)
    tail = b"".join(b" " + a.encode() for a in subject.args)
    lines = [b"@ECHO OFF"]
    for mode in "FC":  # to a file, to the console
        for d, p in (("P", subject.program), ("L", subject.least)):
            lines.append(b"CD \\" + d.encode())
            for n in subject.fresh:
                lines.append(b"IF EXIST " + n.encode() + b" DEL " + n.encode())
            line = b"\\TIMEIT \\R\\%s%s.TXT C:\\%s.COM%s" % (
                d.encode(), mode.encode(), p.upper().encode(), tail)
            if mode == "F":
                line += b" > \\R\\%s.OUT" % d.encode()
            lines.append(line)
    lines += [b"CD \\", b"ECHO done> \\R\\DONE", b""]
    with open(os.path.join(c, "RUN.BAT"), "wb") as f:
        f.write(b"\r\n".join(lines))
    with open(os.path.join(root, "dosbox.conf"), "w") as f:
        f.write(replay.CONFIG.format(cpu="core=normal\ncycles=fixed %d" % cycles, parallel="",
                                     mount=c))
    log = replay.run_dosbox(root)
    if log:
        sys.exit("bench/dos.py: %s: %s" % (subject.program, log))
    times, statuses = {}, {}
    for d in "PL":
        for mode in "FC":
            lines = read(os.path.join(c, "R", d + mode + ".TXT")).split()
            times[d + mode] = [int(x) / PIT_HZ for x in lines[0::2]]
            statuses[d + mode] = {int(x) for x in lines[1::2]}
    outs = {d: read(os.path.join(c, "R", d + ".OUT")) for d in "PL"}
    after = {d: files_of(os.path.join(c, d), list(subject.written) + list(subject.fresh))
             for d in "PL"}
    return times, statuses, outs, after


def problems(subject, expected, result):
    """What differs from the Linux build, and the least-work program from
    the program; empty when all is the same."""
    _, statuses, outs, after = result
    found = []
    if outs["P"] != expected.out:
        found.append("its output is not the Linux build's")
    if statuses["PF"] | statuses["PC"] != {expected.status}:
        found.append("status %s where Linux gives %d" % (
            sorted(statuses["PF"] | statuses["PC"]), expected.status))
    if after["P"] != expected.after:
        found.append("the files it wrote are not the Linux build's")
    if outs["L"] != outs["P"]:
        found.append("the least-work program's output differs")
    if after["L"] != after["P"]:
        found.append("the least-work program's files differ")
    return found


def merged(sessions):
    """The emulated seconds of each kind of run, over the rounds."""
    return {k: [t for one in sessions for t in one[0][k]] for k in sessions[0][0]}


def spread(values):
    return (max(values) - min(values)) / statistics.median(values)


def timings(work, rounds):
    data_dir = os.path.join(work, "data")
    shutil.rmtree(data_dir, ignore_errors=True)
    subprocess.run([os.path.join(BUILD, "bench", "bin", "bench_gen"), data_dir], check=True,
                   stdout=subprocess.DEVNULL)
    full = os.path.join(data_dir, "full")
    # The index and info files come from basefix, as on a real board.
    subprocess.run([os.path.join(BUILD, "bin", "basefix")], cwd=full, stdout=subprocess.DEVNULL)
    expected = {s.program: Expected(s, full, work) for s in SUBJECTS}
    # A DOSBox start a round: several run side by side, and none for long.
    jobs = [(s, cycles, r) for s in SUBJECTS
            for cycles, n in ((CYCLES, rounds),) + CHECKS for r in range(n)]
    with concurrent.futures.ThreadPoolExecutor(JOBS) as pool:
        futures = [((s.program, cycles), pool.submit(
            session, s, expected[s.program], full,
            os.path.join(work, "%s-%d-%d" % (s.program, cycles, r)), cycles))
            for s, cycles, r in jobs]
        results = {}
        for key, f in futures:
            results.setdefault(key, []).append(f.result())
    return expected, results


def needs(work, samplebbs):
    """Each program's least free memory, in paragraphs, on the sample BBS."""
    sample = os.path.join(work, "sample")
    shutil.rmtree(sample, ignore_errors=True)
    subprocess.run([samplebbs, sample], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([os.path.join(BUILD, "bin", "basefix")], cwd=sample, stdout=subprocess.DEVNULL)
    data = {n: os.path.join(sample, n) for n in os.listdir(sample)}
    args = {"postscan": ["Ada", "Lanternby"], "menuconv": ["MAIN.MNU", "NEW.MNU"]}
    programs = replay.PROGRAMS

    def once(p, limit):
        # Each program in a drive of its own: basefix, cfgsync and menuconv
        # write.
        root = os.path.join(work, "memory-" + p)
        shutil.rmtree(root, ignore_errors=True)
        c = os.path.join(root, "c")
        os.makedirs(os.path.join(c, "R"))
        os.makedirs(os.path.join(c, "D"))
        shutil.copy(os.path.join(DOS, "bin", p.upper() + ".COM"), c)
        shutil.copy(os.path.join(DOS, "test", "RUNCASE.COM"), c)
        for name, path in data.items():
            shutil.copy(path, os.path.join(c, "D", name))
        tail = b"".join(b" " + a.encode() for a in args.get(p, []))
        with open(os.path.join(c, "R", "M.CMD"), "wb") as f:
            f.write(b"C:\\%s.COM\n%s\n%s\n" % (p.upper().encode(), tail,
                                               str(limit).encode() if limit else b""))
        with open(os.path.join(c, "RUN.BAT"), "wb") as f:
            f.write(b"\r\n".join([b"@ECHO OFF", b"CD \\D", b"\\RUNCASE \\R\\M", b"CD \\",
                                  b"ECHO done> \\R\\DONE", b""]))
        with open(os.path.join(root, "dosbox.conf"), "w") as f:
            f.write(replay.CONFIG.format(cpu=replay.DOSBOX.cpu, parallel="", mount=c))
        log = replay.run_dosbox(root)
        if log:
            sys.exit("bench/dos.py: " + log)
        r = os.path.join(c, "R", "M")
        return read(r + ".OUT"), read(r + ".ERR"), read(r + ".ST")

    def halve(p):
        wanted = once(p, None)
        low = replay.start_paragraphs(DOS)[p] - 1  # too little to start
        high = 0xA000                              # 640 KiB
        while high - low > 1:
            middle = (low + high) // 2
            if once(p, middle) == wanted:
                high = middle
            else:
                low = middle
        return high

    with concurrent.futures.ThreadPoolExecutor(JOBS) as pool:
        return dict(zip(programs, pool.map(halve, programs)))


def kib(paragraphs):
    return "%.1f KiB" % (paragraphs / 64)


def ratios_hold(held, moved, other):
    """The sentence on which ratios hold from CYCLES to `other` cycles."""
    start = "The ratios hold within %d%% from %s to %s cycles" % (
        100 * HOLDS, format(CYCLES, ","), format(other, ","))
    if not moved:
        return start + "."
    if not held:
        return start.replace("The ratios hold", "No ratio holds", 1) + "."
    if len(held) < len(moved):
        return start + " only for " + ", ".join(held) + "."
    return start + " for every run but " + ", ".join(moved) + "."


def report(expected, results, need, rounds, load):
    start = replay.start_paragraphs(DOS)
    sizes = {p: os.path.getsize(os.path.join(DOS, "bin", p.upper() + ".COM"))
             for p in replay.PROGRAMS}
    revision = subprocess.run(["git", "-C", HERE, "describe", "--always", "--dirty"],
                              capture_output=True, text=True).stdout.strip() or "unknown"
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    dosbox_version = subprocess.run(["dosbox", "-version"], capture_output=True,
                                    text=True).stdout.split(",")[0].strip()
    counts = [CYCLES] + [c for c, _ in CHECKS]
    rows, held, moved = [], [], []
    for s in SUBJECTS:
        found = []
        for c in counts:
            for one in results[(s.program, c)]:
                found += [p for p in problems(s, expected[s.program], one) if p not in found]
        times = {c: merged(results[(s.program, c)]) for c in counts}
        for mode, shown in (("F", "file"), ("C", "console")):
            real = statistics.median(times[CYCLES]["P" + mode])
            least = statistics.median(times[CYCLES]["L" + mode])
            ratios = [statistics.median(times[c]["P" + mode]) /
                      statistics.median(times[c]["L" + mode]) for c in counts]
            run = "%s to %s" % (s.program, "a file" if mode == "F" else "the console")
            (moved if abs(ratios[1] / ratios[0] - 1) > HOLDS else held).append(run)
            if s.target is None:
                target = "-"
            else:
                met = ratios[0] <= s.target
                target = "<= %.2fx %s" % (s.target, "met" if met else "**MISSED**")
            rows.append("| `%s` | %s | %s | %.3f s | %.3f s | %s | %s | %.1f%% / %.1f%% | %s "
                        "| %.1f ms |" % (
                            s.label(), s.size, shown, real, least,
                            " / ".join("%.2fx" % r for r in ratios), target,
                            100 * spread(times[CYCLES]["P" + mode]),
                            100 * spread(times[CYCLES]["L" + mode]),
                            "yes" if not found else "**no**: " + "; ".join(found),
                            expected[s.program].linux_time * 1000))
    text = [HEADING, "",
            "Written by `make bench-dos` (bench/dos.py), run of %s at revision %s on %s "
            "(load average before the run %s); %s with the normal core at `cycles=fixed %s` "
            "(%s), 16 MiB, no sound. Each program runs on the largest base, interleaved with "
            "its least-work program (bench/dos/: only the int 21h calls the result needs, in "
            "large blocks, far ones in DOS memory blocks, nothing checked), %d rounds at %s "
            "cycles and %s at the others, standard output to a file and to the emulated "
            "screen. A time is the median of the emulated time TIMEIT.COM reads from the "
            "timer and the BIOS tick count around the exec: the emulated machine's time for "
            "the load, the run and the end, none of DOSBox's own start, and the same "
            "whatever the host's load. \"spread\" is the largest less the smallest round, "
            "over the median, at %s cycles; the target is held against the ratio at %s. "
            "\"same result\": the runs to a file gave the Linux build's output, status and "
            "files, and the least-work program the same output and files. A Linux time is "
            "the whole process, once." % (
                time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), revision, cpu, load,
                dosbox_version, format(CYCLES, ","),
                ", ".join(format(c, ",") for c, _ in CHECKS) + " to check",
                rounds, format(CYCLES, ","), " and ".join(str(n) for _, n in CHECKS),
                format(CYCLES, ","), format(CYCLES, ",")),
            "",
            "| program | input | stdout | DOSBox | least work | ratio at %s | target "
            "| spread | same result | Linux |" % " / ".join(format(c, ",") for c in counts),
            "|---|---|---|---:|---:|---:|---|---:|---|---:|"] + rows
    text += ["",
             ratios_hold(held, moved, counts[1]) +
             " What moves them is how DOSBox 0.74 charges a transfer: the bytes of a read or "
             "a write cost the emulated processor about 4 cycles each, but never more than "
             "what is left of its time slice (a millisecond's cycles or less). At 20,000 "
             "cycles a millisecond a transfer of more than 5,000 bytes is always cut short, "
             "so 16 KiB blocks cost a fraction of what the same bytes cost in 1 KiB blocks; "
             "at 1,000,000 the charge is mostly whole for blocks up to 64 KiB, and a ratio "
             "is the work beyond the transfer. A write to the console costs besides about "
             "half a millisecond of emulated time, whatever its size and the cycle count, "
             "so there the number of writes counts, and more cycles make it a larger part "
             "of the run. A program that makes the least-work program's calls, in blocks of "
             "the same size, is charged as it is at every count; what is left between them "
             "is the program's own code, a smaller share of the run at more cycles."]
    text += ["",
             "Memory: the least free conventional memory in which each program does on the "
             "sample BBS what it does with plenty, found by halving with RUNCASE's limit (one "
             "block for the program; DOS's copy of the environment apart, a few hundred bytes "
             "at most). It is the program's segment (PSP, image, .bss, the stack, the heap) "
             "and the DOS memory blocks it takes. The largest base needs no more: the buffers "
             "do not grow with the files.",
             "",
             "| program | .COM | at start-up | needs | goal |",
             "|---|---:|---:|---:|---|"]
    for p in replay.PROGRAMS:
        text.append("| `%s` | %s bytes | %s | %s | %s |" % (
            p, format(sizes[p], ","), kib(start[p]), kib(need[p]),
            "within 128 KiB" if need[p] <= 128 * 64 else "**over 128 KiB**"))
    text.append("")
    return text


def main():
    global BUILD, DOS
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    BUILD = os.path.abspath(sys.argv[1])
    DOS = os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    load = " ".join("%.2f" % x for x in os.getloadavg())
    work = os.path.join(DOS, "bench-run")
    os.makedirs(work, exist_ok=True)
    expected, results = timings(work, rounds)
    need = needs(work, os.path.join(BUILD, "tools", "samplebbs"))
    text = report(expected, results, need, rounds, load)

    results_md = os.path.join(HERE, "RESULTS.md")
    with open(results_md) as f:
        old = f.read()
    if HEADING in old:
        old = old[:old.index(HEADING)]
    with open(results_md, "w") as f:
        f.write(old.rstrip("\n") + "\n\n" + "\n".join(text))
    print("\n".join(text))


if __name__ == "__main__":
    main()
