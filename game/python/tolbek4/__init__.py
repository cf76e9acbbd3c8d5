"""The demo game tolbek4: its start module and, later, its scenes."""
