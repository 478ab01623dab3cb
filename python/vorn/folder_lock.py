"""One run at a time on a folder: an exclusive `flock` on a lock file, taken at once or not at all.

`FolderLock.take(path, what)` creates the lock file at `path` (its folder must exist)
and locks it without waiting; when another process holds it, `FolderBusy` says so at
once, naming that process. The lock file holds the holder's process number and, for
the run's own use, a short record (`write_record`) that survives the holder: a later
run that takes the lock of a killed one finds it in `previous_record`.
`release` removes the file and then lets the lock go.

A lock file that is removed while others may open it needs one more check: a run that
opened the file just before its holder removed it would lock a file no longer there.
So after locking, the path must still name the file locked; else the run tries again.
"""

import contextlib
import errno
import fcntl
import json
import os


class FolderBusy(Exception):
    """Another process holds the lock."""


class FolderLock:
    __slots__ = ("path", "descriptor", "previous_record")

    def __init__(self, path, descriptor, previous_record):
        self.path = path
        self.descriptor = descriptor
        self.previous_record: dict = previous_record  # left by a holder that did not release it

    @classmethod
    def take(cls, path, what):
        """Lock `path`, creating it; `what` names what it guards, for the message."""
        path = os.fspath(path)
        while True:
            descriptor = os.open(path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
            try:
                fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError as error:
                holder = _holder_of(descriptor)
                os.close(descriptor)
                if error.errno not in (errno.EWOULDBLOCK, errno.EAGAIN):
                    raise
                by = f" (process {holder})" if holder else ""
                raise FolderBusy(f"another vorn run{by} is working on {what}; wait for it to end") from None
            if _names_the_same_file(path, descriptor):
                lock = cls(path, descriptor, _record_of(descriptor))
                lock.write_record({})
                return lock
            os.close(descriptor)  # removed by its last holder meanwhile: take the new one

    def write_record(self, record):
        """Put `record` (JSON data) into the lock file, with this process's number, on disk."""
        text = json.dumps({"pid": os.getpid(), **record}).encode()
        os.ftruncate(self.descriptor, 0)
        os.pwrite(self.descriptor, text, 0)
        os.fsync(self.descriptor)

    def release(self):
        if self.descriptor is None:
            return
        with contextlib.suppress(FileNotFoundError):
            os.unlink(self.path)
        os.close(self.descriptor)
        self.descriptor = None


def _names_the_same_file(path, descriptor):
    try:
        status = os.stat(path, follow_symlinks=False)
    except FileNotFoundError:
        return False
    own = os.fstat(descriptor)
    return (status.st_dev, status.st_ino) == (own.st_dev, own.st_ino)


def _record_of(descriptor):
    try:
        text = os.pread(descriptor, 1 << 16, 0)
        record = json.loads(text) if text else {}
    except (OSError, ValueError):
        return {}
    return record if isinstance(record, dict) else {}


def _holder_of(descriptor):
    holder = _record_of(descriptor).get("pid")
    return holder if isinstance(holder, int) else None
