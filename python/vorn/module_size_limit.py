"""The most source one module may hold, from the memory the run may use.

The core builds each module's syntax tree in memory, and counting and rewriting build
more beside it: measured on a module of 23 MB, a run's peak was about 40 bytes per byte
of source. A module larger than the memory allows would take the machine's memory
before the run failed; it is refused instead, before its tree is built, naming the file
and the limit.
"""

import os
import resource

# What one byte of a module's source may cost at the peak of a run: about 40 measured,
# the rest a margin for the trees of the modules read ahead meanwhile.
MEMORY_PER_SOURCE_BYTE = 64


def available_memory():
    """The bytes this process may still take: the system's available memory, or less
    when a limit on the process's address space or data says so; None when neither is
    known."""
    limits = [_memory_available_in_system()]
    for kind in (resource.RLIMIT_AS, resource.RLIMIT_DATA):
        soft, _ = resource.getrlimit(kind)
        limits.append(None if soft == resource.RLIM_INFINITY else soft)
    known = [limit for limit in limits if limit is not None]
    return min(known) if known else None


def default_max_module_bytes():
    """The limit for a run that was given none; None (no limit) when the memory
    available is not known."""
    memory = available_memory()
    return None if memory is None else max(memory // MEMORY_PER_SOURCE_BYTE, 1)


def _memory_available_in_system():
    try:
        with open("/proc/meminfo", "rb") as meminfo:
            for line in meminfo:
                if line.startswith(b"MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    try:
        return os.sysconf("SC_AVPHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    except (OSError, ValueError):
        return None
