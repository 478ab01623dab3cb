from .base import Events
from .meta import Registered as Kind
