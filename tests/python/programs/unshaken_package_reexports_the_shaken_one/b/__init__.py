from pkg.core import hello, Thing, CONSTANT
