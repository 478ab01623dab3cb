from pkg.classes import *
