def helper():
    return "helper"


def other():
    return "other"


def unused():
    return "unused"


# Each reads one name of the module, not the whole namespace.
HAS_HELPER = "helper" in globals()
HAS_NO_OTHER = "other" not in globals()
LOOKUP = globals().get("helper")
DIRECT = globals()["helper"]
