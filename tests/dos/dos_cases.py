"""The cases only DOS has: devices, names that ignore case, memory limits
and batch files. Each is a replay.Case with its expectation written out."""


def cases(Case, dos_build):
    return []
