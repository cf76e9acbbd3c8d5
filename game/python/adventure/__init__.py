"""Script-side helpers shared by adventure games."""
