"""Copying the input tree into the folder a run works in, reading nothing outside it.

`copy_tree(source, target, links=...)` copies the folders and regular files below
`source` into the existing folder `target`:

- ``__pycache__`` folders are left out: their bytecode describes the code before
  shaking, and a stray cache folder would keep an emptied package folder alive.
- Anything but folders, regular files and links to them (pipes, sockets, devices) is
  left out, and never opened: reading a pipe would wait for ever.
- A symbolic link whose target lies outside `source` stops the copy with
  `CopyError`: following it would read outside the input, and copying the link
  itself would leave the run's module lookup a way out of the work tree.
- A link that leads nowhere (dangling, or a loop of links) is left out, as the import
  system finds nothing behind it either.
- A link to something inside `source`: with ``links="resolve"`` the file or folder
  behind it is copied in its place, so that rewriting the copy can never write through
  a link; a link to a folder that is being copied already (a link to one of its own
  parents, or a loop of folder links) is copied as a link to that folder's copy. With
  ``links="mirror"`` every such link is copied as a link to the same place in the copy,
  so the copy has the input's shape exactly (a file reached under two names is one file).
- A file or folder that vanishes while being copied is left out: the copy is of the
  tree as the run found it. Any other failure (a path too long for the system, a file
  that cannot be read, a full disk) stops the copy with `CopyError` naming the file.

Returns, for every regular file copied under its own name (its path relative to
`source`, as text), its size and modification time in the source, so that a run can
later tell whether the input changed meanwhile. The files named in `hashes` are hashed
as they are copied (read once, where a hash of the copy would read them again).
"""

import errno
import hashlib
import os
import shutil
import stat

from vorn import interrupts
from vorn.tree_walk import CACHE_FOLDERS

LEFT_OUT_FOLDERS = CACHE_FOLDERS
COPY_BUFFER_SIZE = 1 << 20


class CopyError(Exception):
    """The input cannot be copied; the message names the file and says why."""


def copy_tree(source, target, *, links="resolve", left_out=(), hashes=None):
    """Copy the contents of folder `source` into folder `target` (see the module's
    notes). `left_out` holds paths below `source` to leave out. Returns
    {path relative to source, as text: (size, mtime_ns)} of the files copied. `hashes`,
    if given, maps paths relative to `source` (as text) to None: each of them that is
    copied as a file gets the SHA-256 digest and the size of the bytes copied."""
    if links not in ("resolve", "mirror"):
        raise ValueError(f"links must be 'resolve' or 'mirror', not {links!r}")
    copier = _Copier(os.path.realpath(source), os.fspath(target), links, {os.fspath(path) for path in left_out})
    copier.hashes = hashes
    copier.copy_folders(copier.source, copier.target)
    return copier.copied


class _Copier:
    # Paths are plain strings here: a tree may hold a great many files, and a string
    # join costs a fraction of a Path's.

    def __init__(self, source, target, links, left_out):
        self.source = source
        self.target = target
        self.links = links
        self.left_out = left_out
        self.copied = {}
        self.hashes = None  # see copy_tree
        # The real folders being copied, from the root down to the current one, with
        # the folder of the copy each goes to: a link back to one of them is a loop.
        self.open_folders = {}

    def copy_folders(self, real_root, copy_root):
        """Copy the folder `real_root` into `copy_root`, depth first and each folder's
        entries in order of name. Iterative, with the folders being copied on a stack
        of their own: a tree may be nested far deeper than Python's recursion limit."""
        stack = [self.open_folder(real_root, copy_root, "")]
        while stack:
            folder = stack[-1]
            entry = next(folder.entries, None)
            if entry is None:
                stack.pop()
                del self.open_folders[folder.real]
                continue
            interrupts.stop_if_interrupted()
            name, is_file = entry
            path = folder.real_prefix + name
            if name in LEFT_OUT_FOLDERS or path in self.left_out:
                continue
            if is_file:
                # The listing says what the entry is: copy_file checks it again once it
                # is open, without following a link.
                self.copy_file(path, folder.copy_prefix + name, folder.relative_prefix + name, record=True)
                continue
            below = self.copy_entry(path, folder.copy_prefix + name, folder.relative_prefix + name)
            if below is not None:
                stack.append(self.open_folder(*below))

    def open_folder(self, real_folder, copy_folder, relative):
        """The `_OpenFolder` for copying the entries of `real_folder` into `copy_folder`
        (created already), which is being copied from now until it is closed."""
        self.open_folders[real_folder] = copy_folder
        return _OpenFolder(real_folder, copy_folder, relative, iter(self.listing(real_folder)))

    def listing(self, folder):
        """The folder's entries in order of name, each with whether the listing knows it
        for a regular file (not a link); the file system is asked about the others."""
        try:
            with os.scandir(folder) as entries:
                return sorted((entry.name, _is_regular_file(entry)) for entry in entries)
        except FileNotFoundError:
            return []
        except OSError as error:
            raise self.failure(folder, error) from error

    def copy_entry(self, path, copy, relative):
        """Copy the entry `path` that the listing did not know for a regular file. A
        folder is created, and returned as (real folder, its copy, relative path) for
        its entries to be copied."""
        try:
            status = os.lstat(path)
        except FileNotFoundError:
            return
        except OSError as error:
            raise self.failure(path, error) from error
        if stat.S_ISLNK(status.st_mode):
            return self.copy_link(path, copy, relative)
        if stat.S_ISDIR(status.st_mode):
            self.make_folder(path, copy)
            return path, copy, relative
        if stat.S_ISREG(status.st_mode):
            self.copy_file(path, copy, relative, record=True)
        return None

    def copy_link(self, link, copy, relative):
        """Copy the link `link` as the module's notes say; a folder whose entries are to
        be copied is returned as `copy_entry` returns it."""
        try:
            real = os.path.realpath(link, strict=True)
            status = os.stat(real)
        except OSError as error:
            if error.errno in (errno.ENOENT, errno.ELOOP, errno.ENOTDIR):
                return None  # leads nowhere
            raise self.failure(link, error) from error
        if real != self.source and not real.startswith(self.source + os.sep):
            raise CopyError(
                f"{link} is a symbolic link to {real}, outside the input folder {self.source}; "
                "vorn reads nothing outside the input (replace the link with a copy of what it points to)"
            )
        if not (stat.S_ISDIR(status.st_mode) or stat.S_ISREG(status.st_mode)):
            return None
        if self.links == "mirror":
            self.make_link(link, os.path.join(self.target, os.path.relpath(real, self.source)), copy)
        elif stat.S_ISDIR(status.st_mode):
            if real in self.open_folders:
                self.make_link(link, self.open_folders[real], copy)
            else:
                self.make_folder(real, copy)
                return real, copy, relative
        else:
            self.copy_file(real, copy, relative, record=False)
        return None

    def copy_file(self, path, copy, relative, record):
        """Copy the text, mode and times of the regular file `path`. It is opened without
        following a link and checked to be a regular file once open, so that a file
        replaced meanwhile by a link or a pipe is never followed or waited on. The size
        and time recorded are those seen before reading, so that a change made while
        copying shows later as a change."""
        try:
            source = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
        except OSError as error:
            if error.errno in (errno.ENOENT, errno.ELOOP):
                return  # vanished, or replaced by a link since it was listed
            raise self.failure(path, error) from error
        try:
            status = os.fstat(source)
            if not stat.S_ISREG(status.st_mode):
                return
            target = os.open(copy, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600)
            try:
                if self.hashes is not None and relative in self.hashes:
                    self.hashes[relative] = _copy_and_hash(source, target, status.st_size)
                else:
                    _copy_bytes(source, target, status.st_size)
                os.fchmod(target, stat.S_IMODE(status.st_mode))
                os.utime(target, ns=(status.st_atime_ns, status.st_mtime_ns))
            finally:
                os.close(target)
        except OSError as error:
            raise self.failure(path, error) from error
        finally:
            os.close(source)
        if record:
            self.copied[relative] = (status.st_size, status.st_mtime_ns)

    def make_folder(self, path, copy):
        try:
            os.mkdir(copy)
            shutil.copymode(path, copy)
        except OSError as error:
            raise self.failure(copy, error) from error

    def make_link(self, link, copy_target, copy):
        try:
            os.symlink(os.path.relpath(copy_target, os.path.dirname(copy)), copy)
        except OSError as error:
            raise self.failure(link, error) from error

    def failure(self, path, error):
        reason = error.strerror or str(error)
        if error.errno == errno.ENAMETOOLONG:
            reason += f" ({len(os.fsencode(path))} bytes)"
        return CopyError(f"cannot copy {path}: {reason}")


class _OpenFolder:
    """A folder being copied: where its entries go, and those of its entries still to
    copy. Paths are joined as text: the folders are absolute (the real ones resolved),
    and a listing's names hold no separator."""

    __slots__ = ("real", "real_prefix", "copy_prefix", "relative_prefix", "entries")

    def __init__(self, real, copy, relative, entries):
        self.real = real
        self.real_prefix = real.rstrip(os.sep) + os.sep
        self.copy_prefix = copy.rstrip(os.sep) + os.sep
        self.relative_prefix = relative + os.sep if relative else ""
        self.entries = entries


def _is_regular_file(entry):
    try:
        return entry.is_file(follow_symlinks=False)
    except OSError:
        return False


def _copy_bytes(source, target, size):
    """Copy what is left to read of descriptor `source` to `target`: in the kernel where
    it can (sendfile), else through a buffer. `size` bytes are copied, or fewer when
    the file ends sooner: the size recorded is the one seen before reading, and a file
    that grew meanwhile shows later as changed by its time."""
    copied = 0
    try:
        while copied < size:
            sent = os.sendfile(target, source, None, min(COPY_BUFFER_SIZE, size - copied))
            if not sent:
                break
            copied += sent
        return
    except OSError as error:
        if error.errno not in (errno.EINVAL, errno.ENOSYS, errno.ENOTSUP):
            raise
    while copied < size and (chunk := os.read(source, min(COPY_BUFFER_SIZE, size - copied))):
        copied += len(chunk)
        view = memoryview(chunk)
        while view:
            view = view[os.write(target, view) :]


def _copy_and_hash(source, target, size):
    """`_copy_bytes` through a buffer, hashing what is copied: (SHA-256 digest, bytes copied)."""
    digest = hashlib.sha256()
    copied = 0
    while copied < size and (chunk := os.read(source, min(COPY_BUFFER_SIZE, size - copied))):
        copied += len(chunk)
        digest.update(chunk)
        view = memoryview(chunk)
        while view:
            view = view[os.write(target, view) :]
    return digest.digest(), copied
