class Plugin:
    def name(self):
        return "plugin x"


def unused():
    return "unused"
