from .tools import *


def show():
    return used()
