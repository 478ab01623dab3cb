import typing

from pkg.later import f

print(typing.get_type_hints(f))
