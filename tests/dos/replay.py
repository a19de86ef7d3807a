#!/usr/bin/env python3
"""The DOS suite: the Linux suite's program runs, replayed in DOSBox.

    replay.py --cases DIR --dos BUILD_DOS --work DIR [--dosboxx EMULATORS]
              [--jobs N]

DIR holds the runs the Linux suite recorded (WENDMARK_RECORD_CASES, see
tests/support/run_recording.h). Every run that DOS can express is replayed: its
data directory is laid out on a drive that DOSBox mounts, RUNCASE.COM runs
the program with the same command line, and standard output, standard
error, the exit status and every file afterwards must be those of the Linux
build, byte for byte. The cases of dos_cases.py, which only DOS has, are
run alongside. Several cases share one DOSBox start; the starts run in
parallel. With --dosboxx (the npm package "emulators", installed), every
case runs again in DOSBox-X, through dosboxx.mjs. Ends with a line
"N passed, N failed" and a status of 1 when any case failed.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import time

import dos_cases

HERE = os.path.dirname(os.path.abspath(__file__))


def programs():
    """The programs, from the build's list of them (cmake/programs.cmake)."""
    with open(os.path.join(HERE, "..", "..", "cmake", "programs.cmake")) as f:
        found = re.search(r"^set\(WENDMARK_PROGRAMS ([^)]*)\)$", f.read(), re.M)
    return found.group(1).split()


PROGRAMS = programs()
# DOS's own devices answer to these names (with any extension) in every
# directory.
DEVICES = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "COM1", "COM2", "COM3", "COM4",
           "LPT1", "LPT2", "LPT3"}
# A name as DOS holds it: 8 characters, a dot and 3, none that DOS refuses.
# Bytes 80h-FFh DOS takes too, but DOSBox's mounted host directory does not
# find them.
NAME_CHAR = r"[A-Z0-9!#$%&'()\-@^_`{}~]"
DOS_NAME = re.compile(rf"^{NAME_CHAR}{{1,8}}(\.{NAME_CHAR}{{1,3}})?$")
# The most a command tail holds, and what COMMAND.COM would take for itself.
TAIL_MAX = 126
EATEN = set(b'|<>"\r\n\0')
CASES_PER_START = 30
SWEPT_PER_START = 500
DIRECTORY = ("directory", 0)
TIMEOUT = 300


class Case:
    """One run: what the program finds and is given, and what it must do."""

    def __init__(self, label, program, args, before, out, err, status, after,
                 read_only=(), memory=None, closed=(), unreadable=None):
        self.label = label
        self.program = program
        self.args = args            # the words, as bytes
        self.before = before        # name -> bytes (or ("zeros", size))
        self.out = out
        self.err = err
        self.status = status
        self.after = after          # name -> bytes, every file afterwards
        self.read_only = set(read_only)
        self.unreadable = dict(unreadable or {})  # name -> mode
        self.memory = memory        # paragraphs, or None
        self.closed = list(closed)  # standard handles closed for the run
        self.tail = None            # the command tail, when given as is
        self.batch = None           # a batch file to run in place of RUNCASE
        self.sweep = None           # the memory sweep the run is one of

    def key(self):
        files = tuple(sorted((n, v if isinstance(v, bytes) else repr(v))
                             for n, v in self.before.items()))
        return (self.program, tuple(self.args), files, tuple(sorted(self.read_only)),
                tuple(sorted(self.unreadable.items())), self.memory, self.tail,
                tuple(self.closed))

    def command_tail(self):
        if self.tail is not None:
            return self.tail
        words = [b'"' + a + b'"' if (b" " in a or b"\t" in a or a == b"") else a
                 for a in self.args]
        return b"".join(b" " + w for w in words)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def listing(folder, which):
    """The entries of a recorded snapshot: name -> (kind, mode, links, size)."""
    entries = {}
    for line in read(os.path.join(folder, which + ".txt")).splitlines():
        kind, mode, links, size, name = line.split(b" ", 4)
        entries[os.fsdecode(name)] = (kind.decode(), int(mode, 8), int(links), int(size))
    return entries


def contents(folder, which, entries):
    files = {}
    for name, (kind, _, _, size) in entries.items():
        if kind == "F":
            files[name] = read(os.path.join(folder, which, name))
        elif kind == "D":
            files[name] = DIRECTORY
        else:
            files[name] = ("zeros", size)
    return files


def dos_name(name):
    """Whether DOS holds the file name (bytes) as it is: 8.3, upper case, no
    device."""
    text = name.decode("latin-1")
    return DOS_NAME.match(text) is not None and text.split(".")[0] not in DEVICES


def inexpressible(folder):
    """Why DOS cannot express the recorded run, or None when it can."""
    meta = dict(line.split(" ", 1) for line in
                read(os.path.join(folder, "case.txt")).decode().splitlines())
    if meta["timed_out"] != "0" or meta["signal"] != "0":
        return "the program did not exit"
    if meta["wrapper"] != "0":
        return "run under a memory checker"
    if not {meta["in"], meta["out"], meta["err"]} <= {"captured", "closed"}:
        return "standard streams that are no pipe of ours and not closed"
    if meta["env"] != "0":
        return "environment variables"
    if meta.get("fsize", "0") != "0":
        return "file-size limits"
    if int(meta["dirmode"], 8) & 0o700 != 0o700:
        return "a data directory with permissions"
    if meta["program"] not in PROGRAMS:
        return "not one of the programs"
    before = listing(folder, "before")
    after = listing(folder, "after")
    for entries in (before, after):
        for name, (kind, mode, links, _) in entries.items():
            # An empty directory DOS has too.
            if kind not in "FZD":
                return "links, FIFOs or devices under data-file names"
            if links != 1 and kind != "D":
                return "hard links"
            if not dos_name(os.fsencode(name)):
                return "names that are no DOS names (long, lower case or devices)"
            # DOSBox runs as uid 65534 when the suite runs as root, so the
            # mode keeps a file from it as it kept one from the recorded run
            # unless that was root's.
            if mode & 0o400 == 0 and meta["who"] == "self" and meta["root"] == "1":
                return "root reading unreadable files"
            if mode & 0o200 == 0 and meta["who"] == "self" and meta["root"] == "1":
                return "root writing read-only files"
    args = read(os.path.join(folder, "args")).split(b"\0")[:-1]
    # DOS's programs take "/?" alone for their usage text; elsewhere it is
    # a word like any other.
    if args == [b"/?"]:
        return "a /? that is no request for the usage text"
    names = {n.upper() for n in list(before) + list(after)}
    for a in args:
        if EATEN & set(a) or any(c < 0x20 for c in a):
            return "characters a DOS command line cannot carry"
        text = os.fsdecode(a)
        if text.upper() in names and text not in before and text not in after:
            return "case-sensitive names"
        # menuconv's words are names: lower case ones would be made upper
        # case by DOS.
        if meta["program"] == "menuconv" and not dos_name(a):
            return "names that are no DOS names (long, lower case or devices)"
    return None


def recorded(cases_dir):
    """The recorded runs DOS can express, and a count of the others by reason."""
    cases, left_out = [], {}
    for entry in sorted(os.listdir(cases_dir)):
        folder = os.path.join(cases_dir, entry)
        if not os.path.exists(os.path.join(folder, "case.txt")):
            continue
        why = inexpressible(folder)
        if why:
            left_out[why] = left_out.get(why, 0) + 1
            continue
        meta = dict(line.split(" ", 1) for line in
                    read(os.path.join(folder, "case.txt")).decode().splitlines())
        before = listing(folder, "before")
        after = listing(folder, "after")
        c = Case(meta["test"], meta["program"],
                 read(os.path.join(folder, "args")).split(b"\0")[:-1],
                 contents(folder, "before", before),
                 read(os.path.join(folder, "out")), read(os.path.join(folder, "err")),
                 int(meta["status"]), contents(folder, "after", after),
                 read_only=[n for n, e in before.items() if e[1] & 0o200 == 0],
                 unreadable={n: e[1] & 0o777 for n, e in before.items() if e[1] & 0o400 == 0},
                 closed=[h for h, s in enumerate(("in", "out", "err")) if meta[s] == "closed"])
        if len(c.command_tail()) > TAIL_MAX:
            left_out["command lines longer than DOS takes"] = \
                left_out.get("command lines longer than DOS takes", 0) + 1
            continue
        cases.append(c)
    return cases, left_out


def write_file(path, value):
    if value == DIRECTORY:
        os.mkdir(path)
    elif isinstance(value, bytes):
        with open(path, "wb") as f:
            f.write(value)
    else:  # ("zeros", size): sparse, as the Linux suite made it
        with open(path, "wb") as f:
            f.truncate(value[1])


CONFIG = """[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
{cpu}
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
[serial]
serial1=dummy
serial2=disabled
{parallel}[dos]
xms=false
ems=false
umb=false
[autoexec]
mount c "{mount}"
c:
call RUN.BAT
exit
"""


class Emulator:
    """How one emulator is started on a laid-out drive."""

    def __init__(self, name, config, cpu, parallel, mount, run):
        self.name = name
        self.config = config        # the configuration's file name
        self.cpu = cpu              # its [cpu] section's lines
        self.parallel = parallel    # its [parallel] section, or ""
        self.mount = mount          # the drive's path as the emulator sees it
        self.run = run              # batch_dir -> log, or None when it ran to the end


def lay_out(batch_dir, cases, dos_build, emulator):
    """The drive of one DOSBox start: the programs, RUNCASE and every case."""
    drive = os.path.join(batch_dir, "c")
    os.makedirs(os.path.join(drive, "R"))
    for p in PROGRAMS:
        shutil.copy(os.path.join(dos_build, "bin", p.upper() + ".COM"), drive)
    shutil.copy(os.path.join(dos_build, "test", "RUNCASE.COM"), drive)
    lines = [b"@ECHO OFF"]
    for i, c in enumerate(cases):
        name = "K%04d" % i
        data = os.path.join(drive, name)
        os.makedirs(data)
        for fname, value in c.before.items():
            write_file(os.path.join(data, fname), value)
        lines.append(b"CD \\" + name.encode())
        if c.batch is not None:
            write_file(os.path.join(drive, "R", name + ".BAT"), c.batch)
            lines.append(b"CALL \\R\\" + name.encode() + b".BAT")
            lines.append(b"@ECHO OFF")
        else:
            cmd = b"C:\\" + c.program.upper().encode() + b".COM\n" + c.command_tail() + b"\n"
            cmd += (str(c.memory).encode() if c.memory is not None else b"") + b"\n"
            cmd += b"".join(str(h).encode() for h in c.closed) + b"\n"
            write_file(os.path.join(drive, "R", name + ".CMD"), cmd)
            lines.append(b"\\RUNCASE \\R\\" + name.encode())
        # Read-only: the mode, which DOSBox, run as a user that meets
        # modes, reports as the read-only attribute.
        for fname in c.read_only:
            os.chmod(os.path.join(data, fname), 0o444)
        # Unreadable: the recorded mode, which DOSBox meets on its host.
        for fname, mode in c.unreadable.items():
            os.chmod(os.path.join(data, fname), mode)
    lines += [b"CD \\", b"ECHO done> \\R\\DONE", b""]
    write_file(os.path.join(drive, "RUN.BAT"), b"\r\n".join(lines))
    with open(os.path.join(batch_dir, emulator.config), "w") as f:
        f.write(CONFIG.format(cpu=emulator.cpu, parallel=emulator.parallel,
                              mount=emulator.mount or drive))
    return drive


def as_nobody(batch_dir):
    """DOSBox as uid 65534 when run as root, who would write read-only files."""
    if os.geteuid() != 0:
        return []
    for root, dirs, files in os.walk(batch_dir):
        os.chown(root, 65534, 65534)
        for f in files:
            os.chown(os.path.join(root, f), 65534, 65534)
    return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def run_dosbox(batch_dir):
    """Runs the batch's DOSBox; its log, or None when it ran to the end."""
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=batch_dir)
    command = as_nobody(batch_dir) + ["dosbox", "-conf", os.path.join(batch_dir, "dosbox.conf"),
                                      "-noconsole", "-exit"]
    try:
        done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=TIMEOUT, cwd=batch_dir)
        log = done.stdout.decode("latin-1")
    except subprocess.TimeoutExpired as e:
        return "DOSBox did not end within %d s\n%s" % (TIMEOUT, (e.stdout or b"").decode("latin-1"))
    if not os.path.exists(os.path.join(batch_dir, "c", "R", "DONE")):
        return "DOSBox ended before the batch file did\n" + log
    return None


def run_dosboxx(emulators, batch_dir):
    """Runs the batch in DOSBox-X; its log, or None when it ran to the end."""
    command = ["node", os.path.join(HERE, "dosboxx.mjs"), emulators, batch_dir]
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=TIMEOUT, cwd=batch_dir)
    except subprocess.TimeoutExpired as e:
        return "DOSBox-X did not end within %d s\n%s" % (
            TIMEOUT, (e.stdout or b"").decode("latin-1"))
    if done.returncode != 0:
        return "DOSBox-X: status %d\n%s" % (done.returncode, done.stdout.decode("latin-1"))
    return None


DOSBOX = Emulator("DOSBox", "dosbox.conf", "core=dynamic\ncycles=max", "", None, run_dosbox)


def dosboxx(emulators):
    """DOSBox-X, from the npm package "emulators" in the folder given. Its
    glue's file system is in memory: the launcher copies the drive in and
    out; PRN and LPT1 it has only with a parallel port. WebAssembly has no
    dynamic core; a fixed count of cycles, more than it runs in real time,
    spends no time on measuring what "max" would be."""
    return Emulator("DOSBox-X", "dosbox-x.conf", "core=normal\ncycles=fixed 3000000",
                    "[parallel]\nparallel1=file\n",
                    "/home/web_user/c", lambda batch_dir: run_dosboxx(emulators, batch_dir))


def shown(value):
    if value == DIRECTORY:
        return "an empty directory"
    if isinstance(value, tuple):
        return "%d zero bytes" % value[1]
    text = value[:300].decode("latin-1")
    return repr(text) + ("..." if len(value) > 300 else "")


def result(drive, i, case):
    """What the case's run did: (stdout, stderr, status, files afterwards),
    or None when RUNCASE left nothing."""
    name = "K%04d" % i
    results = os.path.join(drive, "R")
    data = os.path.join(drive, name)
    files = {}
    for fname in os.listdir(data):
        path = os.path.join(data, fname)
        if not os.path.isdir(path):
            if not os.access(path, os.R_OK):
                os.chmod(path, 0o600)  # an unreadable file of the case's
            files[fname] = read(path)
        elif not os.listdir(path):
            files[fname] = DIRECTORY
        else:
            files[fname] = ("a directory that is not empty", 0)
    if case.batch is not None:
        log = files.pop("LOG.TXT", b"")
        return log, b"", 0, files
    try:
        status = read(os.path.join(results, name + ".ST")).decode().strip()
        # A closed stream has no file.
        out = read(os.path.join(results, name + ".OUT")) if 1 not in case.closed else b""
        err = read(os.path.join(results, name + ".ERR")) if 2 not in case.closed else b""
    except FileNotFoundError:
        return None
    return out, err, int(status) if status.isdigit() else status, files


def same(got, want):
    if isinstance(want, tuple) and want[0] == "zeros":
        return isinstance(got, bytes) and len(got) == want[1] and got.count(0) == want[1]
    return got == want


def differences(got, case):
    """What differs between the case's run and its expectation: a list."""
    if got is None:
        return ["RUNCASE left no result"]
    out, err, status, files = got
    problems = []
    if case.batch is not None:
        if out != case.out:
            problems.append("log: %s, not %s" % (shown(out), shown(case.out)))
        return problems
    if status != case.status:
        problems.append("status %s, not %d" % (status, case.status))
    if out != case.out:
        problems.append("stdout %s, not %s" % (shown(out), shown(case.out)))
    if err != case.err:
        problems.append("stderr %s, not %s" % (shown(err), shown(case.err)))
    if set(files) != set(case.after):
        problems.append("files %s, not %s" % (sorted(files), sorted(case.after)))
    for fname in sorted(set(files) & set(case.after)):
        if not same(files[fname], case.after[fname]):
            problems.append("%s: %s, not %s" % (fname, shown(files[fname]),
                                                shown(case.after[fname])))
    return problems


def start_paragraphs(dos_build):
    """The memory each program's start-up asks for, a symbol of its ELF image."""
    need = {}
    for p in PROGRAMS:
        symbols = subprocess.run(["nm", os.path.join(dos_build, "elf", p + ".elf")],
                                 capture_output=True, text=True, check=True).stdout
        for line in symbols.splitlines():
            if line.endswith(" __start_paragraphs"):
                need[p] = int(line.split()[0], 16)
    return need


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cases", required=True)
    parser.add_argument("--dos", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--linux", required=True, help="the Linux build's bin/")
    parser.add_argument("--samplebbs", required=True, help="the sample BBS generator")
    parser.add_argument("--dosboxx", help="the npm package emulators' folder, to run DOSBox-X too")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    options = parser.parse_args()
    for path in ("cases", "dos", "work", "linux", "samplebbs", "dosboxx"):
        if getattr(options, path):
            setattr(options, path, os.path.abspath(getattr(options, path)))

    cases, left_out = recorded(options.cases)
    unique, seen = [], set()
    for c in cases:
        if c.key() not in seen:
            seen.add(c.key())
            unique.append(c)
    print("%d recorded runs DOS can express, %d of them different" % (len(cases), len(unique)))
    for why, n in sorted(left_out.items(), key=lambda x: -x[1]):
        print("  left out, %d: %s" % (n, why))
    own = dos_cases.cases(Case, options.linux, options.samplebbs)
    sweeps = dos_cases.sweeps(options.linux, options.samplebbs, start_paragraphs(options.dos))
    for sweep in sweeps:
        for memory in sweep.limits():
            c = Case(sweep.label, sweep.program, sweep.args, sweep.files, None, None, None, None,
                     memory=memory)
            c.sweep = sweep
            own.append(c)
    print("%d cases of DOS's own, %d of them in %d memory sweeps" % (
        len(own), sum(len(s.limits()) for s in sweeps), len(sweeps)))
    unique_and_own = unique + [c for c in own if c.sweep is None]
    swept_runs = [c for c in own if c.sweep is not None]

    shutil.rmtree(options.work, ignore_errors=True)
    # The sweeps' runs are short: many share a start.
    batches = [unique_and_own[i:i + CASES_PER_START]
               for i in range(0, len(unique_and_own), CASES_PER_START)]
    batches += [swept_runs[i:i + SWEPT_PER_START]
                for i in range(0, len(swept_runs), SWEPT_PER_START)]
    emulators = [DOSBOX] + ([dosboxx(options.dosboxx)] if options.dosboxx else [])
    starts = []  # (emulator, batch, drive)
    for emulator in emulators:
        for n, batch in enumerate(batches):
            batch_dir = os.path.join(options.work, emulator.config.split(".")[0], "b%03d" % n)
            starts.append((emulator, batch, lay_out(batch_dir, batch, options.dos, emulator)))
    start = time.time()
    # Each emulator runs JOBS starts at a time, beside the other's: a DOSBox
    # start spends most of its time waiting, DOSBox-X's run on the CPU.
    pools = {e: concurrent.futures.ThreadPoolExecutor(max(1, options.jobs)) for e in emulators}
    runs = [pools[e].submit(e.run, os.path.dirname(drive)) for e, _, drive in starts]
    logs = [r.result() for r in runs]
    for pool in pools.values():
        pool.shutdown()
    took = time.time() - start

    passed = failed = 0
    for emulator in emulators:
        p, f = judge(emulator, [(b, d, log) for (e, b, d), log in zip(starts, logs)
                                if e is emulator], sweeps)
        passed += p
        failed += f
    print("%d starts in %.1f s" % (len(starts), took))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


def judge(emulator, runs, sweeps):
    """Prints what failed in the emulator's runs: (passed, failed)."""
    passed = failed = 0
    swept = {}
    for batch, drive, log in runs:
        if log:
            print("FAILED: %s: a start: %s" % (emulator.name, log[-2000:]))
        for i, c in enumerate(batch):
            got = result(drive, i, c)
            if c.sweep is not None:
                if got is not None:
                    swept.setdefault(c.sweep, {})[c.memory] = got
                continue
            problems = differences(got, c)
            if problems:
                failed += 1
                print("FAILED: %s: %s: %s %s" % (emulator.name, c.label, c.program,
                                                 c.command_tail().decode("latin-1")))
                for p in problems:
                    print("    " + p)
            else:
                passed += 1
    for sweep in sweeps:
        results = swept.get(sweep, {})
        problems, need = sweep.judge(results)
        if len(results) != len(sweep.limits()):
            problems.append("%d runs left no result" % (len(sweep.limits()) - len(results)))
        if problems:
            failed += 1
            print("FAILED: %s: %s" % (emulator.name, sweep.label))
            for p in problems[:20]:
                print("    " + p)
        else:
            passed += 1
            print("%s: %s needs %d paragraphs (%.1f KiB) of free memory" % (
                emulator.name, sweep.program, need, need / 64))
    print("%s: %d passed, %d failed" % (emulator.name, passed, failed))
    return passed, failed

if __name__ == "__main__":
    sys.exit(main())
