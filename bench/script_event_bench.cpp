// One "idle" event dispatched to ten listeners: engine listeners against
// script listeners (Python subclasses of Event_listener, called through
// their engine-side proxies). Prints ns per dispatch for both and the ratio
// script/engine. The dispatch runs without the interpreter lock, as in the
// main loop, so each script call pays for taking it.

#include "events/event.h"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" PyObject* PyInit__utils();

namespace {

constexpr int k_listener_count = 10;

class Counting_listener : public Event_listener
{
public:
    void handle_event(Event& event) override { benchmark::DoNotOptimize(++m_count); }

private:
    long m_count = 0;
};

const char* const k_script = R"(
from engine import utils

class Counting_listener(utils.Event_listener):
    count = 0

    def handle_event(self, event):
        self.count += 1

target = utils.Event_target()
listeners = [Counting_listener() for _ in range(10)]
for listener in listeners:
    target.add_event_listener("idle", listener)
target_address = int(target.this)
)";

// The script target of k_script, or null after printing the script error.
Event_target* make_script_target()
{
    PyObject* utils = PyInit__utils();
    if (!utils || PyDict_SetItemString(PyImport_GetModuleDict(), "_utils", utils) != 0)
    {
        PyErr_Print();
        return nullptr;
    }
    Py_DECREF(utils);
    PyRun_SimpleString("import sys; sys.path.insert(0, '" ENGINE_SCRIPT_DIR "')");
    PyObject* main_dict = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* result = PyRun_String(k_script, Py_file_input, main_dict, main_dict);
    if (!result)
    {
        PyErr_Print();
        return nullptr;
    }
    Py_DECREF(result);
    PyObject* address = PyDict_GetItemString(main_dict, "target_address");
    return reinterpret_cast<Event_target*>(PyLong_AsVoidPtr(address));
}

Event_target* g_script_target = nullptr;

void BM_dispatch_engine_listeners(benchmark::State& state)
{
    Event_target target;
    std::vector<std::unique_ptr<Counting_listener>> listeners;
    for (int i = 0; i < k_listener_count; ++i)
    {
        listeners.push_back(std::make_unique<Counting_listener>());
        target.add_event_listener("idle", listeners.back().get());
    }
    Event idle("idle", &target);
    for (auto _ : state)
        target.dispatch_event(idle);
}
BENCHMARK(BM_dispatch_engine_listeners);

void BM_dispatch_script_listeners(benchmark::State& state)
{
    Event idle("idle", g_script_target);
    for (auto _ : state)
        g_script_target->dispatch_event(idle);
}
BENCHMARK(BM_dispatch_script_listeners);

// Keeps each benchmark's processor time per iteration for the closing
// ratio (the median when the run is repeated); processor time, because the
// machine may be busy with other work.
class Ratio_reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.aggregate_name.empty() || run.aggregate_name == "median")
                m_ns[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }

    double ns(const std::string& name) const
    {
        auto found = m_ns.find(name);
        return found == m_ns.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> m_ns;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Py_InitializeEx(0);
    g_script_target = make_script_target();
    if (!g_script_target)
        return 1;

    PyThreadState* main_thread = PyEval_SaveThread();
    Ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PyEval_RestoreThread(main_thread);

    const double engine_ns = reporter.ns("BM_dispatch_engine_listeners");
    const double script_ns = reporter.ns("BM_dispatch_script_listeners");
    std::printf("\nOne event to %d listeners:\n", k_listener_count);
    std::printf("  engine listeners: %10.1f ns per dispatch\n", engine_ns);
    std::printf("  script listeners: %10.1f ns per dispatch (%.1f ns per script call)\n", script_ns,
                script_ns / k_listener_count);
    if (engine_ns > 0.0)
        std::printf("  ratio script/engine: %.1f\n", script_ns / engine_ns);
    return 0;
}
