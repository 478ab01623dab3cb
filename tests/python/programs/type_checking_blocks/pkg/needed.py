value = "needed"
