from ._lazy import __getattr__
from .core import version
