class Command:
    """A command."""

    def __init__(self, help=None):
        # A parameter named help is no call of help().
        self.help = help

    def signature(self) -> str:
        return "sig"

    def describe(self):
        """Describe the command."""
        # A method named signature is not inspect's.
        return self.signature() + (self.help or "")


def unused():
    pass
