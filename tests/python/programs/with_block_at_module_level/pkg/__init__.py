from .ctx import opened, value

with opened("settings") as name:
    CONFIG = value(name)
