import typing

from pkg.shapes import Opts, Pt, area

print(Pt(), typing.get_type_hints(Opts), typing.get_type_hints(area))
