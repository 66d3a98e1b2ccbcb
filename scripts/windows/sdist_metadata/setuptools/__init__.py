"""Stands in for setuptools while pip fetches the embeddable interpreter's sdist (see
build_meta); nothing else is ever built with it."""
