/*
 * A single function-local instance, created on first call and shared by all callers.
 */
#include "manager/ui_statistics.h"

Ui_statistics& Ui_statistics::get()
{
    static Ui_statistics statistics;
    return statistics;
}
