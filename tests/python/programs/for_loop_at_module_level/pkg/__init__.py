from .parts import make, KEYS

TABLE = {}
for key in KEYS:
    TABLE[key] = make(key)
