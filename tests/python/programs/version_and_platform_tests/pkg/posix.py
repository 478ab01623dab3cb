def console():
    return "posix"
