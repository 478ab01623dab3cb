text = "method"
