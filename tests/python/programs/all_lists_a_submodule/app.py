from pkg import *
from pkg.helpers import other

print(sub.f(), other())
