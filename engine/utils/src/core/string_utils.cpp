/*
 * Provides printf-style formatting into std::string, ASCII lower-casing, splitting, trimming of
 * control bytes and conversion between UTF-8 and UTF-16. str_format gathers its arguments for
 * str_vformat, which formats into a 512-byte stack buffer and allocates only when the text does
 * not fit. The converters decode one code point at a time and write '?' for what they cannot
 * decode, so neither fails.
 */
#include "core/string_utils.h"

#include <cctype>
#include <cstdio>

std::string str_vformat(const char* format, va_list args)
{
    char stack_buffer[512];
    va_list copy;
    // vsnprintf consumes a va_list, so the first pass uses a copy and args stays usable for the
    // second.
    va_copy(copy, args);
    const int length = std::vsnprintf(stack_buffer, sizeof stack_buffer, format, copy);
    va_end(copy);
    if (length < 0)
        return std::string();
    // A length of 511 fits with its terminator. At 512 or more the text is formatted again into a
    // string of exactly that length, and size + 1 lets vsnprintf write its terminator into the
    // slot std::string keeps after the last character.
    if (static_cast<size_t>(length) < sizeof stack_buffer)
        return std::string(stack_buffer, static_cast<size_t>(length));

    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(&text[0], text.size() + 1, format, args);
    return text;
}

std::string str_format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = str_vformat(format, args);
    va_end(args);
    return text;
}

void to_lower(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

Stringvec string_split(const std::string& text, char separator)
{
    Stringvec pieces;
    size_t begin = 0;
    for (;;)
    {
        // Example: "a,,b" with ',' gives "a", "" and "b"; an empty text gives one empty piece.
        const size_t end = text.find(separator, begin);
        if (end == std::string::npos)
        {
            pieces.push_back(text.substr(begin));
            return pieces;
        }
        pieces.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
}

std::string strip_whitespace(const std::string& text)
{
    auto is_control = [](char c) { return static_cast<signed char>(c) < 32; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_control(text[begin]))
        ++begin;
    while (end > begin && is_control(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::u16string utf8_to_utf16(const std::string& text)
{
    std::u16string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size)
    {
        const unsigned char lead = bytes[i];
        int length;
        char32_t code;
        if (lead < 0x80)
        {
            length = 1;
            code = lead;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            length = 2;
            code = lead & 0x1F;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            length = 3;
            code = lead & 0x0F;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            length = 4;
            code = lead & 0x07;
        }
        else
        {
            // A stray continuation byte or a lead of 0xF8 or above; only one byte is skipped, so
            // each following continuation byte becomes its own '?'.
            result.push_back(u'?');
            ++i;
            continue;
        }

        // A sequence cut off by the end or by a non-continuation byte is invalid, and only its
        // lead is consumed; leads 0xF5-0xF7 decode above 0x10FFFF.
        bool valid = i + length <= size;
        for (int k = 1; valid && k < length; ++k)
        {
            if ((bytes[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        if (!valid || code > 0x10FFFF)
        {
            result.push_back(u'?');
            ++i;
            continue;
        }

        // Example: U+1F600 less 0x10000 is 0xF600, giving 0xD83D (0xD800 + 0x3D) and 0xDE00
        // (0xDC00 + 0x200).
        if (code >= 0x10000)
        {
            code -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        }
        else
        {
            result.push_back(static_cast<char16_t>(code));
        }
        i += static_cast<size_t>(length);
    }
    return result;
}

std::string utf16_to_utf8(const std::u16string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            // The pair above decodes back: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        else if (code >= 0xD800 && code <= 0xDFFF)
        {
            // A lone low surrogate, or a high one with no low one after it; the next unit is then
            // read on its own.
            result.push_back('?');
            continue;
        }

        if (code < 0x80)
        {
            result.push_back(static_cast<char>(code));
        }
        else if (code < 0x800)
        {
            result.push_back(static_cast<char>(0xC0 | (code >> 6)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else if (code < 0x10000)
        {
            result.push_back(static_cast<char>(0xE0 | (code >> 12)));
            result.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
        else
        {
            result.push_back(static_cast<char>(0xF0 | (code >> 18)));
            result.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return result;
}
