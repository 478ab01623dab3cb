def register(registry):
    registry.append("mccabe")
