def register(registry):
    registry.append("beta")
