"""``RECORD`` files, as the wheel format specifies them: one CSV row per installed file,
``path,sha256=DIGEST,SIZE``, the digest in URL-safe base64 without "=" padding; the row
of ``RECORD`` itself (and of its signatures) has neither hash nor size. Paths are
relative to the folder the distribution is installed in, with "/" between parts."""

import base64
import csv
import hashlib
import io

# Files whose rows carry no hash: the record and its signatures.
UNHASHED_NAMES = frozenset({"RECORD", "RECORD.jws", "RECORD.p7s"})
HASH_ALGORITHM = "sha256"


class RecordEntry:
    """One row: the path as written, and its hash and size texts ("" when absent)."""

    __slots__ = ("path", "hash", "size")

    def __init__(self, path, hash_text="", size_text=""):
        self.path: str = path
        self.hash: str = hash_text
        self.size: str = size_text

    def __repr__(self):
        return f"RecordEntry({self.path!r}, {self.hash!r}, {self.size!r})"

    def __eq__(self, other):
        return isinstance(other, RecordEntry) and (self.path, self.hash, self.size) == (other.path, other.hash, other.size)


class RecordText:
    """The rows of a RECORD file and the line ending it was written with."""

    __slots__ = ("entries", "line_ending")

    def __init__(self, entries, line_ending="\n"):
        self.entries: list[RecordEntry] = entries
        self.line_ending: str = line_ending


def parse_record(text):
    """The `RecordText` of the text of a RECORD file; rows without a path are left out."""
    line_ending = "\r\n" if "\r\n" in text else "\n"
    entries = []
    for row in csv.reader(io.StringIO(text, newline="")):
        if not row or not row[0]:
            continue
        entries.append(RecordEntry(row[0], row[1] if len(row) > 1 else "", row[2] if len(row) > 2 else ""))
    return RecordText(entries, line_ending)


def read_record(path):
    """The `RecordText` of the RECORD file at `path` (UTF-8; bytes that are not are kept
    as they are through the round trip)."""
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as file:
        return parse_record(file.read())


def format_record(record):
    """The text of a RECORD file holding `record`'s rows."""
    out = io.StringIO(newline="")
    writer = csv.writer(out, lineterminator=record.line_ending)
    for entry in record.entries:
        writer.writerow([entry.path, entry.hash, entry.size])
    return out.getvalue()


def hash_and_size(path):
    """The RECORD hash text ("sha256=...") and size text of the file at `path`."""
    digest = hashlib.sha256()
    size = 0
    with open(path, "rb") as file:
        while chunk := file.read(1 << 20):
            digest.update(chunk)
            size += len(chunk)
    return hash_text(digest.digest()), str(size)


def hash_text(digest):
    """The RECORD hash text of a SHA-256 `digest` (bytes)."""
    return f"{HASH_ALGORITHM}={base64.urlsafe_b64encode(digest).rstrip(b'=').decode('ascii')}"


def is_unhashed(record_path):
    """Whether the row of `record_path` (a RECORD path) carries no hash: RECORD itself
    and its signatures, in a ".dist-info" folder."""
    folder, _, name = record_path.rpartition("/")
    return name in UNHASHED_NAMES and folder.endswith(".dist-info")


def entry_matches(entry, hash_text, size_text):
    """Whether a file with `hash_text` and `size_text` (from `hash_and_size`) is the one
    `entry` lists; a hash of another algorithm than sha256 is not compared."""
    if entry.hash.startswith(HASH_ALGORITHM + "=") and entry.hash != hash_text:
        return False
    return not entry.size or entry.size == size_text
