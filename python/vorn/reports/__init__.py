"""Reports of a run: one document (`document.build_document`) that the text, JSON and
HTML reports all render."""
