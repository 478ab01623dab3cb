value = "nested_import"
