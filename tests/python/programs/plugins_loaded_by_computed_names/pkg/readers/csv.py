from pkg.text import split


class Reader:
    def read(self, text):
        return split(text, ",")


def helper_nothing_calls():
    return "kept: the module is loaded by a computed name"
