#pragma once

#include "effects/effect_preprocessor.h"

#include <string>
#include <vector>

struct Effect_token
{
    enum Kind
    {
        END,
        IDENTIFIER,
        NUMBER,
        STRING,
        PUNCTUATION
    };

    Kind kind = END;
    std::string text; // strings without their quotes, escapes resolved
    size_t line = 0;  // index into the expanded lines

    bool is(const char* word) const { return (kind == IDENTIFIER || kind == PUNCTUATION) && text == word; }
    bool to_float(float& value) const;
    bool to_integer(long long& value) const;
};

// Splits an expanded effect source into tokens, skipping blanks and C and
// C++ comments. GLSL blocks are taken raw, up to their matching brace.
class Effect_tokenizer
{
public:
    explicit Effect_tokenizer(const Expanded_source& source) : m_source(source) {}

    Effect_token next();
    const Effect_token& peek();
    // Consumes the next token if it is `word`.
    bool accept(const char* word);
    const Effect_token& last() const { return m_last; }
    Source_location location(const Effect_token& token) const;

    // Reads everything up to the brace that closes the one just consumed;
    // the lines keep their origins. False at the end of the source.
    bool read_raw_block(std::vector<std::string>& lines, std::vector<Source_location>& origins);

    // Set when the source holds something that is no token (an unterminated
    // string or comment, a stray character); next() then yields END.
    const std::string& error() const { return m_error; }

private:
    Effect_token lex();
    bool skip_blanks_and_comments();
    char current() const;
    bool at_end() const { return m_line >= m_source.lines.size(); }
    void advance();

    const Expanded_source& m_source;
    size_t m_line = 0;
    size_t m_column = 0;
    bool m_has_peeked = false;
    Effect_token m_peeked;
    Effect_token m_last;
    std::string m_error;
};
