"""The start module: the engine imports it and calls start() once; the game
runs inside that call and ends when it returns."""

import __main__


def start():
    title = __main__.text_database.get_text("TXT_GAME_TITLE")
    print("tolbek4: the keeper wakes in the harbour")
    print("tolbek4: %s" % title)
