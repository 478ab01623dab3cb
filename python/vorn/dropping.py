"""With --drop-unreached: the package's modules that no import reaches deleted, with
their stubs and the folders they leave empty; without it, what that would save."""

import os

from vorn import tree_walk
from vorn.tree_walk import CACHE_FOLDERS
from vorn.removing import size_if_present
from vorn.work_tree import is_inside


def drop_unreached_modules(report, delete):
    """Delete (with `delete`) the package's modules that no import reaches, as
    `files_to_drop` chooses them, then the folders left empty, up to the package's
    folder; report what is or would be saved. Only files in `report.files_not_reached`
    (inside the package's folders and the work tree) and the stubs beside them go."""
    # As texts: only a run that deletes them reports them as paths. Each unreached file
    # is measured once, here; the report lists them with these sizes.
    texts = [os.fspath(path) for path in report.files_not_reached]
    report.sizes_not_reached = [size_if_present(text) for text in texts]
    measured = {text: size for text, size in zip(texts, report.sizes_not_reached) if size is not None}
    sizes = {text: measured[text] if text in measured else os.stat(text).st_size for text in files_to_drop(texts)}
    report.bytes_not_reached = sum(sizes.values())
    if not delete:
        return
    dropped = tree_walk.sorted_paths_of_texts(sizes)
    for path in dropped:
        path.unlink()
        report.files_dropped.append(path)
        report.sizes_of_files_dropped[path] = sizes[str(path)]
    report.bytes_dropped = report.bytes_not_reached
    for folder in sorted({path.parent for path in dropped}, key=lambda folder: len(folder.parts), reverse=True):
        # An emptied folder of the package, then its emptied parents; the package's own
        # folder holds a reached "__init__.py" and stays.
        while (
            folder != report.work_root
            and is_inside(folder, report.work_root)
            and folder.is_dir()
            and not any(folder.iterdir())
        ):
            folder.rmdir()
            report.folders_dropped.append(folder)
            folder = folder.parent
    report.folders_dropped.sort()


def modules_to_drop(not_reached):
    """`files_to_drop` of the paths `not_reached`, sorted, as paths."""
    return tree_walk.sorted_paths_of_texts(files_to_drop([os.fspath(path) for path in not_reached]))


def files_to_drop(texts):
    """The files to delete for the unreached modules whose paths (".py" files, as texts)
    are `texts`, as a set of texts: each module and its ".pyi" stub. An unreached
    "__init__.py" goes only when nothing else stays in its folder: a folder that keeps
    data files, extension modules or reached modules stays a regular package."""
    # Compared as text: a folder is walked entry by entry.
    stubs = StubFinder()
    dropped = set()
    # The "__init__.py" of each unreached package, with its stub, by its folder.
    inits = {}
    for text in texts:
        folder, name = os.path.split(text)
        if name == "__init__.py":
            inits[folder] = stubs.with_stub(text)
        else:
            dropped.update(stubs.with_stub(text))
    # A package folder stays when a file below it stays that is neither a module
    # dropped above nor an unreached package's own "__init__.py": the latter stays only
    # when its own folder keeps another file, which then keeps every folder above too.
    # So each folder is marked once, from each staying file up, in one walk of each
    # topmost package folder (a walk of each folder would read deep trees many times).
    own_files = {file for files in inits.values() for file in files}
    keeping = set()
    for top in top_folders(inits):
        for entry in tree_walk.walk(top, CACHE_FOLDERS, real_paths=False):
            if not entry.is_file or entry.path in dropped or entry.path in own_files:
                continue
            # Up to the walk's top, or to a folder marked already (and so all above it).
            folder = os.path.dirname(entry.path)
            while folder not in keeping:
                keeping.add(folder)
                if folder == top:
                    break
                folder = os.path.dirname(folder)
    for folder, files in inits.items():
        if folder not in keeping:
            dropped.update(files)
    return dropped


def top_folders(folders):
    """The folders (texts) that lie below none of the others."""
    tops = []
    for folder in sorted(folders, key=len):
        if not any(folder.startswith(top.rstrip("/") + "/") for top in tops):
            tops.append(folder)
    return tops


class StubFinder:
    """The ".pyi" stub beside a module, for many modules: each folder is listed once, and
    only a stub the listing names is looked at (a stat of every module's stub, mostly
    missing, costs more)."""

    def __init__(self):
        self.listings = {}

    def with_stub(self, path):
        """[path, its stub] when the stub is a file, else [path]; paths as text."""
        folder, name = os.path.split(path)
        stub_name = os.path.splitext(name)[0] + ".pyi"
        listing = self.listings.get(folder)
        if listing is None:
            try:
                listing = self.listings[folder] = frozenset(os.listdir(folder or "."))
            except OSError:
                listing = self.listings[folder] = frozenset()
        stub = os.path.join(folder, stub_name)
        return [path, stub] if stub_name in listing and os.path.isfile(stub) else [path]
