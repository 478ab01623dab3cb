sqrt = "Square root."
pi = "The constant pi."
