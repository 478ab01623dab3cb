import os

from .util import impl_a as _impl_a
from .util import impl_b as _impl_b

if os.sep == "/":
    IMPL = _impl_a
else:
    IMPL = _impl_b
