// Practice archive figures, printed beside their targets: a practice of 2,000 patients, 20,000
// visits with diagnoses, 200 plans and 200 MB of card pictures is exported encrypted, then
// verified and imported into an empty data folder. Run through bench/archive/run.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "db/database.h"
#include "db/migrations.h"
#include "db/practice_archive.h"
#include "models/audit_entry.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Twenty thousand visits come from 2,000 patients times 10. Plans are spread evenly by kPatients /
// kPlans, so kPatients must not fall below kPlans.
constexpr int kPatients = 2000;
constexpr int kVisitsPerPatient = 10;
constexpr int kPlans = 200;
constexpr int kSessionsPerPlan = 16;
constexpr std::size_t kCardBytes = 50 * 1000;  // two per patient: 200 MB

// Finds the VmRSS line and lets stoll skip the padding and stop before the unit, so "VmRSS:   5120
// kB" gives 5120. Returns 0 when the file or the line is absent.
std::int64_t resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6));
    return 0;
}

// The highest resident size seen while it lives, sampled every few milliseconds.
class PeakResident {
  public:
    // The first reading is taken before the thread starts, so even a very short life has a
    // starting value.
    PeakResident()
        : peak_(resident_kib()), sampler_([this](const std::stop_token& stop) {
              while (!stop.stop_requested()) {
                  // The load and the store are two separate steps. That is enough because the
                  // sampler is the sole writer while it runs, and peak() joins it before reading.
                  peak_ = std::max(peak_.load(), resident_kib());
                  std::this_thread::sleep_for(std::chrono::milliseconds(3));
              }
          }) {}
    // Ends the sampling, then takes one last reading for growth since the latest tick. Call it
    // once per object: a second join on the finished thread would throw.
    std::int64_t peak() {
        sampler_.request_stop();
        sampler_.join();
        return std::max(peak_.load(), resident_kib());
    }

  private:
    std::atomic<std::int64_t> peak_;
    // Declared after peak_ so that it starts later and is destroyed first. If the measured work
    // throws, the jthread destructor stops and joins the sampler while peak_ still exists.
    std::jthread sampler_;
};

// Creates the folder if needed and brings the database in it to the current schema. The lock is
// held through the migration and released on return, while the database lives on in the returned
// pointer.
std::unique_ptr<Database> open_clinic(const fs::path& dir) {
    fs::create_directories(dir);
    auto db = Database::open(dir / "tcm_patients.db", dir);
    auto lock = db->lock();
    migrate(*db);
    return db;
}

// Zero-padded to eight digits, so id("visit", 700) is "visit-00000700". Parents and children call
// it with the same numbers, which is how rows refer to each other.
std::string id(const char* kind, int n) {
    char text[48];
    std::snprintf(text, sizeof text, "%s-%08d", kind, n);
    return text;
}

void fill(Database& db, const fs::path& dir) {
    // A fixed seed makes the picture bytes the same on every run, so runs can be compared.
    std::mt19937 random(7);
    // The JSON is left open inside the notes string; the next statement adds 1,500 filler
    // characters and closes both the string and the object.
    std::string diagnosis = R"({"patterns":[{"name":"肝郁气滞","confidence":0.8}],"notes":")";
    diagnosis += std::string(1500, 'x') + "\"}";
    {
        auto lock = db.lock();
        // One transaction covers all the rows, which avoids a commit per insert. The lock ends
        // with this block, before the pictures are written.
        Transaction transaction(db);
        for (int p = 0; p < kPatients; ++p) {
            const std::string patient = id("patient", p);
            db.prepare(
                  "INSERT INTO patients (id, name, notes, insurance_card_front, "
                  "insurance_card_back) VALUES (?1, ?2, ?3, ?4, ?5)")
                .bind(1, patient)
                .bind(2, "张伟" + std::to_string(p))
                .bind(3, std::string("脾胃虚弱"))
                .bind(4, patient + "_front.jpg")
                .bind(5, patient + "_back.jpg")
                .run();
            // Numbering runs on across patients: patient 3 owns visits 30 to 39.
            for (int v = 0; v < kVisitsPerPatient; ++v)
                db.prepare(
                      "INSERT INTO visits (id, patient_id, date, chief_complaint, diagnosis) "
                      "VALUES (?1, ?2, ?3, ?4, ?5)")
                    .bind(1, id("visit", p * kVisitsPerPatient + v))
                    .bind(2, patient)
                    .bind(3, std::string("2025-03-0") + std::to_string(v % 9 + 1))
                    .bind(4, std::string("头痛失眠"))
                    .bind(5, diagnosis)
                    .run();
        }
        for (int plan = 0; plan < kPlans; ++plan) {
            // Every tenth patient gets a plan: plan 7 belongs to patient 70 and names visit 700,
            // that patient's first, so both references point at rows inserted above.
            const int p = plan * (kPatients / kPlans);
            db.prepare(
                  "INSERT INTO treatment_plans (id, patient_id, created_visit_id, started_on, "
                  "ends_on, formula_json) VALUES (?1, ?2, ?3, '2025-03-03', '2025-03-31', "
                  "'{}')")
                .bind(1, id("plan", plan))
                .bind(2, id("patient", p))
                .bind(3, id("visit", p * kVisitsPerPatient))
                .run();
            // Session numbers continue from plan to plan: plan 2 has 32 to 47, and 3,200 sessions
            // are made in all.
            for (int s = 0; s < kSessionsPerPlan; ++s)
                db.prepare(
                      "INSERT INTO plan_sessions (id, plan_id, patient_id, kind, "
                      "scheduled_date) VALUES (?1, ?2, ?3, 'acupuncture', '2025-03-10')")
                    .bind(1, id("session", plan * kSessionsPerPlan + s))
                    .bind(2, id("plan", plan))
                    .bind(3, id("patient", p))
                    .run();
        }
        transaction.commit();
    }
    // Pictures do not compress, so random bytes stand in for them.
    fs::create_directories(dir / "cards");
    std::vector<char> bytes(kCardBytes);
    // The file names must match the card names stored in the patient rows, such as
    // patient-00000000_front.jpg. One buffer is refilled for each picture.
    for (int p = 0; p < kPatients; ++p)
        for (const char* side : {"_front.jpg", "_back.jpg"}) {
            for (auto& byte : bytes) byte = static_cast<char>(random());
            std::ofstream(dir / "cards" / (id("patient", p) + side), std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
}

void report(const std::string& what, const std::string& figure, const std::string& target) {
    std::printf("  %-44s %-14s target %s\n", what.c_str(), figure.c_str(), target.c_str());
}

std::string fixed(double value, const char* unit) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}

int run() {
    // The process id keeps runs that overlap in separate folders.
    const fs::path root =
        fs::temp_directory_path() / ("velmora-archive-bench-" + std::to_string(::getpid()));
    const auto source = open_clinic(root / "source");
    fill(*source, root / "source");
    const fs::path archive = root / "practice.velmora";
    // Export and import share these options, so the import opens the archive with the passphrase
    // that sealed it.
    const ArchiveOptions options{"bench passphrase", {}, {}};

    ::sync();  // the figures should not pay for writing the practice itself
    // Read after the practice is built, so memory still held from filling it is not counted as
    // growth of the export.
    const std::int64_t before_export = resident_kib();
    auto start = std::chrono::steady_clock::now();
    std::int64_t export_peak = 0;
    {
        PeakResident peak;
        export_practice_archive(*source, archive, options, std::chrono::system_clock::now());
        export_peak = peak.peak();
    }
    const double export_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Opened and migrated before the clock restarts, so the import time leaves out creating the
    // empty database.
    const auto target = open_clinic(root / "target");
    const std::int64_t before_import = resident_kib();
    start = std::chrono::steady_clock::now();
    std::int64_t import_peak = 0;
    {
        PeakResident peak;
        // Collects what the import logs, keeping it out of the printed figures.
        std::ostringstream log;
        import_practice_archive(*target, archive, options, {"bench", "bench-host"},
                                std::chrono::system_clock::now(), log);
        import_peak = peak.peak();
    }
    const double import_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Stays at zero if the load averages cannot be read. They are printed so that a slow figure
    // can be weighed against a busy machine.
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf(
        "practice archive: %d patients, %d visits, %d plans, %zu MB of cards; archive "
        "%.0f MB (load average %.2f %.2f %.2f)\n",
        kPatients, kPatients * kVisitsPerPatient, kPlans, kPatients * 2 * kCardBytes / 1000000,
        static_cast<double>(fs::file_size(archive)) / 1e6, load[0], load[1], load[2]);
    report("encrypted export (written, read back, verified)", fixed(export_s, "s"), "≤ 15 s");
    report("  resident memory growth",
           fixed(static_cast<double>(export_peak - before_export) / 1024.0, "MB"), "≤ 64 MB");
    report("verified import into an empty folder", fixed(import_s, "s"), "≤ 15 s");
    report("  resident memory growth",
           fixed(static_cast<double>(import_peak - before_import) / 1024.0, "MB"), "≤ 64 MB");
    fs::remove_all(root);
    // A missed target does not change the exit status; the figures are there to be read.
    return 0;
}

}  // namespace
}  // namespace velmora

int main() {
    return velmora::run();
}
