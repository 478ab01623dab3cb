import dataclasses
from dataclasses import dataclass
from functools import total_ordering


@dataclass
class Point:
    x: int
    y: int


@dataclasses.dataclass(frozen=True)
@total_ordering
class UnusedRecord:
    x: int = 0

    def __lt__(self, other):
        return self.x < other.x
