def thing():
    return "thing"


def _private():
    return "private"
