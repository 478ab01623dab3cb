from pkg.util import helper


def run():
    return helper()
