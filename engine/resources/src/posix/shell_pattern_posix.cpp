#include "shell_pattern.h"

#include "core/assertion.h"

#include <fnmatch.h>
#include <locale.h>

namespace {

// fnmatch follows the thread's character type; matching under a UTF-8 locale
// makes "?" and brackets work on characters whatever the process locale is.
// Invalid sequences fall back to byte matching.
locale_t utf8_locale()
{
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

} // namespace

bool shell_pattern_match(const std::string& pattern, const std::string& text)
{
    const locale_t utf8 = utf8_locale();
    const locale_t previous = utf8 ? uselocale(utf8) : static_cast<locale_t>(0);
    const int match_result = fnmatch(pattern.c_str(), text.c_str(), FNM_NOESCAPE);
    if (utf8)
        uselocale(previous);
    return DATA_CHECK(match_result == 0 || match_result == FNM_NOMATCH) && match_result == 0;
}
