// Host data-layer figures: run `build/bench/host_bench` (add --benchmark_min_time=... to taste).
// With VELMORA_BENCH_DATABASE_URL set, the practice is kept on that PostgreSQL server instead
// (bench/server/run puts the two engines side by side); the SQLite-only floors are skipped.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>

#include "commands/command_table.h"
#include "db/audit_log.h"
#include "db/database.h"
#include "db/ids.h"
#include "db/migrations.h"
#include "db/patient_store.h"
#include "db/plan_store.h"
#include "db/visit_store.h"
#include "lib/startup.h"
#include "models/audit_entry.h"
#include "models/dates.h"
#include "shell/reply_script.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

const Seat kSeat{"bench@example.com", "bench-host"};

// A migrated database in a fresh temporary folder (or a fresh schema on the server), kept for
// the whole run of one benchmark.
struct BenchClinic {
    BenchClinic() {
        const std::string name = "velmora_bench_" + std::to_string(std::random_device{}());
        dir = fs::temp_directory_path() / name;
        fs::create_directories(dir);
        const char* server = std::getenv("VELMORA_BENCH_DATABASE_URL");
        db = server && *server ? Database::connect(server, dir)
                               : Database::open(dir / "tcm_patients.db", dir);
        auto lock = db->lock();
        if (db->engine() == Engine::postgres) {
            schema = name;
            db->exec(("CREATE SCHEMA " + schema + "; SET search_path TO " + schema).c_str());
        }
        migrate(*db);
    }
    ~BenchClinic() {
        if (!schema.empty()) {
            auto lock = db->lock();
            db->exec(("DROP SCHEMA " + schema + " CASCADE").c_str());
        }
        db.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::string schema;
    std::unique_ptr<Database> db;
};

// Whether the benchmark may run here: the floors step SQLite's own statements.
bool on_sqlite(const BenchClinic& clinic, benchmark::State& state) {
    if (clinic.db->handle()) return true;
    state.SkipWithError("measures SQLite itself");
    return false;
}

void set_synchronous(Database& db, bool on) {
    auto lock = db.lock();
    if (db.engine() == Engine::sqlite)
        db.exec(on ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF");
    else
        db.exec(on ? "SET synchronous_commit = on" : "SET synchronous_commit = off");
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
        create_patient(db, input, kSeat);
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
    if (!on_sqlite(clinic, state)) return;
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
        const auto patient = create_patient(db, {"P" + std::to_string(p), {}}, kSeat);
        const auto visit =
            create_visit(db, {.patient_id = patient.id, .date = "2024-01-01"}, kSeat);
        create_treatment_plan(db,
                              {.patient_id = patient.id,
                               .created_visit_id = visit.id,
                               .started_on = format_date(start + std::chrono::days{p % 350}),
                               .weeks = 50,
                               .acupuncture_cadence = 2,
                               .herb_cadence_days = 7},
                              kSeat);
    }
    set_synchronous(db, true);
}

// The floor for the schedule's month: the same query stepped with nothing else done.
void BM_sessions_in_one_month_bare_step(benchmark::State& state) {
    BenchClinic clinic;
    if (!on_sqlite(clinic, state)) return;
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

// A patient and the visit of their first consultation.
Visit first_visit(Database& db) {
    const auto patient = create_patient(db, {"P", {}}, kSeat);
    return create_visit(db, {.patient_id = patient.id, .date = "2025-03-03"}, kSeat);
}

// Eight weeks, three sessions a week and weekly refills: 32 rows and the supersede, committed
// to disk with the default durability.
void BM_create_treatment_plan_8_weeks(benchmark::State& state) {
    BenchClinic clinic;
    const auto visit = first_visit(*clinic.db);
    const TreatmentPlanCreate input{.patient_id = visit.patient_id,
                                    .created_visit_id = visit.id,
                                    .started_on = "2025-03-03",
                                    .weeks = 8,
                                    .formula_json = R"({"name":"Xiao Chai Hu Tang","herbs":[]})",
                                    .acupuncture_cadence = 3,
                                    .herb_cadence_days = 7};
    for (auto _ : state) benchmark::DoNotOptimize(create_treatment_plan(*clinic.db, input, kSeat));
}
BENCHMARK(BM_create_treatment_plan_8_weeks)->Unit(benchmark::kMicrosecond);

// A plan of 24 sessions (eight weeks, three a week, no refills) through the command, as a seat
// creates one (target on a server over its Unix socket: 20 ms).
void BM_create_treatment_plan_24_sessions_dispatch(benchmark::State& state) {
    BenchClinic clinic;
    const auto visit = first_visit(*clinic.db);
    const CommandTable commands = make_command_table(*clinic.db);
    const std::string args = R"({"data":{"patient_id":")" + visit.patient_id +
                             R"(","created_visit_id":")" + visit.id +
                             R"(","started_on":"2025-03-03","weeks":8,"acupuncture_cadence":3,)"
                             R"("herb_cadence_days":7}})";
    for (auto _ : state) benchmark::DoNotOptimize(commands.dispatch("create_treatment_plan", args));
}
BENCHMARK(BM_create_treatment_plan_24_sessions_dispatch)->Unit(benchmark::kMicrosecond);

// One row read through the command table (a visit seen again within ten minutes logs no new
// view): the round trip a server adds to every read (target on a server over its Unix socket:
// 1 ms at the median).
void BM_get_one_visit_dispatch(benchmark::State& state) {
    BenchClinic clinic;
    const auto visit = first_visit(*clinic.db);
    const CommandTable commands = make_command_table(*clinic.db);
    const std::string args = R"({"id":")" + visit.id + R"("})";
    for (auto _ : state) benchmark::DoNotOptimize(commands.dispatch("get_visit", args));
}
BENCHMARK(BM_get_one_visit_dispatch)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The activity log's cost on a change (target: at most 15% over the same change without its
// entry), committed to disk with the default durability. The "without" cases run the store's own
// statement alone, as the store did before it kept a log.
PatientCreate bench_patient(int i) {
    PatientCreate input{"Patient " + std::to_string(i), {}};
    input.details.phone = "555-0100";
    input.details.allergies = "none";
    input.details.email = "patient" + std::to_string(i) + "@example.com";
    return input;
}

void BM_create_patient_with_entry(benchmark::State& state) {
    BenchClinic clinic;
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(create_patient(*clinic.db, bench_patient(i++), kSeat));
}
BENCHMARK(BM_create_patient_with_entry)->Unit(benchmark::kMicrosecond);

void BM_create_patient_without_entry(benchmark::State& state) {
    BenchClinic clinic;
    int i = 0;
    for (auto _ : state) {
        const PatientCreate input = bench_patient(i++);
        const Patient patient{new_id(), input.name, input.details, now_timestamp()};
        auto lock = clinic.db->lock();
        auto insert = clinic.db->prepare(
            "INSERT INTO patients (id, name, first_name, last_name, dob, gender, constitution, "
            "allergies, notes, insurance_id, insurance_policy, insurance_group, insurance_plan_id, "
            "phone, email, address, medical_history, emergency_contact, insurance_card_front, "
            "insurance_card_back, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
            "?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)");
        insert.bind(1, patient.id).bind(2, patient.name);
        int index = 3;
        for (const auto& field : kPatientDetailFields)
            insert.bind(index++, patient.details.*field.member);
        insert.bind(21, patient.created_at).run();
    }
}
BENCHMARK(BM_create_patient_without_entry)->Unit(benchmark::kMicrosecond);

void BM_update_patient_with_entry(benchmark::State& state) {
    BenchClinic clinic;
    const auto patient = create_patient(*clinic.db, bench_patient(0), kSeat);
    int i = 0;
    for (auto _ : state) {
        PatientUpdate update;
        update.details.phone = "555-" + std::to_string(i++);
        benchmark::DoNotOptimize(update_patient(*clinic.db, patient.id, update, kSeat));
    }
}
BENCHMARK(BM_update_patient_with_entry)->Unit(benchmark::kMicrosecond);

void BM_update_patient_without_entry(benchmark::State& state) {
    BenchClinic clinic;
    const auto patient = create_patient(*clinic.db, bench_patient(0), kSeat);
    int i = 0;
    for (auto _ : state) {
        const std::string phone = "555-" + std::to_string(i++);
        auto lock = clinic.db->lock();
        clinic.db->prepare("UPDATE patients SET phone = ? WHERE id = ?")
            .bind(1, phone)
            .bind(2, patient.id)
            .run();
    }
}
BENCHMARK(BM_update_patient_without_entry)->Unit(benchmark::kMicrosecond);

// A log of 1,000,000 entries over 1,000 patients, made once for the two cases below: the
// history of one patient (its first page, as the History view asks; target 50 ms) and the
// check of the whole chain (target 5 s).
constexpr int kLogEntries = 1'000'000;
constexpr int kLogPatients = 1'000;

BenchClinic& big_log() {
    static BenchClinic clinic;
    static const bool seeded = [](BenchClinic& made) {
        set_synchronous(*made.db, false);
        auto lock = made.db->lock();
        Transaction transaction(*made.db, Begin::immediate);
        for (int i = 0; i < kLogEntries; ++i) {
            const std::string patient = "patient-" + std::to_string(i % kLogPatients);
            append_audit_entry(*made.db, kSeat,
                               {"updated",
                                "patient",
                                patient,
                                patient,
                                {{"phone", "555-0100", "555-" + std::to_string(i)},
                                 {"allergies", std::nullopt, "penicillin"}}});
        }
        transaction.commit();
        lock.unlock();
        set_synchronous(*made.db, true);
        return true;
    }(clinic);
    benchmark::DoNotOptimize(seeded);
    return clinic;
}

void BM_patient_history_in_1m_entries(benchmark::State& state) {
    const CommandTable commands = make_command_table(*big_log().db);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Reply reply =
            commands.dispatch("list_audit_entries", R"({"patientId":"patient-417"})");
        bytes = reply.text.size();
        benchmark::DoNotOptimize(reply);
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_patient_history_in_1m_entries)->Unit(benchmark::kMillisecond);

void BM_verify_audit_log_1m_entries(benchmark::State& state) {
    Database& db = *big_log().db;
    for (auto _ : state) {
        const AuditVerdict verdict = verify_audit_log(db);
        if (!verdict.ok || verdict.entries != kLogEntries)
            state.SkipWithError("the chain is broken");
    }
}
BENCHMARK(BM_verify_audit_log_1m_entries)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
