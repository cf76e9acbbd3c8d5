"""The game's text database: every text the player reads, looked up by id.

A language's texts live in the resource texts/LANGUAGE.txt, UTF-8, one text
per line as "ID = text". Blank lines and lines starting with "#" are skipped;
"\\n" in a text stands for a line break. When a language's texts cannot be
read (its archive is missing or damaged) the English ones stand in.
"""

import resimport

FALLBACK_LANGUAGE = "english"


def read_texts(language):
    return parse_texts(resimport.read_resource("texts/%s.txt" % language).decode("utf-8"))


class Text_db:
    def __init__(self, language):
        self.language = language
        self.texts = {}

    def load(self):
        try:
            self.texts = read_texts(self.language)
        except (OSError, UnicodeDecodeError) as error:
            if self.language == FALLBACK_LANGUAGE:
                raise
            log_fallback("the texts in %s cannot be read (%s); the %s texts stand in"
                         % (self.language, error, FALLBACK_LANGUAGE))
            self.texts = read_texts(FALLBACK_LANGUAGE)
            self.language = FALLBACK_LANGUAGE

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


def log_fallback(message):
    from engine import utils
    utils.log_message("text_db", "CRITICAL", __file__, 0, message)
