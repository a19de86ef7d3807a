"""The cases only DOS has, run by replay.py beside the recorded ones.

- Devices: CON, NUL, PRN, AUX and LPT1 answer to their names (with any
  extension) in every directory; as a menuconv file they are refused as
  not regular files.
- Names ignore case, and a path is one more spelling: menuconv's two names
  for one file are refused, as one file under two names is elsewhere.
- Memory: each program on the sample BBS under every limit from too little
  to start up to enough, one paragraph step at a time near each threshold.
  As memory grows the outcomes must pass through the program's own
  allocation-failure paths in order and end in the Linux build's outcome;
  the least memory that gives that outcome is the program's need, which
  must stay within 128 KiB.
- The command line: blanks and tabs between words, a name within double
  quotes, quotes within a word; each must give the words the Linux build
  is given.
- A batch file that branches on IF ERRORLEVEL after basefix, postscan and
  roster, as a sysop's does.

Where an outcome is the Linux build's, it is taken by running the Linux
build on the same files.
"""
import os
import subprocess
import tempfile

# menuconv's old menu: three records of bytes that are no text.
OLD_MENU = bytes(range(1, 233)) * 6
# AUX and COMn too on a real machine; DOSBox has them only with a serial
# port configured.
DEVICES = ["CON", "NUL", "PRN", "AUX", "COM1", "LPT1", "NUL.MNU", "CON.BBS"]
GOAL = 128 * 64  # paragraphs: 128 KiB
NO_MEMORY = b"Not enough memory to run this program\r\n"


def linux_run(linux_bin, program, args, files):
    """The Linux build's outcome on `files`: (out, err, status, files after)."""
    with tempfile.TemporaryDirectory() as d:
        for name, data in files.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        done = subprocess.run([os.path.join(linux_bin, program)] + args, cwd=d,
                              stdin=subprocess.DEVNULL, capture_output=True)
        after = {}
        for name in os.listdir(d):
            with open(os.path.join(d, name), "rb") as f:
                after[name] = f.read()
        return done.stdout, done.stderr, done.returncode, after


def sample(samplebbs):
    """The sample BBS's files."""
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([samplebbs, os.path.join(d, "bbs")], check=True,
                       stdout=subprocess.DEVNULL)
        files = {}
        for name in os.listdir(os.path.join(d, "bbs")):
            with open(os.path.join(d, "bbs", name), "rb") as f:
                files[name] = f.read()
        return files


def menu_prefix(old):
    return (b"\r\nLoading menu: " + old + b" ... \r\nsize of RA2MENU = 464"
            b"\r\nsize of MENU = 167")


def refused(name):
    return b"menuconv: " + name + b" is a character device, not a regular file; not used\n"


def device_cases(Case):
    cases = []
    for dev in DEVICES:
        d = dev.encode()
        files = {"OLD.MNU": OLD_MENU}
        cases.append(Case("Dos.DeviceAsOldMenu " + dev, "menuconv", [d, b"NEW.MNU"], files,
                          b"", refused(d), 0, files))
        cases.append(Case("Dos.DeviceAsNewMenu " + dev, "menuconv", [b"OLD.MNU", d], files,
                          menu_prefix(b"OLD.MNU"), refused(d), 0, files))
    return cases


def second_name_cases(Case):
    cases = []
    # Every spelling DOS takes for one file: case, a path, a trailing dot
    # (which DOSBox keeps in the canonical name but drops at the open), a
    # name DOS cuts to eight characters.
    spellings = [(b"OLD.MNU", other) for other in
                 [b"old.mnu", b"Old.Mnu", b".\\OLD.MNU", b"C:OLD.MNU"]]
    spellings += [(b"OLD", other) for other in [b"OLD.", b".\\OLD.", b"old."]]
    spellings += [(b"MENUXXXX", b"MENUXXXXY."), (b"MENUXXXX", b"MENUXXXXYZ")]
    for old, other in spellings:
        files = {old.decode(): OLD_MENU}
        cases.append(Case("Dos.OneMenuUnderTwoNames " + old.decode() + " " + other.decode(),
                          "menuconv", [old, other], files, menu_prefix(old),
                          b"menuconv: " + old + b" and " + other +
                          b" are the same file; nothing converted\n", 0, files))
    return cases


class Sweep:
    """One program under a run of memory limits, judged as a whole."""

    def __init__(self, label, program, args, files, stages, start):
        self.label = label
        self.program = program
        self.args = args
        self.files = files
        # (name, required, test(out, err, status, after)), in the order
        # growing memory must meet them.
        self.stages = stages
        self.start = start

    def limits(self):
        # Every paragraph over the first 1,000 past start-up, where the
        # heap's blocks are taken, then steps of 8 up to the goal and a
        # little past it.
        near = range(self.start - 2, self.start + 1000)
        return list(near) + list(range(self.start + 1000, GOAL + 64, 8))

    def judge(self, results):
        """What is wrong with the runs' outcomes (memory -> outcome), and the
        least memory that gave the Linux build's outcome."""
        problems, reached, need = [], -1, None
        seen = set()
        for memory in sorted(results):
            got = results[memory]
            # Two stages may look alike (a buffer refused early, and another
            # late): the one not yet passed is taken.
            matches = [i for i, (_, _, test) in enumerate(self.stages) if test(*got)]
            stage = min([i for i in matches if i >= reached] or matches or [None])
            if stage is None:
                problems.append("%d paragraphs: an outcome of no stage: status %s, stdout %r, "
                                "stderr %r" % (memory, got[2], got[0][-80:], got[1][-80:]))
                continue
            if stage < reached:
                problems.append("%d paragraphs: %s after %s" % (
                    memory, self.stages[stage][0], self.stages[reached][0]))
            reached = max(reached, stage)
            seen.add(stage)
            if stage == len(self.stages) - 1 and need is None:
                need = memory
        for i, (name, required, _) in enumerate(self.stages):
            if required and i not in seen:
                problems.append("never met: " + name)
        if need is None or need > GOAL:
            problems.append("needs more than 128 KiB")
        return problems, need


def sweeps(linux_bin, samplebbs, start_paragraphs):
    bbs = sample(samplebbs)
    # basefix first, so that postscan has an index to scan.
    _, _, _, bbs = linux_run(linux_bin, "basefix", [], bbs)
    user = [b"Ada", b"Lanternby"]

    def outcome(out, err=b"", status=0, files=None):
        return lambda o, e, s, a: (o, e, s, a) == (out, err, status, files or bbs)

    def refused_start(files):
        return outcome(b"", NO_MEMORY, 0, files)

    checking = b"\r\nChecking 300 messages for new mail addressed to you ...\r\n"
    banner = b"\r\n\xe5 Rebuilding Wendmark Message Index File"
    menu = {"OLD.MNU": OLD_MENU}
    calloc = menu_prefix(b"OLD.MNU") + b"\r\nWriting menu: NEW.MNU ... calloc problem"
    no_memory = b": Cannot allocate memory\n"
    # A buffer DOS refuses is a file that cannot be opened, for want of
    # memory: its line, then each program's own ending for that.
    def cant_open(program, name):
        return b"%s: can't open %s: Cannot allocate memory\n" % (program, name)

    def any_cant_open(program, names, out):
        lines = [cant_open(program, n) for n in names]
        return lambda o, e, s, a: (o, s, a) == (out, 0, bbs) and e in lines

    roster_banner = (b"\r\nRoster for Wendmark 80a release"
                     b"\r\nFrom the Wendmark sysop utilities project\r\n")
    plan = [
        ("postscan", user, bbs, [
            ("start refused", True, refused_start(bbs)),
            ("no memory for USERS.BBS's buffer", False,
             outcome(b"", cant_open(b"postscan", b"USERS.BBS"))),
            ("no memory for MSGINFO.BBS's buffer", False,
             outcome(b"\r\nCan't open MSGINFO.BBS", cant_open(b"postscan", b"MSGINFO.BBS"))),
            ("no memory for MESSAGES.RA's buffer", False,
             outcome(b"", cant_open(b"postscan", b"MESSAGES.RA"))),
            ("no memory for boards", True, outcome(b"Can't allocate memory for boards")),
            ("no memory for mailboxes", True,
             outcome(checking + b"Can't allocate memory for mailboxes\n")),
            ("no memory for MSGHDR.BBS's buffer", False,
             outcome(checking + b"\r\nCan't open MSGHDR.BBS", cant_open(b"postscan", b"MSGHDR.BBS"))),
        ]),
        ("cfgsync", [], bbs, [
            ("start refused", True, refused_start(bbs)),
            ("no memory for MESSAGES.RA's buffer", False,
             outcome(b"", cant_open(b"cfgsync", b"MESSAGES.RA"))),
            ("no memory for msgboards", True,
             outcome(b"", b"Can't allocate memory for msgboards" + no_memory)),
            ("no memory for qboards", True,
             outcome(b"", b"Can't allocate memory for qboards" + no_memory)),
            ("no memory for CONFIG.BBS's buffer", False,
             outcome(b"", cant_open(b"cfgsync", b"CONFIG.BBS"))),
        ]),
        ("menuconv", [b"OLD.MNU", b"NEW.MNU"], menu, [
            ("start refused", True, refused_start(menu)),
            ("no memory for the old menu's buffer", False,
             outcome(b"", cant_open(b"menuconv", b"OLD.MNU"), files=menu)),
            ("no memory for the new menu's buffer", False,
             outcome(menu_prefix(b"OLD.MNU"), cant_open(b"menuconv", b"NEW.MNU"), files=menu)),
            # The new menu was not there, and is not made.
            ("calloc problem", True, outcome(calloc, files=menu)),
        ]),
        ("basefix", [], bbs, [
            ("start refused", True, refused_start(bbs)),
            ("no memory for a file's buffer", False,
             any_cant_open(b"basefix", [b"MSGHDR.BBS", b"MSGIDX.BBS", b"MSGINFO.BBS"], banner)),
        ]),
        ("roster", [], bbs, [
            ("start refused", True, refused_start(bbs)),
            ("no memory for USERS.BBS's buffer", False,
             outcome(b"\nUSERS.BBS not found.",
                     roster_banner + cant_open(b"roster", b"USERS.BBS"), 1)),
        ]),
    ]
    result = []
    for program, args, files, stages in plan:
        # The last stage: the outcome with memory enough, the Linux build's.
        linux = linux_run(linux_bin, program, [a.decode() for a in args], files)
        stages.append(("done as on Linux", True,
                       lambda o, e, s, a, linux=linux: (o, e, s, a) == linux))
        result.append(Sweep("Dos.MemoryLimits " + program, program, args, files, stages,
                            start_paragraphs[program]))
    return result


def batch_case(Case, linux_bin, samplebbs):
    """IF ERRORLEVEL n is true for a status of n or more, as a sysop's
    nightly and log-in batch files use it."""
    bbs = sample(samplebbs)
    script = b"\r\n".join([
        b"@ECHO OFF",
        b"C:\\BASEFIX.COM > NUL",
        b"IF ERRORLEVEL 1 GOTO REBUILT",
        b"ECHO basefix failed> LOG.TXT",
        b"GOTO SCAN",
        b":REBUILT",
        b"ECHO basefix rebuilt> LOG.TXT",
        b":SCAN",
        b"C:\\POSTSCAN.COM Ada Lanternby > NUL",
        b"IF ERRORLEVEL 9 GOTO MANY",
        b"IF ERRORLEVEL 8 GOTO EIGHT",
        b"IF ERRORLEVEL 1 GOTO SOME",
        b"ECHO no new mail>> LOG.TXT",
        b"GOTO USERS",
        b":MANY",
        b"ECHO more than eight new messages>> LOG.TXT",
        b"GOTO USERS",
        b":EIGHT",
        b"ECHO eight new messages>> LOG.TXT",
        b"GOTO USERS",
        b":SOME",
        b"ECHO fewer than eight new messages>> LOG.TXT",
        b":USERS",
        b"C:\\ROSTER.COM > NUL",
        b"IF ERRORLEVEL 36 GOTO ALL",
        b"ECHO fewer than 36 users>> LOG.TXT",
        b"GOTO END",
        b":ALL",
        b"ECHO 36 users or more>> LOG.TXT",
        b":END",
        b""])
    # The statuses the Linux build gives on the same files, in order.
    _, _, rebuilt, after = linux_run(linux_bin, "basefix", [], bbs)
    _, _, mail, _ = linux_run(linux_bin, "postscan", ["Ada", "Lanternby"], after)
    _, _, users, _ = linux_run(linux_bin, "roster", [], after)
    log = [b"basefix rebuilt" if rebuilt >= 1 else b"basefix failed",
           b"more than eight new messages" if mail >= 9 else b"eight new messages" if mail >= 8
           else b"fewer than eight new messages" if mail >= 1 else b"no new mail",
           b"36 users or more" if users >= 36 else b"fewer than 36 users"]
    c = Case("Dos.BatchFileBranchesOnErrorlevel", "batch", [], bbs,
             b"".join(line + b"\r\n" for line in log), b"", 0, None)
    c.batch = script
    return c


def command_line_cases(Case, linux_bin, samplebbs):
    """The command tail as typed, and the words it must give."""
    bbs = sample(samplebbs)
    _, _, _, bbs = linux_run(linux_bin, "basefix", [], bbs)
    table = [
        (b"   Ada    Lanternby   ", [b"Ada", b"Lanternby"]),
        (b"\tAda\tLanternby", [b"Ada", b"Lanternby"]),
        (b' "Ada Lanternby"', [b"Ada Lanternby"]),
        (b' "Ada  Lanternby"', [b"Ada  Lanternby"]),
        (b' A"da Lant"ernby', [b"Ada Lanternby"]),
        (b' "" Ada', [b"", b"Ada"]),
        (b" J\x81rgen", [b"J\x81rgen"]),  # code page 437, as typed at a DOS prompt
    ]
    cases = []
    for tail, words in table:
        for program in ("postscan", "roster"):
            out, err, status, after = linux_run(linux_bin, program, words, bbs)
            c = Case("Dos.CommandLineWords %r" % tail, program, [], bbs, out, err, status, after)
            c.tail = tail
            cases.append(c)
    return cases


def cases(Case, linux_bin, samplebbs):
    return (device_cases(Case) + second_name_cases(Case) +
            command_line_cases(Case, linux_bin, samplebbs) +
            [batch_case(Case, linux_bin, samplebbs)])
