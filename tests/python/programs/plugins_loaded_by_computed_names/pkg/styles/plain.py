class Style:
    def paint(self, text):
        return "[" + text + "]"
