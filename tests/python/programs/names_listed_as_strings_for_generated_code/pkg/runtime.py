exported = ["LoopContext", "markup"]


class LoopContext:
    def __init__(self, length):
        self.length = length

    def describe(self):
        return f"loop of {self.length}"


def markup(text):
    return f"<{text}>"


def unused():
    return "unused"
