def register(registry):
    registry.append("elif")
