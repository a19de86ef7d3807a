# Manual pages and packaging.
