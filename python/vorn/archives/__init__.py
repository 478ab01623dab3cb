"""The shaken tree written as an archive instead of a folder: ``-o app.zip`` (a zip of
the tree, as a function-as-a-service upload takes it) or ``-o app.pyz`` (a zipapp whose
``__main__`` runs the program).

- `zip_writer`: a deterministic zip of a folder (sorted entries, fixed timestamps);
- `output_archive`: what the output names, checked before anything is written, and the
  archive put into place in one rename once the whole run has succeeded.
"""
