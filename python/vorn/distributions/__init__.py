"""Installed distributions in a `site-packages`-like folder, and their metadata.

A folder made by ``pip install --target`` (or a virtual environment's `site-packages`)
holds, beside the modules, one ``NAME-VERSION.dist-info`` folder per distribution: its
``METADATA`` (name, version), a ``RECORD`` listing every file the distribution installed
with its hash and size, and optionally ``top_level.txt`` and ``entry_points.txt``.

- `names`: distribution names as the packaging rules compare them;
- `record`: reading, writing and hashing ``RECORD`` files;
- `environment`: the distributions of a folder, their files and import names;
- `metadata_update`: after a shake, each ``RECORD`` rewritten to the files that remain,
  and the distributions that nothing reaches dropped whole.
"""
