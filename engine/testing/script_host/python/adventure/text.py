"""A text database without texts: the engine loads one at start-up."""


class Text_db:
    def __init__(self, language):
        self.language = language

    def load(self):
        pass

    def get_text(self, text_id):
        return text_id
