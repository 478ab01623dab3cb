try:
    from . import fast

    IMPL = "fast"
except ImportError:
    IMPL = "slow"

try:
    from . import viaduct

    THROUGH = "native"
except ImportError:
    THROUGH = "python"


def describe():
    return "implementation: " + IMPL + ", through: " + THROUGH

try:
    from . import registry_of_windows

    SETTINGS = "registry"
except ImportError:
    SETTINGS = "files"


def settings():
    return SETTINGS
