/*
 * Tests the resource registry with an in-memory provider defined here. Lookups start at the most
 * recently added provider and stop at the first one that has the id. Listing merges ids in the
 * order providers were added, without repeats. The provider list keeps duplicates, and a missing
 * id is logged as critical. The single instance exists only between init and release. Each fixture
 * test removes the stack providers it added, and the fixture releases the instance afterwards.
 */
#include "resources.h"

#include "log_capture.h"
#include "mapped_resource.h"
#include "resource_test_support.h"

#include <utility>
#include <vector>

namespace {

// Wraps an owned string as a view so the provider can hand out Mapped_resource objects without any
// file.
class String_view : public File_map_view
{
public:
    explicit String_view(std::string bytes) : m_bytes(std::move(bytes)) {}
    const void* get_data() const override { return m_bytes.data(); }

private:
    std::string m_bytes;
};

// Serves fixed contents and lists its ids in the given order, whatever the
// pattern; it counts the lookups it answers.
using Files = std::vector<std::pair<std::string, std::string>>;

class Memory_provider : public Resource_provider
{
public:
    explicit Memory_provider(Files files) : m_files(std::move(files)) {}

    int get_revision() override { return 0; }

    Stringvec find_resources(const std::string&) override
    {
        Stringvec ids;
        for (const auto& file : m_files)
            ids.push_back(file.first);
        return ids;
    }

    std::unique_ptr<Resource> get_resource(const std::string& id) override
    {
        // Empty contents get no view, so such a resource has a null data pointer and size 0.
        ++m_lookups;
        for (const auto& file : m_files)
            if (file.first == id)
                return std::make_unique<Mapped_resource>(
                    id, file.second.empty() ? nullptr : std::make_unique<String_view>(file.second),
                    static_cast<int64_t>(file.second.size()));
        return nullptr;
    }

    bool has_resource(const std::string& id) override
    {
        ++m_lookups;
        for (const auto& file : m_files)
            if (file.first == id)
                return true;
        return false;
    }

    // Counts get_resource and has_resource calls together, so zero shows the provider was never
    // asked.
    int lookups() const { return m_lookups; }

private:
    Files m_files;
    int m_lookups = 0;
};

std::string content_of(Resources& resources, const std::string& id)
{
    std::unique_ptr<Resource> resource = resources.get_resource(id);
    return resource ? read_rest(*resource) : "<none>";
}

class Registry_test : public ::testing::Test
{
protected:
    Registry_test() : m_resources(Resources::init_instance(false)) {}
    ~Registry_test() override { Resources::release(); }

    Resources* m_resources;
};

} // namespace

TEST_F(Registry_test, later_provider_shadows_earlier_and_lookup_stops_at_first_yes)
{
    Memory_provider base({{"x", "base x"}, {"only_base", "b"}});
    Memory_provider patch(Files{{"x", "patch x"}});
    m_resources->add_resource_provider(&base);
    m_resources->add_resource_provider(&patch);

    EXPECT_EQ(content_of(*m_resources, "x"), "patch x");
    // patch was added last and answers first; base received no lookup, so the search stopped at
    // patch's yes.
    EXPECT_EQ(base.lookups(), 0);
    EXPECT_EQ(content_of(*m_resources, "only_base"), "b");
    EXPECT_TRUE(m_resources->has_resource("only_base"));

    m_resources->remove_resource_provider(&patch);
    EXPECT_EQ(content_of(*m_resources, "x"), "base x");
    m_resources->remove_resource_provider(&base);
}

TEST_F(Registry_test, find_lists_each_id_once_at_its_first_place_in_provider_order)
{
    Memory_provider first({{"x", ""}, {"y", ""}});
    Memory_provider second({{"z", ""}, {"x", ""}, {"w", ""}, {"z", ""}});
    m_resources->add_resource_provider(&first);
    m_resources->add_resource_provider(&second);
    // Listing walks providers in the order they were added: first gives x and y, then second adds
    // z and w, while its x and its second z are already listed.
    EXPECT_EQ(m_resources->find_resources("*"), (Stringvec{"x", "y", "z", "w"}));
    m_resources->remove_resource_provider(&first);
    m_resources->remove_resource_provider(&second);
}

TEST_F(Registry_test, provider_list_keeps_duplicates_and_ignores_absent_removals)
{
    Memory_provider a(Files{}), b(Files{});
    m_resources->add_resource_provider(&a);
    m_resources->add_resource_provider(&b);
    m_resources->add_resource_provider(&a);
    m_resources->remove_resource_provider(&b);
    m_resources->remove_resource_provider(&b);
    // Adding a twice keeps both entries, the second removal of b finds nothing and is ignored, and
    // each removal of a takes away one entry.
    EXPECT_EQ(m_resources->get_resource_providers(), (std::vector<Resource_provider*>{&a, &a}));
    m_resources->remove_resource_provider(&a);
    EXPECT_EQ(m_resources->get_resource_providers(), (std::vector<Resource_provider*>{&a}));
    m_resources->remove_resource_provider(&a);
    EXPECT_TRUE(m_resources->get_resource_providers().empty());
}

TEST_F(Registry_test, missing_id_is_logged_and_refused)
{
    Memory_provider only(Files{{"x", "1"}});
    m_resources->add_resource_provider(&only);
    Log_capture log;
    EXPECT_FALSE(m_resources->has_resource("nope"));
    EXPECT_EQ(m_resources->get_resource("nope"), nullptr);
    // Expects the critical record that names the missing id in the registry's log format.
    EXPECT_TRUE(log.contains("<log:module>resource</log:module>\n\t<log:severity>CRITICAL</log:severity>\n"
                             "\t<log:message>failure on providing resource, nope does not exist</log:message>"))
        << log.text();
    m_resources->remove_resource_provider(&only);
}

TEST(Registry_instance, lives_from_init_to_release)
{
    EXPECT_EQ(Resources::find_instance(), nullptr);
    Resources* resources = Resources::init_instance(false);
    EXPECT_EQ(Resources::get_instance(), resources);
    Resources::release();
    EXPECT_EQ(Resources::find_instance(), nullptr);
    // A second release with no instance does nothing, and a new instance can still be made
    // afterwards.
    Resources::release();
    EXPECT_NE(Resources::init_instance(true), nullptr);
    Resources::release();
}
