def register(registry):
    registry.append("format")
