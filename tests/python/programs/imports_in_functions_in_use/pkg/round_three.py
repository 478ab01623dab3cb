other = "round three"
