"""The game's text database: every text the player reads, looked up by id.

A language's texts live in the resource texts/LANGUAGE.txt, UTF-8, one text
per line as "ID = text". Blank lines and lines starting with "#" are skipped;
"\\n" in a text stands for a line break.
"""

import resimport


class Text_db:
    def __init__(self, language):
        self.language = language
        self.texts = {}

    def load(self):
        data = resimport.read_resource("texts/%s.txt" % self.language)
        self.texts = parse_texts(data.decode("utf-8"))

    def get_text(self, id):
        """The text of id; the id itself when the language lacks it, so that
        a missing text shows up on screen rather than stopping the game."""
        return self.texts.get(id, id)


def parse_texts(source):
    texts = {}
    for line in source.splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        id, separator, text = line.partition("=")
        if separator:
            texts[id.strip()] = text.strip().replace("\\n", "\n")
    return texts
