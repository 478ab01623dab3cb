"""The plugin entry points of the packages shaken, read from entry_points.txt by the same
reader that later drops the entry points that no longer load."""

from vorn.distributions.entry_points import plugin_entry_points
from vorn.distributions.environment import find_distributions

ENTRY_POINTS = """\
# a comment
[console_scripts]
tool = pkg.cli:main

[pkg.plugins]
json = pkg.formats.json:JsonFormat.load [fast]
bare = pkg.formats
other = otherpkg.hooks:hook
near = pkgextra.mod:thing

[gui_scripts]
window = pkg.gui:run
"""


def test_plugins_of_the_packages_shaken_are_listed_in_the_files_order(tmp_path):
    for name, text in (("a_dist-1.0.dist-info", ENTRY_POINTS), ("b_dist-2.0.dist-info", "[pkg.hooks]\nh = pkg.h\n")):
        (tmp_path / name).mkdir()
        (tmp_path / name / "METADATA").write_text(f"Name: {name.split('-')[0]}\n")
        (tmp_path / name / "entry_points.txt").write_text(text)
    distributions = find_distributions(tmp_path, with_unlisted=False)
    assert plugin_entry_points(distributions, ["pkg"]) == [
        ("pkg.formats.json", "pkg.formats.json.JsonFormat.load"),
        ("pkg.formats", "pkg.formats"),
        ("pkg.h", "pkg.h"),
    ]
    assert plugin_entry_points(distributions, ["otherpkg", "pkg.formats"]) == [
        ("pkg.formats.json", "pkg.formats.json.JsonFormat.load"),
        ("pkg.formats", "pkg.formats"),
        ("otherpkg.hooks", "otherpkg.hooks.hook"),
    ]
