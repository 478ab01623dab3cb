def under(text):
    return "_" + text + "_"
