from .build import build

_tmp = build()
VALUE = _tmp * 2
del _tmp
