def listed():
    pass


# vars() at module level is the module's namespace, read whole.
NAMES = [name for name in vars() if not name.startswith("_")]
