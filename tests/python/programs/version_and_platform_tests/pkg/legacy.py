def load():
    return "legacy"
