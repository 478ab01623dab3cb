def console():
    return "windows"
