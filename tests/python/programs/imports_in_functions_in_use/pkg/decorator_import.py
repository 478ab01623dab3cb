prefix = "prefix:"
