/*
 * Registers the commands that export, inspect and import a practice archive, report on or cancel
 * that work, and export spreadsheets. Archive work goes through run_job, which claims the shared
 * ArchiveJob, runs the database call with the passphrase, progress callback and stop token, and
 * releases the job whether the call returns or throws. The run blocks its caller, so progress and
 * cancel requests have to come in on another thread meanwhile.
 */
#include "commands/archive_commands.h"

#include <filesystem>
#include <iostream>
#include <mutex>

#include "commands/command_table.h"
#include "db/archive_stream.h"
#include "db/audit_log.h"
#include "db/practice_archive.h"
#include "db/spreadsheet_export.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;

// The one export or import that runs at a time: what it has done so far, and the way to stop it.
class ArchiveJob {
  public:
    // Marks a run as started, refusing a second one, and gives its options.
    ArchiveOptions start(std::optional<std::string> passphrase) {
        const std::lock_guard guard(mutex_);
        // Checked under the lock with the flag set right after, so two callers cannot both get
        // through. A refused call leaves the running job's state untouched.
        if (running_) throw std::runtime_error("Another archive is being written or read");
        running_ = true;
        // A stop once requested cannot be taken back, so each run needs a fresh source; with the
        // old one, the run after a cancelled one would start already stopped.
        stop_ = {};
        progress_ = {"starting", 0, 0};
        // The callback holds a bare `this` and takes the mutex itself, so it must not outlive the
        // job or be called with the mutex held.
        return {std::move(passphrase),
                [this](const ArchiveProgress& progress) {
                    const std::lock_guard update(mutex_);
                    progress_ = progress;
                },
                stop_.get_token()};
    }
    void finish() {
        const std::lock_guard guard(mutex_);
        // Stage and counts stay as last reported, so a poll after the end still sees them, with
        // running false.
        running_ = false;
    }
    void cancel() {
        const std::lock_guard guard(mutex_);
        // This only asks: running_ stays true until the run returns or throws. With nothing
        // running the request has no effect, as start replaces the source.
        stop_.request_stop();
    }
    std::string progress_json() {
        const std::lock_guard guard(mutex_);
        return json{{"running", running_},
                    {"stage", progress_.stage},
                    {"done", progress_.done},
                    {"total", progress_.total}}
            .dump();
    }

  private:
    // Guards the three fields below, which the running thread shares with callers that poll or
    // cancel.
    std::mutex mutex_;
    bool running_ = false;
    std::stop_source stop_;
    ArchiveProgress progress_;
};

template <typename Run>
std::string run_job(ArchiveJob& job, std::optional<std::string> passphrase, Run run) {
    // Stays outside the try: when start refuses because another run holds the job, calling finish
    // would clear that run's flag.
    const ArchiveOptions options = job.start(std::move(passphrase));
    try {
        const ArchiveReport report = run(options);
        job.finish();
        return json{{"manifest", report.manifest},
                    {"size", report.size},
                    {"encrypted", report.encrypted},
                    {"movedFile", report.moved_file ? json(report.moved_file->string()) : json()}}
            .dump();
    } catch (...) {
        job.finish();
        throw;
    }
}

// A path the practitioner typed: only a full one, so that nothing lands in whatever folder the
// process happens to run in.
std::string full_path(const Args& a, std::string_view key) {
    auto path = a.text(key);
    if (!std::filesystem::path(path).is_absolute())
        throw std::invalid_argument("invalid args for command " + a.command() + ": argument '" +
                                    std::string(key) + "' must be a full path");
    return path;
}

}  // namespace

void add_archive_commands(CommandTable& t, Database& db, std::shared_ptr<AuditSession> session) {
    // One job is shared by export, inspect and import, so each refuses to start while another
    // runs. The handlers' copies of the pointer keep it alive after this function returns.
    auto job = std::make_shared<ArchiveJob>();
    // A whole practice leaving in one piece is logged with where it went.
    const auto exported = [&db, session](const std::string& field, const std::string& where,
                                         const std::string& how) {
        record_audit_entry(db, session->seat(),
                           {"exported",
                            "database",
                            where,
                            std::nullopt,
                            {{field, std::nullopt, where}, {"form", std::nullopt, how}}});
    };
    t.add("export_practice_archive", [&db, job, exported](const Args& a) {
        const auto path = full_path(a, "path");
        // Encrypted unless asked otherwise; a plain archive is for handing data over.
        const bool encrypted = a.optional_bool("encrypt").value_or(true);
        std::optional<std::string> passphrase;
        if (encrypted) {
            passphrase = a.optional_text("passphrase");
            // Absent and empty are refused alike, before the job is claimed. With encrypt false, a
            // passphrase sent along is not used.
            if (!passphrase || passphrase->empty())
                throw std::invalid_argument("A passphrase is needed to encrypt the archive");
        }
        auto answer = run_job(*job, std::move(passphrase), [&](const ArchiveOptions& options) {
            return export_practice_archive(db, path, options, std::chrono::system_clock::now());
        });
        // Reached only when the export has returned; a failed or refused one throws past it and is
        // not logged here.
        exported("archive", path, encrypted ? "encrypted" : "unencrypted");
        return answer;
    });
    t.add("inspect_practice_archive", [&db, job](const Args& a) {
        const auto path = full_path(a, "path");
        return run_job(*job, a.optional_text("passphrase"), [&](const ArchiveOptions& options) {
            return inspect_practice_archive(db, path, options);
        });
    });
    t.add("import_practice_archive", [&db, job, session](const Args& a) {
        const auto path = full_path(a, "path");
        return run_job(*job, a.optional_text("passphrase"), [&](const ArchiveOptions& options) {
            return import_practice_archive(db, path, options, session->seat(),
                                           std::chrono::system_clock::now(), std::cerr);
        });
    });
    t.add("export_spreadsheets", [&db, exported](const Args& a) {
        const auto folder = full_path(a, "folder");
        // Runs outside the job, so get_archive_progress does not show it and cancel_archive does
        // not stop it.
        auto answer = json(export_spreadsheets(db, folder)).dump();
        exported("spreadsheets", folder, "csv");
        return answer;
    });
    t.add("get_archive_progress", [job](const Args&) { return job->progress_json(); });
    t.add("cancel_archive", [job](const Args&) {
        job->cancel();
        return std::string("null");
    });
}

}  // namespace velmora
