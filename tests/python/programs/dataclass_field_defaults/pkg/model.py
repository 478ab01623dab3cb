from dataclasses import dataclass, field

from .defaults import DEFAULT_NAME, make_tags


@dataclass
class Item:
    name: str = DEFAULT_NAME
    tags: list = field(default_factory=make_tags)
