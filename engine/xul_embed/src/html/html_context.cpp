/*
 * Builds the process's single litehtml context on first call, loads the master stylesheet into it,
 * and never frees it.
 */
#include "html/html_context.h"

#include "html/master_stylesheet.h"

#include <litehtml/litehtml.h>

litehtml::context& html_context()
{
    static litehtml::context* context = [] {
        auto* made = new litehtml::context();
        made->load_master_stylesheet(master_stylesheet());
        return made;
    }();
    return *context;
}
