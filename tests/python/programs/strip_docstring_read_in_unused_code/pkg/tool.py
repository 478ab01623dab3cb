def run():
    """Run the tool."""
    return "ran"


def unused():
    return run.__doc__
