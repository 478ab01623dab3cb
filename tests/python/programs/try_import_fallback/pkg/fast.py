raise ImportError("the accelerated module is not built")
