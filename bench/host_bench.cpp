// Host data-layer figures: run `build/bench/host_bench` (add --benchmark_min_time=... to taste).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>

#include "commands/command_table.h"
#include "db/database.h"
#include "db/migrations.h"
#include "db/patient_store.h"
#include "db/plan_store.h"
#include "db/visit_store.h"
#include "lib/startup.h"
#include "models/dates.h"
#include "shell/reply_script.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A migrated database in a fresh temporary folder, kept for the whole run of one benchmark.
struct BenchClinic {
    BenchClinic() {
        dir =
            fs::temp_directory_path() / ("velmora-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        db = Database::open(dir / "tcm_patients.db", dir);
        auto lock = db->lock();
        migrate(*db);
    }
    ~BenchClinic() {
        db.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::unique_ptr<Database> db;
};

void set_synchronous(Database& db, bool on) {
    auto lock = db.lock();
    db.exec(on ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF");
}

void add_patients(Database& db, int count) {
    set_synchronous(db, false);
    for (int i = 0; i < count; ++i) {
        PatientCreate input{"Patient " + std::to_string(i), {}};
        input.details.first_name = "First" + std::to_string(i);
        input.details.last_name = "Last";
        input.details.dob = "1980-01-01";
        input.details.phone = "555-0100";
        input.details.email = "patient" + std::to_string(i) + "@example.com";
        input.details.address =
            R"({"street":"1 Main St","city":"Springfield","state":"IL","zip":"62701"})";
        input.details.insurance_id = "XYZ" + std::to_string(i);
        create_patient(db, input);
    }
    set_synchronous(db, true);
}

void BM_list_patients_dispatch(benchmark::State& state) {
    BenchClinic clinic;
    add_patients(*clinic.db, 10'000);
    const CommandTable commands = make_command_table(*clinic.db);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Reply reply = commands.dispatch("list_patients", "{}");
        bytes = reply.text.size();
        benchmark::DoNotOptimize(reply);
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_list_patients_dispatch)->Unit(benchmark::kMillisecond);

// The same reply made into the scripts that hand it to the page.
void BM_list_patients_reply_scripts(benchmark::State& state) {
    BenchClinic clinic;
    add_patients(*clinic.db, 10'000);
    const std::string json = make_command_table(*clinic.db).dispatch("list_patients", "{}").text;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto scripts = reply_scripts(1, json);
        bytes = 0;
        for (const auto& script : *scripts) bytes += script.size();
        benchmark::DoNotOptimize(scripts);
    }
    state.counters["script_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_list_patients_reply_scripts)->Unit(benchmark::kMillisecond);

// The floor: stepping the same query and touching every column's text, nothing else.
void BM_list_patients_bare_step(benchmark::State& state) {
    BenchClinic clinic;
    add_patients(*clinic.db, 10'000);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(clinic.db->handle(),
                       "SELECT id, name, first_name, last_name, dob, gender, constitution, "
                       "allergies, notes, insurance_id, insurance_policy, insurance_group, "
                       "insurance_plan_id, phone, email, address, medical_history, "
                       "emergency_contact, insurance_card_front, insurance_card_back, created_at "
                       "FROM patients ORDER BY created_at DESC",
                       -1, &stmt, nullptr);
    for (auto _ : state) {
        std::size_t total = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < 21; ++c) {
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                total += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
            }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(total);
    }
    sqlite3_finalize(stmt);
}
BENCHMARK(BM_list_patients_bare_step)->Unit(benchmark::kMillisecond);

// 500 patients, each with a 50-week plan of 100 acupuncture sessions: 50,000 sessions spread
// over about two years.
void seed_sessions(Database& db) {
    set_synchronous(db, false);  // seeding speed only; the timed part runs with the default
    const Date start = parse_date("2024-01-01");
    for (int p = 0; p < 500; ++p) {
        const auto patient = create_patient(db, {"P" + std::to_string(p), {}});
        const auto visit = create_visit(db, {.patient_id = patient.id, .date = "2024-01-01"});
        create_treatment_plan(db, {.patient_id = patient.id,
                                   .created_visit_id = visit.id,
                                   .started_on = format_date(start + std::chrono::days{p % 350}),
                                   .weeks = 50,
                                   .acupuncture_cadence = 2,
                                   .herb_cadence_days = 7});
    }
    set_synchronous(db, true);
}

// The floor for the schedule's month: the same query stepped with nothing else done.
void BM_sessions_in_one_month_bare_step(benchmark::State& state) {
    BenchClinic clinic;
    seed_sessions(*clinic.db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(clinic.db->handle(),
                       "SELECT s.id, s.plan_id, s.patient_id, p.name, s.kind, s.scheduled_date, "
                       "s.scheduled_time, s.duration_min, s.completed_at, s.notes FROM "
                       "plan_sessions s JOIN patients p ON p.id = s.patient_id WHERE "
                       "s.scheduled_date >= '2024-06-01' AND s.scheduled_date <= '2024-06-30' "
                       "ORDER BY s.scheduled_date, s.scheduled_time, s.kind",
                       -1, &stmt, nullptr);
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 10; ++c) benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            ++rows;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_sessions_in_one_month_bare_step)->Unit(benchmark::kMillisecond);

void BM_sessions_in_one_month_dispatch(benchmark::State& state) {
    BenchClinic clinic;
    seed_sessions(*clinic.db);
    const CommandTable commands = make_command_table(*clinic.db);
    for (auto _ : state)
        benchmark::DoNotOptimize(commands.dispatch("list_sessions_in_range",
                                                   R"({"start":"2024-06-01","end":"2024-06-30"})"));
}
BENCHMARK(BM_sessions_in_one_month_dispatch)->Unit(benchmark::kMillisecond);

// Eight weeks, three sessions a week and weekly refills: 32 rows and the supersede, committed
// to disk with the default durability.
void BM_create_treatment_plan_8_weeks(benchmark::State& state) {
    BenchClinic clinic;
    const auto patient = create_patient(*clinic.db, {"P", {}});
    const auto visit = create_visit(*clinic.db, {.patient_id = patient.id, .date = "2025-03-03"});
    const TreatmentPlanCreate input{.patient_id = patient.id,
                                    .created_visit_id = visit.id,
                                    .started_on = "2025-03-03",
                                    .weeks = 8,
                                    .formula_json = R"({"name":"Xiao Chai Hu Tang","herbs":[]})",
                                    .acupuncture_cadence = 3,
                                    .herb_cadence_days = 7};
    for (auto _ : state) benchmark::DoNotOptimize(create_treatment_plan(*clinic.db, input));
}
BENCHMARK(BM_create_treatment_plan_8_weeks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
