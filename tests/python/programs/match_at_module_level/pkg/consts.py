SLASH = "/"
BACKSLASH = "\\"
