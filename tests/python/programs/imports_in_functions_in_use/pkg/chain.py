value = "chain:"
