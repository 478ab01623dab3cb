"""What the program reaches, and the fixpoint that bounds it by the code that stays.

A module is reached when an import of it sits in code that stays: module-level code of
a module in use, or the body of a function that counts. With --drop-unreached the
collector sets apart the imports of every function's body (`defer_function_bodies`),
and counting notes the functions whose bodies count (`functions_in_use`); their imports
are followed, the new modules counted, and so on until no function in use imports a
module not yet reached. What only removed code imported is then not reached, and
dropped. Without the option, every import is followed as it is met.

Each round derives the same state from the collector: the modules to count and to
shake, those kept whole, and the package files no import reaches (`derive`).

With a trace as well, the modules that only a computed import or a string reaches
(candidates: `import_module("pkg.plugins." + name)`, "pkg.lexers.python") are walked
only when the traced command imported them (the collector's `bound_candidates_by_trace`). The others
are neither walked nor counted, so nothing they import is reached through them, and
they are dropped as not reached; the report names them, for a run that needs them.
Whatever an import names as written in code that stays is reached as ever."""

import os
from pathlib import Path

from vorn.collecting import in_collection_order, modules_kept_whole, source_modules_of
from vorn.core_calls import fatal_error_text, is_fatal_error
from vorn.errors import CollectionStopped, ShakeError
from vorn.extension_twins import twins_of_extension_modules
from vorn.failing_imports import modules_that_may_fail_to_import
from vorn.package_selection import find_files_not_reached, select_modules_to_shake
from vorn.tree_walk import Walks
from vorn.unreached import ModulesThatStay, reach_modules_that_stay


class Reached:
    """The state one round derives from the collector."""

    def __init__(self, **fields):
        self.__dict__.update(fields)

    def fill_report(self, report):
        report.modules_collected = self.modules_collected
        report.packages = self.shaken_packages
        report.files_not_reached = self.not_reached
        report.files_with_several_names = self.files_with_several_names
        report.entry_files = self.entry_files
        report.files_kept_whole = self.files_kept_whole
        report.candidates_not_traced = {path: name for name, path in self.candidates_not_traced}

    def modules_left_whole(self):
        """(name, path) of the files of the packages shaken that are not rewritten (entry
        files, files with several names, files kept whole), the twins of extension
        modules aside: they stand for the binary, as they are."""
        names = {}
        for name, path in sorted(self.collected.items()):
            names.setdefault(path, name)
        paths = [*self.entry_files, *self.files_with_several_names, *self.files_kept_whole]
        return [
            (names[os.fspath(path)], Path(path))
            for path in paths
            if os.fspath(path) in names and os.fspath(path) not in self.extension_twin_files
        ]


class ReachRounds:
    def __init__(self, packages, work_root, options, entry_modules, import_aliases, traced_only, collect_from):
        self.packages = packages
        self.work_root = work_root
        self.drop_unreached = options.drop_unreached
        self.max_passes = options.max_passes
        self.progress = options.progress
        self.entry_modules = set(entry_modules)
        self.import_aliases = import_aliases
        self.traced_only = set(traced_only)
        self.collect_from = collect_from
        # The tree does not change while the rounds go on: each folder is walked once.
        self.walks = Walks()

    def derive(self, collector, collected_modules):
        """The modules reached so far (`collected_modules` is the collector's listing),
        kept as `reached`."""
        modules_collected = len(collected_modules)
        shaken_packages = self.packages.reached_packages(source_modules_of(collected_modules), self.work_root)
        previous = getattr(self, "reached", None)
        opaque = bool(collector.opaque_extension_files)
        if previous is not None and previous.shaken_packages == shaken_packages and not opaque:
            # A later round reaches modules of the same packages: those of the files not
            # reached that it collected are reached now, and nothing else changes.
            paths = {os.fspath(path) for _, path in collected_modules}
            staying = ModulesThatStay(
                collected_modules,
                [path for path in previous.not_reached if os.fspath(path) not in paths],
                previous.unreached_whole,
                previous.staying_whole,
            )
        else:
            # What no import reaches but stays counts whole; the report lists the
            # packages' unreached modules all the same.
            staying = reach_modules_that_stay(
                collector,
                collected_modules,
                shaken_packages,
                self.work_root,
                self.drop_unreached,
                self.collect_from,
                lambda packages, paths, root: find_files_not_reached(packages, paths, root, self.walks),
                self.walks,
            )
        collected_modules, not_reached = staying.collected, staying.not_reached
        whole = self.traced_only | staying.whole
        source_modules = source_modules_of(collected_modules)
        # Each read of the collector's listings builds them anew: each is read once.
        # A candidate the trace left out is marked too (an import may reach it later).
        candidates_not_traced = collector.candidates_not_traced
        string_module_files = collector.string_module_files - candidates_not_traced
        # The Python twin of an extension module stands for it, counted whole and left as it is.
        kept_whole = modules_kept_whole(collector.computed_import_files, string_module_files) | whole
        extension_twins = collector.extension_twin_files | twins_of_extension_modules(source_modules)
        kept_whole |= extension_twins
        to_shake, several_names, entry_files, files_kept_whole = select_modules_to_shake(
            source_modules, self.packages, self.work_root, self.entry_modules, kept_whole
        )
        if not_reached:
            listed = set(not_reached)  # the report lists them as not reached
            files_kept_whole = [path for path in files_kept_whole if path not in listed]
        self.reached = Reached(
            modules_collected=modules_collected,
            shaken_packages=shaken_packages,
            not_reached=not_reached,
            unreached_whole=staying.unreached_whole,
            staying_whole=staying.whole,
            string_module_files=string_module_files,
            extension_names=collector.extension_modules_named,
            extension_strings=collector.extension_strings,
            known_modules={name for name, _ in collected_modules},
            collected={name: os.fspath(path) for name, path in collected_modules},
            unfound=modules_that_may_fail_to_import(collector.unfound_modules, self.import_aliases),
            counting_order=in_collection_order(source_modules, collector.collection_order),
            to_shake=to_shake,
            files_with_several_names=several_names,
            entry_files=entry_files,
            files_kept_whole=files_kept_whole,
            candidates_not_traced=sorted(candidates_not_traced),
            extension_twin_files={os.fspath(path) for _, path in extension_twins},
        )
        return self.reached

    @staticmethod
    def prepare_counting(counter, reached):
        counter.unfound_modules = reached.unfound
        counter.attributes_of_every_module = reached.extension_strings

    def following_functions_in_use(self, collector, counter):
        """For `count_passes`: after each pass, the collector follows the imports of
        the functions the pass found in use; the modules they reach, and those now
        kept whole (a computed import in such a function), are visited next."""

        def between_passes():
            new_functions = counter.take_functions_in_use()
            before_round = self.reached
            if new_functions:
                before = len(collector.collection_order)
                follow_functions(collector, new_functions)
                if len(collector.collection_order) != before:
                    self.derive(collector, collector.collected_modules)
                    self.extend_counting(counter, before_round, self.reached)
                else:
                    # The functions may have reached candidates the trace leaves out.
                    self.reached.candidates_not_traced = sorted(collector.candidates_not_traced)
            reached = self.reached
            shaken = set(reached.to_shake)
            to_visit = set()
            if reached is not before_round:
                shaken_before = set(before_round.to_shake)
                to_visit = {
                    name
                    for name, path in reached.counting_order
                    if name not in before_round.known_modules or (((name, path) in shaken_before) != ((name, path) in shaken))
                }
            return reached.counting_order, shaken, reached.unreached_whole, to_visit

        return between_passes

    @staticmethod
    def extend_counting(counter, before, reached):
        """What the round knows of failing imports and of the strings of extension
        modules, and the names that newly reached extension modules name, counted as
        those of the first round are."""
        ReachRounds.prepare_counting(counter, reached)
        new_names = set(reached.extension_names) - set(before.extension_names)
        if new_names:
            counts = counter.references_counts
            counter.references_counts = {**counts, **{name: counts.get(name) or 1 for name in new_names}}


def follow_functions(collector, functions):
    """The collector follows what the functions import, with the stops the driver makes
    of the core's errors."""
    try:
        collector._follow_functions_in_use(list(functions))
    except BaseException as error:
        if not is_fatal_error(error):
            raise
        text = fatal_error_text(error)
        module = functions[0][0] if functions else "?"
        if error.kind == "lookup_failed":
            raise CollectionStopped(f"could not locate a module imported by a function in use of {module}", debug=text) from error
        raise ShakeError(f"collecting the modules that functions in use import failed: {text}", debug=text) from error
