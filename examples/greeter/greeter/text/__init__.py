"""Ways of dressing up a greeting."""
