from pkg.types import Pair

print(Pair.__name__, Pair.__value__)
