"""vorn: a tree shaker for Python packages."""
