def listed():
    pass


NAMES = [name for name in dir() if not name.startswith("_")]
