from math import *
from os.path import *


def area(r):
    return round(pi * r * r, 3)


def joined(a, b):
    return join(a, b)


def unused():
    return "unused"
