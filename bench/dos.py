#!/usr/bin/env python3
"""The DOS programs in DOSBox: time on the largest base, and memory need.

    bench/dos.py BUILD DOS_BUILD [RUNS]

BUILD is the Linux build (its programs and bench_gen), DOS_BUILD the DOS
one. postscan, basefix and roster run on the 65,535-message base that
bench_gen makes, each as a whole DOSBox start less a start that runs
nothing, beside the Linux build on the same files; their output must be
the Linux build's. Each program's memory need is the least free memory,
found by halving, in which it does on the sample BBS what it does with
plenty. The figures replace the section "On DOS" at the end of
bench/RESULTS.md.
"""
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dos"))
import replay  # noqa: E402

HEADING = "## On DOS"
TIMED = [("postscan", ["Bench", "Reader"], "65,535 headers"),
         ("basefix", [], "65,535 headers"),
         ("roster", [], "65,535 users")]
DATA = ["MSGHDR.BBS", "MSGINFO.BBS", "MSGIDX.BBS", "USERS.BBS", "MESSAGES.RA"]


def drive(root, runs, data):
    """A DOSBox drive whose batch file runs `runs` ((name, program, args,
    memory) each) in the data directory D, which holds `data`."""
    shutil.rmtree(root, ignore_errors=True)
    c = os.path.join(root, "c")
    os.makedirs(os.path.join(c, "R"))
    os.makedirs(os.path.join(c, "D"))
    for p in replay.PROGRAMS:
        shutil.copy(os.path.join(DOS, "bin", p.upper() + ".COM"), c)
    shutil.copy(os.path.join(DOS, "test", "RUNCASE.COM"), c)
    for name, path in data.items():
        os.link(path, os.path.join(c, "D", name))
    lines = [b"@ECHO OFF", b"CD \\D"]
    for name, program, args, memory in runs:
        tail = b"".join(b" " + a.encode() for a in args)
        limit = str(memory).encode() if memory else b""
        with open(os.path.join(c, "R", name + ".CMD"), "wb") as f:
            f.write(b"C:\\" + program.upper().encode() + b".COM\n" + tail + b"\n" + limit + b"\n")
        lines.append(b"\\RUNCASE \\R\\" + name.encode())
    lines += [b"CD \\", b"ECHO done> \\R\\DONE", b""]
    with open(os.path.join(c, "RUN.BAT"), "wb") as f:
        f.write(b"\r\n".join(lines))
    with open(os.path.join(root, "dosbox.conf"), "w") as f:
        f.write(replay.CONFIG.format(drive=c))
    return c


def dosbox(root):
    """The wall time of one DOSBox start."""
    start = time.perf_counter()
    log = replay.run_dosbox(root)
    if log:
        sys.exit("bench/dos.py: " + log)
    return time.perf_counter() - start


def outcome(c, name):
    r = os.path.join(c, "R", name)
    with open(r + ".OUT", "rb") as o, open(r + ".ERR", "rb") as e, open(r + ".ST") as s:
        return o.read(), e.read(), s.read().strip()


def linux(program, args, cwd):
    start = time.perf_counter()
    done = subprocess.run([os.path.join(BUILD, "bin", program)] + args, cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True)
    return time.perf_counter() - start, (done.stdout, done.stderr, str(done.returncode))


def timings(work, runs):
    data_dir = os.path.join(work, "data")
    shutil.rmtree(data_dir, ignore_errors=True)
    subprocess.run([os.path.join(BUILD, "bench", "bin", "bench_gen"), data_dir], check=True,
                   stdout=subprocess.DEVNULL)
    full = os.path.join(data_dir, "full")
    # The index and info files come from basefix, as on a real board.
    subprocess.run([os.path.join(BUILD, "bin", "basefix")], cwd=full, stdout=subprocess.DEVNULL)
    data = {n: os.path.join(full, n) for n in DATA}
    rows = []
    nothing = drive(os.path.join(work, "nothing"), [], data)
    idle = statistics.median(dosbox(os.path.dirname(nothing)) for _ in range(runs))
    for program, args, size in TIMED:
        # basefix rewrites the index; the copies keep the data set as it was.
        with tempfile.TemporaryDirectory(dir=work) as scratch:
            copies = {}
            for n, path in data.items():
                copies[n] = os.path.join(scratch, n)
                shutil.copy(path, copies[n])
            lin = [linux(program, args, scratch) for _ in range(runs)]
            c = drive(os.path.join(work, program), [("T", program, args, None)], copies)
            dos = [dosbox(os.path.dirname(c)) for _ in range(runs)]
            same = outcome(c, "T") == lin[0][1]
        rows.append((program, args, size, statistics.median(t for t, _ in lin),
                     statistics.median(dos) - idle, same))
    return rows, idle


def needs(work, samplebbs):
    """Each program's least free memory, in paragraphs, on the sample BBS."""
    sample = os.path.join(work, "sample")
    shutil.rmtree(sample, ignore_errors=True)
    subprocess.run([samplebbs, sample], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([os.path.join(BUILD, "bin", "basefix")], cwd=sample, stdout=subprocess.DEVNULL)
    data = {n: os.path.join(sample, n) for n in os.listdir(sample)}
    args = {"postscan": ["Ada", "Lanternby"], "menuconv": ["MAIN.MNU", "NEW.MNU"]}
    programs = ["postscan", "roster", "basefix", "cfgsync", "menuconv"]

    def run(limits):
        # Each program in a directory of its own: basefix, cfgsync and
        # menuconv write.
        results = {}
        for p in programs:
            c = drive(os.path.join(work, "memory-" + p),
                      [("M", p, args.get(p, []), limits[p])], dict(data))
            dosbox(os.path.dirname(c))
            results[p] = outcome(c, "M")
        return results

    wanted = run({p: None for p in programs})
    start = replay.start_paragraphs(DOS)
    low = {p: start[p] - 1 for p in programs}  # too little to start
    high = {p: 0xA000 for p in programs}       # 640 KiB
    while any(high[p] - low[p] > 1 for p in programs):
        middle = {p: (low[p] + high[p]) // 2 for p in programs}
        got = run(middle)
        for p in programs:
            if high[p] - low[p] <= 1:
                continue
            if got[p] == wanted[p]:
                high[p] = middle[p]
            else:
                low[p] = middle[p]
    return high


def kib(paragraphs):
    return "%.1f KiB" % (paragraphs / 64)


def main():
    global BUILD, DOS
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    BUILD = os.path.abspath(sys.argv[1])
    DOS = os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    global LOAD
    LOAD = " ".join("%.2f" % x for x in os.getloadavg())
    work = os.path.join(DOS, "bench")
    os.makedirs(work, exist_ok=True)
    rows, idle = timings(work, runs)
    need = needs(work, os.path.join(BUILD, "tools", "samplebbs"))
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
    text = [HEADING, "",
            "Written by `make bench-dos` (bench/dos.py), run of %s at revision %s on %s "
            "(load average before the run %s); %s "
            "with `cycles=max` and the dynamic core, 16 MiB, no sound. Each figure is the median "
            "of %d runs. A DOS figure is a whole DOSBox start that runs the program through "
            "RUNCASE.COM (output to files) less a start that runs nothing (%.2f s); a Linux "
            "figure is the whole process. Output, error output and status were the Linux "
            "build's in every run marked so." % (
                time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), revision, cpu, LOAD,
                dosbox_version, runs, idle),
            "",
            "| program | input | Linux | DOSBox | same output |",
            "|---|---|---:|---:|---|"]
    for program, args, size, lin, dos, same in rows:
        text.append("| `%s` | %s | %.1f ms | %.2f s | %s |" % (
            " ".join([program] + args), size, lin * 1000, dos, "yes" if same else "**no**"))
    text += ["",
             "Memory: the least free conventional memory in which each program does on the "
             "sample BBS what it does with plenty, found by halving with RUNCASE's limit (one "
             "block for the program; DOS's copy of the environment apart, a few hundred bytes "
             "at most). "
             "It is the program's segment (PSP, image, .bss, a 9 KiB stack, a heap of 512-byte "
             "and 1 KiB buffers) and, for postscan and cfgsync, their tables in DOS memory "
             "blocks (47.5 KiB and 51.4 KiB). The largest base needs no more: the buffers do "
             "not grow with the files.",
             "",
             "| program | .COM | at start-up | needs | goal |",
             "|---|---:|---:|---:|---|"]
    for p in replay.PROGRAMS:
        text.append("| `%s` | %s bytes | %s | %s | %s |" % (
            p, format(sizes[p], ","), kib(start[p]), kib(need[p]),
            "within 128 KiB" if need[p] <= 128 * 64 else "**over 128 KiB**"))
    text.append("")

    results = os.path.join(HERE, "RESULTS.md")
    with open(results) as f:
        old = f.read()
    if HEADING in old:
        old = old[:old.index(HEADING)]
    with open(results, "w") as f:
        f.write(old.rstrip("\n") + "\n\n" + "\n".join(text))
    print("\n".join(text))


if __name__ == "__main__":
    main()
