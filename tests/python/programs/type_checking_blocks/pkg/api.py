from __future__ import annotations

import typing
import typing as t
from typing import TYPE_CHECKING
from typing import TYPE_CHECKING as TC

from pkg.own_flag import flagged

if TYPE_CHECKING:
    from pkg.shapes import Shape
if typing.TYPE_CHECKING:
    from pkg import protocols
if t.TYPE_CHECKING:
    import pkg.aliases
if not TC:
    from pkg.runtime import Square
else:
    from pkg.stubs import Square
if __name__ == "__main__":
    pass
elif TYPE_CHECKING:
    from pkg.more_stubs import Extra


def area(shape: Shape) -> int:
    if TYPE_CHECKING:
        from pkg.typed_locals import Local
    from pkg.runtime import side

    return side(shape) ** 2


def describe() -> str:
    # String annotations still resolve through the names the blocks bind.
    return typing.get_type_hints(area, {"Shape": Square})["return"].__name__


def unused():
    return protocols, pkg.aliases, Extra
