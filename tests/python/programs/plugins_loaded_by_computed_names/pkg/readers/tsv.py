from pkg.text import split


class Reader:
    def read(self, text):
        return split(text, "\t")
