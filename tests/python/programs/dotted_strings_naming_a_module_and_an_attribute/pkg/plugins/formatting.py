def bold(text):
    return "*" + text + "*"


def strike(text):
    return "~" + text + "~"
