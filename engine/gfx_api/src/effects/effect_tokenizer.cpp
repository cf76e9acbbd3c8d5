/*
 * Reads tokens from an expanded effect source by line and column. lex skips blanks and comments
 * and classifies the next identifier, number, string or punctuation. next and peek put one
 * buffered token of lookahead in front of it, and accept is built on peek. read_raw_block copies
 * text verbatim up to a matching brace, so GLSL code is never tokenized. After the first lexical
 * error is stored, every token is END; a token's line indexes the expanded source, so location can
 * map it back to an effect file and line.
 */
#include "effects/effect_tokenizer.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

bool Effect_token::to_float(float& value) const
{
    long long integer = 0;
    // Hex goes through to_integer first, because stripping the suffix below would cut the digit f
    // off "0x1f".
    if (text.size() > 2 && (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0))
    {
        if (!to_integer(integer))
            return false;
        value = float(integer);
        return true;
    }
    std::string digits = text;
    // A trailing f or F is dropped, so "1.5f" gives 1.5.
    if (!digits.empty() && (digits.back() == 'f' || digits.back() == 'F'))
        digits.pop_back();
    char* end = nullptr;
    errno = 0;
    value = std::strtof(digits.c_str(), &end);
    // The whole text must be consumed, with no range error and a finite result, so "1.5x" and
    // "1e99" both fail.
    return end && *end == '\0' && !digits.empty() && errno == 0 && std::isfinite(value);
}

bool Effect_token::to_integer(long long& value) const
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    char* end = nullptr;
    errno = 0;
    // Text without the 0x prefix is read in base 10, so "1.0" fails at the dot and "-0x10" fails
    // at the x.
    value = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    return end && *end == '\0' && errno == 0;
}

char Effect_tokenizer::current() const
{
    const std::string& line = m_source.lines[m_line];
    // Past a line's last character this reports a newline, so each line end acts as a blank.
    return m_column < line.size() ? line[m_column] : '\n';
}

void Effect_tokenizer::advance()
{
    // Lines hold no newline of their own; stepping past a line's end moves to column 0 of the next
    // line.
    if (m_column < m_source.lines[m_line].size())
        ++m_column;
    else
    {
        ++m_line;
        m_column = 0;
    }
}

bool Effect_tokenizer::skip_blanks_and_comments()
{
    while (!at_end())
    {
        const std::string& line = m_source.lines[m_line];
        const char c = current();
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            advance();
        else if (c == '/' && m_column + 1 < line.size() && line[m_column + 1] == '/')
        {
            ++m_line;
            m_column = 0;
        }
        else if (c == '/' && m_column + 1 < line.size() && line[m_column + 1] == '*')
        {
            m_column += 2;
            for (;;)
            {
                if (at_end())
                {
                    m_error = "unterminated comment";
                    return false;
                }
                const std::string& text = m_source.lines[m_line];
                const size_t close = text.find("*/", m_column);
                if (close != std::string::npos)
                {
                    m_column = close + 2;
                    break;
                }
                ++m_line;
                m_column = 0;
            }
        }
        else
            return true;
    }
    return true;
}

Effect_token Effect_tokenizer::lex()
{
    Effect_token token;
    // Once an error is stored, every later call yields END.
    if (!m_error.empty() || !skip_blanks_and_comments() || at_end())
    {
        // The line is clamped to the last line, so location stays inside origins even at the end
        // of the input.
        token.line = m_line < m_source.lines.size() ? m_line : (m_source.lines.empty() ? 0 : m_source.lines.size() - 1);
        return token;
    }
    token.line = m_line;
    const std::string& line = m_source.lines[m_line];
    const char c = line[m_column];
    const size_t start = m_column;
    auto is_identifier_char = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };

    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
    {
        while (m_column < line.size() && is_identifier_char(line[m_column]))
            ++m_column;
        token.kind = Effect_token::IDENTIFIER;
        token.text = line.substr(start, m_column - start);
    }
    else if (std::isdigit(static_cast<unsigned char>(c)) ||
             ((c == '-' || c == '+' || c == '.') && m_column + 1 < line.size() &&
              (std::isdigit(static_cast<unsigned char>(line[m_column + 1])) || line[m_column + 1] == '.')))
    {
        ++m_column;
        while (m_column < line.size())
        {
            const char ch = line[m_column];
            // A sign continues a number only right after e or E, so "1e-3" is one token while
            // "1-3" splits into "1" and "-3".
            const bool exponent_sign = (ch == '-' || ch == '+') && (line[m_column - 1] == 'e' || line[m_column - 1] == 'E');
            // Letters and dots are taken freely, so suffixes and hex digits stay in the token and
            // are judged only by to_float or to_integer.
            if (!is_identifier_char(ch) && ch != '.' && !exponent_sign)
                break;
            ++m_column;
        }
        token.kind = Effect_token::NUMBER;
        token.text = line.substr(start, m_column - start);
    }
    else if (c == '"')
    {
        ++m_column;
        for (;;)
        {
            // A string must close on the line where it opens.
            if (m_column >= line.size())
            {
                m_error = "unterminated string";
                return Effect_token{Effect_token::END, std::string(), m_line};
            }
            char ch = line[m_column++];
            if (ch == '"')
                break;
            // Only \n and \t are translated; any other escaped character, such as a quote or a
            // backslash, is kept as it is.
            if (ch == '\\' && m_column < line.size())
            {
                ch = line[m_column++];
                if (ch == 'n')
                    ch = '\n';
                else if (ch == 't')
                    ch = '\t';
            }
            token.text += ch;
        }
        token.kind = Effect_token::STRING;
    }
    else if (std::strchr("{}[]()<>=;,", c))
    {
        ++m_column;
        token.kind = Effect_token::PUNCTUATION;
        token.text = std::string(1, c);
    }
    else
    {
        // A character that cannot be printed is shown as ? in the message.
        m_error = std::string("unexpected character '") + (std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "?") + "'";
        return Effect_token{Effect_token::END, std::string(), m_line};
    }
    return token;
}

Effect_token Effect_tokenizer::next()
{
    // A peeked token is handed out without lexing again, so peek followed by next returns the same
    // token.
    if (m_has_peeked)
    {
        m_has_peeked = false;
        m_last = m_peeked;
    }
    else
        m_last = lex();
    return m_last;
}

const Effect_token& Effect_tokenizer::peek()
{
    if (!m_has_peeked)
    {
        m_peeked = lex();
        m_has_peeked = true;
    }
    return m_peeked;
}

bool Effect_tokenizer::accept(const char* word)
{
    if (!peek().is(word))
        return false;
    next();
    return true;
}

Source_location Effect_tokenizer::location(const Effect_token& token) const
{
    if (token.line < m_source.origins.size())
        return m_source.origins[token.line];
    return m_source.origins.empty() ? Source_location{0, 1} : m_source.origins.back();
}

bool Effect_tokenizer::read_raw_block(std::vector<std::string>& lines, std::vector<Source_location>& origins)
{
    // After a peek the reading position has already moved past the peeked token, so raw reading
    // refuses to start.
    if (m_has_peeked)
        return false;
    // The caller has consumed the opening brace, so one level is already open.
    int depth = 1;
    bool in_block_comment = false;
    std::string text;
    while (!at_end())
    {
        const std::string& line = m_source.lines[m_line];
        size_t i = m_column;
        const size_t line_start = m_column;
        for (; i < line.size(); ++i)
        {
            if (in_block_comment)
            {
                if (line.compare(i, 2, "*/") == 0)
                {
                    in_block_comment = false;
                    ++i;
                }
                continue;
            }
            // Braces inside comments are not counted, but the comment text stays in the copied
            // lines.
            if (line.compare(i, 2, "//") == 0)
            {
                i = line.size();
                break;
            }
            if (line.compare(i, 2, "/*") == 0)
            {
                in_block_comment = true;
                ++i;
                continue;
            }
            if (line[i] == '{')
                ++depth;
            else if (line[i] == '}' && --depth == 0)
                break;
        }
        // Example: after the first brace of "{ a { b } } x", the copied line is " a { b } " and
        // reading resumes at " x".
        if (depth == 0)
        {
            lines.push_back(line.substr(line_start, i - line_start));
            origins.push_back(m_source.origins[m_line]);
            m_column = i + 1;
            return true;
        }
        lines.push_back(line.substr(line_start));
        origins.push_back(m_source.origins[m_line]);
        ++m_line;
        m_column = 0;
    }
    m_error = in_block_comment ? "unterminated comment" : "glsl block without its closing brace";
    return false;
}
