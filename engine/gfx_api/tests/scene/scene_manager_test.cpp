#include "config/config_file.h"
#include "core/system_info.h"
#include "filesystem_provider.h"
#include "resources.h"
#include "scene/scene_manager.h"
#include "tasks/task_queue.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr int k_mib = 1048576;

// What the scene manager did to the scenes, in order: "load NAME PRIORITY",
// "unload NAME", "current NAME".
std::vector<std::string> g_journal;

// A scene of known neighbours and memory demand, with a journal of what the
// manager asked of it. (Its manifest is not read: the tests run without a
// resource registry.)
class Known_scene : public Scene
{
public:
    Known_scene(const std::string& id, Stringvec neighbours, int demand)
        : Scene(id), m_id(id), m_neighbours(std::move(neighbours)), m_demand(demand)
    {
    }
    void load_resources(int priority) override { g_journal.push_back("load " + m_id + " " + std::to_string(priority)); }
    void unload_resources() override { g_journal.push_back("unload " + m_id); }
    void on_becoming_current_scene() override { g_journal.push_back("current " + m_id); }
    int get_memory_demand() override { return m_demand; }
    Stringvec get_neighbors() override { return m_neighbours; }

private:
    std::string m_id;
    Stringvec m_neighbours;
    int m_demand;
};

struct Scene_plan
{
    Stringvec neighbours;
    int demand;
};

class Known_factory : public Scene_factory
{
public:
    explicit Known_factory(std::map<std::string, Scene_plan> plans) : m_plans(std::move(plans)) {}
    Scene* create_scene(const std::string& id) override
    {
        const Scene_plan& plan = m_plans[id];
        return new Known_scene(id, plan.neighbours, plan.demand);
    }

private:
    std::map<std::string, Scene_plan> m_plans;
};

class Scene_manager_test : public ::testing::Test
{
protected:
    void SetUp() override { g_journal.clear(); }

    // The manager over those scenes, on a machine of `memory` bytes.
    void plan(std::map<std::string, Scene_plan> plans, uint64_t memory)
    {
        m_factory = std::make_unique<Known_factory>(std::move(plans));
        m_manager.set_scene_factory(m_factory.get());
        m_manager.set_physical_memory(memory);
        m_manager.set_load_queue(&m_queue);
    }

    Task_queue m_queue;
    std::unique_ptr<Known_factory> m_factory;
    Scene_manager m_manager;
};

} // namespace

TEST(Scene_manager_budget, two_thirds_above_100_mib_at_most_1_gib)
{
    EXPECT_EQ(Scene_manager::memory_budget(536870912ull), 288008874);
    EXPECT_EQ(Scene_manager::memory_budget(4ull << 30), 1073741824);
    EXPECT_LT(Scene_manager::memory_budget(50ull * k_mib), 0);
}

// A and B next to the current scene, C next to both: C comes once, after
// them, and every scene outside the walk unloads, in id order.
TEST_F(Scene_manager_test, neighbours_load_breadth_first_at_falling_priorities)
{
    plan({{"cur", {{"A", "B", "cur"}, 100 * k_mib}},
          {"A", {{"C"}, 100 * k_mib}},
          {"B", {{"C", "A"}, 100 * k_mib}},
          {"C", {{}, 100 * k_mib}}},
         4ull << 30);
    m_manager.get_scene("old");
    g_journal.clear();
    m_manager.set_current_scene("cur");
    const std::vector<std::string> expected = {"load cur 10000", "load A 9999",  "load B 9998",
                                               "load C 9997",    "unload old", "current cur"};
    EXPECT_EQ(g_journal, expected);
    EXPECT_EQ(m_manager.get_loaded_scene_count(), 5);
    EXPECT_EQ(m_manager.get_loaded_scene(0)->get_scene_id(), "A");
    EXPECT_EQ(m_manager.get_loaded_scene(5), nullptr);
}

TEST_F(Scene_manager_test, the_budget_decides_which_neighbours_stay)
{
    struct Case
    {
        const char* name;
        uint64_t memory;
        int current_demand;
        std::vector<std::string> expected;
    };
    // 512 MiB: a budget of 288008874 bytes.
    const int budget = 288008874;
    const Case cases[] = {
        // The current scene alone exceeds the budget: still loaded, nothing else.
        {"over budget", 512ull * k_mib, budget + 1, {"load cur 10000", "unload A", "unload B", "current cur"}},
        // A neighbour whose demand equals what is left is not preloaded; the
        // smaller one after it is.
        {"exact fit refused", 512ull * k_mib, budget - 100, {"load cur 10000", "load B 9999", "unload A",
                                                            "current cur"}},
        {"both fit", 4ull << 30, 0, {"load cur 10000", "load A 9999", "load B 9998", "current cur"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_journal.clear();
        Scene_manager manager;
        Known_factory factory({{"cur", {{"A", "B"}, c.current_demand}}, {"A", {{}, 100}}, {"B", {{}, 99}}});
        manager.set_scene_factory(&factory);
        manager.set_physical_memory(c.memory);
        manager.set_load_queue(&m_queue);
        manager.set_current_scene("cur");
        EXPECT_EQ(g_journal, c.expected);
    }
}

TEST_F(Scene_manager_test, setting_the_same_scene_again_only_reprioritises)
{
    plan({{"cur", {{"A"}, k_mib}}, {"A", {{"cur"}, k_mib}}}, 4ull << 30);
    m_manager.set_current_scene("cur");
    g_journal.clear();
    m_manager.set_current_scene("cur");
    EXPECT_EQ(g_journal, (std::vector<std::string>{"load cur 10000", "load A 9999"}));

    // Moving to A: the old current scene becomes a neighbour.
    g_journal.clear();
    m_manager.set_current_scene("A");
    EXPECT_EQ(g_journal, (std::vector<std::string>{"load A 10000", "load cur 9999", "current A"}));

    m_manager.disable_preloading();
    g_journal.clear();
    m_manager.set_current_scene("cur");
    EXPECT_EQ(g_journal, (std::vector<std::string>{"load cur 10000", "unload A", "current cur"}));
}

TEST_F(Scene_manager_test, scenes_are_made_once_by_the_factory_in_use)
{
    plan({}, 4ull << 30);
    Scene* scene = m_manager.create_scene("x");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(m_manager.get_scene("x"), scene);
    EXPECT_EQ(m_manager.create_scene("x"), nullptr);
    EXPECT_EQ(m_manager.get_current_scene(), nullptr);

    // Back to the default factory: plain scenes read their manifest.
    m_manager.set_scene_factory(nullptr);
    Scene* plain = m_manager.get_scene("scenes/credits");
    EXPECT_EQ(dynamic_cast<Known_scene*>(plain), nullptr);
    EXPECT_TRUE(plain->get_neighbors().empty());
}

TEST(Scene, neighbours_come_from_the_manifest_in_entry_order)
{
    Temp_dir data;
    System_info::create_directory(data.path() + "/scenes");
    System_info::create_directory(data.path() + "/scenes/pier");
    System_info::write_file(data.path() + "/scenes/pier/scene",
                            "[neighbor_scenes]\nz=scenes/path\na=scenes/harbour\n");
    System_info::create_directory(data.path() + "/scenes/alone");
    System_info::write_file(data.path() + "/scenes/alone/scene", "[sprites]\nbackground=x.sprite\n");
    Resources::init_instance(false);
    Filesystem_provider provider(data.path());
    Resources::get_instance()->add_resource_provider(&provider);
    {
        Scene pier("scenes/pier");
        EXPECT_EQ(pier.get_neighbors(), (Stringvec{"scenes/path", "scenes/harbour"}));
        Scene alone("scenes/alone");
        EXPECT_TRUE(alone.get_neighbors().empty());
        EXPECT_FALSE(alone.get_manifest()->has_section("neighbor_scenes"));
        EXPECT_EQ(alone.get_scene_id(), "scenes/alone");
        EXPECT_EQ(alone.get_memory_demand(), 0);
        EXPECT_FALSE(alone.is_resource_loaded());
    }
    Resources::get_instance()->remove_resource_provider(&provider);
    Resources::release();
}
