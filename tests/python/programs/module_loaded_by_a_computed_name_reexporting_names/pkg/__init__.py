from . import detector, compat
