from pkg.api import *
