from .units import UNIT, SCALE


def show(x, scale=SCALE):
    return f"{x * scale}{UNIT!r:>6}"
