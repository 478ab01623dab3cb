import operator

from . import tools


def run():
    return operator.attrgetter("gamma")(tools)()
