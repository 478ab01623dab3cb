from pkg import ﬁle
from pkg.search import find

print(file.name(), find("b"))
