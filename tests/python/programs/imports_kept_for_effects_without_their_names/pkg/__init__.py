from .loud import shout, whisper
from . import events
from .plugins import (
    PluginA,
    PluginB as Second,
)
from pkg.absolute import named
try:
    from .optional import missing_name
except ImportError:
    print("optional fell back")
from .optional import present
