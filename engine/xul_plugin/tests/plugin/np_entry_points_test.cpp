/*
 * Drives the engine's plug-in entry points the way a host would and checks what they write back.
 * The tests cover the refusal of a wrongly sized or null table, which entries a good table gets,
 * the rule that the first window stays, and that NP_Shutdown releases the resource registry and
 * forgets the host's table. They share the process's Xul_plugin singleton and Resources instance,
 * so the window and shutdown tests assert the empty state they start from.
 */
#include "filesystem_provider.h"
#include "log_capture.h"
#include "plugin/npapi_types.h"
#include "plugin/xul_plugin.h"
#include "resources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

NPError host_get_value(NPP, int, void*)
{
    return NPERR_NO_ERROR;
}

// Fills every byte with 0xab before setting size and getvalue, so a field the engine writes shows
// up as a change and the entries it should leave keep a known non-null value.
NPPluginFuncs host_table(uint16_t size)
{
    NPPluginFuncs table;
    std::memset(&table, 0xab, sizeof table);
    table.size = size;
    table.getvalue = host_get_value;
    return table;
}

} // namespace

TEST(Plugin_entry_points, a_table_of_another_size_is_refused_untouched)
{
    Log_capture log;
    // Three sizes, none equal to the table's own, must each be refused before any byte of the
    // table, version included, is written.
    for (uint16_t size : {uint16_t(60), uint16_t(sizeof(NPPluginFuncs) - 8), uint16_t(sizeof(NPPluginFuncs) + 8)})
    {
        NPPluginFuncs table = host_table(size);
        const NPPluginFuncs before = table;
        EXPECT_EQ(NP_GetEntryPoints(&table), NPERR_INVALID_FUNCTABLE_ERROR);
        EXPECT_EQ(std::memcmp(&table, &before, sizeof table), 0);
    }
    EXPECT_EQ(NP_GetEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_TRUE(log.contains("Assertion failed! (funcs->size == sizeof( *funcs )).")) << log.text();
}

TEST(Plugin_entry_points, the_table_is_filled_and_the_rest_left_to_the_host)
{
    NPPluginFuncs table = host_table(sizeof(NPPluginFuncs));
    const NPPluginFuncs before = table;
    ASSERT_EQ(NP_GetEntryPoints(&table), NPERR_NO_ERROR);
    // 18 is NP_ENGINE_TABLE_VERSION.
    EXPECT_EQ(table.version, 18);
    EXPECT_EQ(table.size, sizeof(NPPluginFuncs));
    for (void* entry : {reinterpret_cast<void*>(table.newp), reinterpret_cast<void*>(table.destroy),
                        reinterpret_cast<void*>(table.setwindow), reinterpret_cast<void*>(table.newstream),
                        reinterpret_cast<void*>(table.destroystream), reinterpret_cast<void*>(table.asfile),
                        reinterpret_cast<void*>(table.writeready), reinterpret_cast<void*>(table.write),
                        reinterpret_cast<void*>(table.print)})
        EXPECT_NE(entry, nullptr);
    // event is cleared, while urlnotify, javaClass, getvalue and setvalue after it keep the host's
    // values.
    EXPECT_EQ(table.event, nullptr);
    EXPECT_EQ(table.urlnotify, before.urlnotify);
    EXPECT_EQ(table.javaClass, before.javaClass);
    EXPECT_EQ(table.getvalue, host_get_value);
    EXPECT_EQ(table.setvalue, before.setvalue);
    NPP_t instance{nullptr, nullptr};
    // The stubs ignore their arguments, so null names and streams suffice.
    EXPECT_EQ(table.newp(nullptr, &instance, 1, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(table.writeready(&instance, nullptr), 0);
    EXPECT_EQ(table.write(&instance, nullptr, 0, 4, nullptr), 0);
    EXPECT_EQ(table.destroy(&instance, nullptr), NPERR_NO_ERROR);
}

TEST(Plugin_entry_points, the_window_is_set_once_and_never_changed)
{
    NPPluginFuncs table = host_table(sizeof(NPPluginFuncs));
    ASSERT_EQ(NP_GetEntryPoints(&table), NPERR_NO_ERROR);
    Xul_plugin* plugin = Xul_plugin::get_instance();
    // The singleton persists across tests, so this relies on no earlier test having stored a
    // window.
    ASSERT_FALSE(plugin->get_window());

    // Only the two addresses matter: they give two distinct handles.
    int first_window = 0, second_window = 0;
    NPWindow record{};
    record.window = &first_window;
    record.type = NPWindowTypeSDL;
    NPP_t instance{nullptr, nullptr};
    EXPECT_EQ(table.setwindow(&instance, &record), NPERR_NO_ERROR);
    EXPECT_EQ(plugin->get_window().handle, reinterpret_cast<uintptr_t>(&first_window));
    EXPECT_EQ(plugin->get_window().kind, Host_window::SDL);

    {
        // The same window again: nothing changes, nothing is reported.
        Log_capture log;
        EXPECT_EQ(table.setwindow(&instance, &record), NPERR_NO_ERROR);
        // Xul_plugin::set_window itself also takes the stored window again and returns true.
        EXPECT_TRUE(plugin->set_window(Host_window::from_sdl(&first_window)));
        EXPECT_TRUE(log.messages().empty());
    }
    {
        Log_capture log;
        record.window = &second_window;
        // Both the entry point and Xul_plugin::set_window refuse the second window, and each logs
        // its own message.
        EXPECT_EQ(table.setwindow(&instance, &record), NPERR_GENERIC_ERROR);
        EXPECT_FALSE(plugin->set_window(Host_window::from_sdl(&second_window)));
        EXPECT_TRUE(log.contains("Assertion failed! (Xul_plugin::get_instance()->get_window() == window->window)."))
            << log.text();
        EXPECT_TRUE(log.contains("Assertion failed! (m_window == NULL || m_window == window)."));
    }
    EXPECT_EQ(plugin->get_window().handle, reinterpret_cast<uintptr_t>(&first_window));
}

TEST(Plugin_entry_points, shutdown_destroys_the_registry_if_there_is_one)
{
    NPNetscapeFuncs browser{sizeof(NPNetscapeFuncs), 1};
    EXPECT_EQ(NP_Initialize(&browser), NPERR_NO_ERROR);
    EXPECT_EQ(NP_GetBrowserFunctions(), &browser);
    // There is no registry yet, so the first shutdown covers the case with nothing to release.
    ASSERT_EQ(Resources::find_instance(), nullptr);
    EXPECT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
    EXPECT_EQ(NP_GetBrowserFunctions(), nullptr);

    EXPECT_EQ(NP_Initialize(&browser), NPERR_NO_ERROR);
    Resources::init_instance(false);
    ASSERT_NE(Resources::find_instance(), nullptr);
    EXPECT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
    EXPECT_EQ(Resources::find_instance(), nullptr);
    EXPECT_EQ(NP_GetBrowserFunctions(), nullptr);
}
