"""greeter: says hello, in a few styles."""

from .core import Greeter, greet
from .legacy_api import old_greet

__all__ = ["Greeter", "greet", "old_greet"]
