# Assigned, not read: no docstring is read here.
__doc__ = "The tool."


def run():
    """Run the tool."""
    return "ran"


def unused():
    return run.__doc__
