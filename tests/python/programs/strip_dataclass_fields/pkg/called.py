import dataclasses


class Named:
    name: str = "n"


# Made a dataclass by a call, not a decorator: its annotations are its fields.
Named = dataclasses.dataclass(Named)
