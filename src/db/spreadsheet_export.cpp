/*
 * Writes the practice's tables and a list of its claim files as CSV sheets into an existing
 * folder. export_spreadsheets runs each query under the database lock and passes its rows through
 * cell_text and csv_cell into a SheetFile. It collects the patients on the way, then gives the
 * lock back and lists their claim files. Each sheet gets its final name only in finish, so after
 * an error the sheets finished earlier remain.
 */
#include "db/spreadsheet_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "db/database.h"
#include "db/file_storage.h"
#include "models/audit_entry.h"
#include "platform/private_files.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// `file` is the sheet's final name. The heading row comes from the columns `sql` returns, so a
// column added to a table appears in its sheet without a change here.
struct Sheet {
    const char* file;
    const char* sql;
};

// Each with the patient's name beside the patient's id, in the order a reader expects.
constexpr Sheet kSheets[] = {
    {"patients.csv", "SELECT * FROM patients ORDER BY name, id"},
    {"visits.csv",
     "SELECT p.name AS patient_name, v.* FROM visits v JOIN patients p ON p.id = v.patient_id "
     "ORDER BY v.date, v.time, v.id"},
    {"plan_sessions.csv",
     "SELECT p.name AS patient_name, s.* FROM plan_sessions s "
     "JOIN patients p ON p.id = s.patient_id ORDER BY s.scheduled_date, s.scheduled_time, s.id"},
};

// NULL, and any kind other than integer and text, becomes an empty cell.
std::string cell_text(const Statement& row, int column) {
    switch (row.kind(column)) {
        case Statement::Kind::integer:
            return std::to_string(row.int64(column));
        case Statement::Kind::text:
            return std::string(*row.text_view(column));
        default:
            return "";
    }
}

void add_row(std::string& out, const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += ',';
        out += csv_cell(cells[i]);
    }
    out += '\n';
}

// One sheet, streamed row by row into a file beside its final name and renamed once whole, so
// a reader never sees half of it.
class SheetFile {
  public:
    SheetFile(const fs::path& folder, std::string name)
        : folder_(folder), name_(std::move(name)), temp_(folder / ("." + name_ + ".partial")) {
        ::close(open_private_file(temp_, O_TRUNC));  // health records: made 0600 first
        out_.open(temp_, std::ios::binary | std::ios::trunc);
        out_ << kByteOrderMark;
    }
    ~SheetFile() {
        // Reached without finish when a query or a write throws midway; the partial file then
        // goes.
        std::error_code ignored;
        if (!done_) fs::remove(temp_, ignored);
    }
    void row(const std::vector<std::string>& cells) {
        line_.clear();
        add_row(line_, cells);
        out_ << line_;
    }
    void finish() {
        // Closing flushes what is still buffered. A stream keeps its error state, so this one
        // check also covers the failed writes of earlier rows. The rename stays within one folder
        // and replaces an older export of the same name.
        out_.close();
        if (!out_) throw std::runtime_error("Cannot write " + (folder_ / name_).string());
        fs::rename(temp_, folder_ / name_);
        done_ = true;
    }

  private:
    fs::path folder_;
    std::string name_;
    fs::path temp_;
    std::ofstream out_;
    std::string line_;
    bool done_ = false;
};

}  // namespace

std::string csv_cell(std::string_view value) {
    static const std::regex number(R"(^[+-]?(\d+(\.\d*)?|\.\d+)$)");
    // Only the first character decides whether a cell may be a formula, and the number pattern
    // must then match the whole value: "-1.5" stays as it is, while "-1+2" and "=A1" get the
    // apostrophe.
    const bool formula =
        !value.empty() && std::string_view("=+-@\t\r").find(value[0]) != std::string_view::npos;
    std::string out = "\"";
    if (formula && !std::regex_match(value.begin(), value.end(), number)) out += '\'';
    for (const char c : value) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::vector<std::string> export_spreadsheets(Database& db, const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw std::runtime_error("There is no folder " + folder.string());
    std::vector<std::string> written;
    std::vector<std::pair<std::string, std::string>> patients;  // id, name
    auto lock = db.lock();
    for (const Sheet& sheet : kSheets) {
        SheetFile file(folder, sheet.file);
        auto select = db.prepare(sheet.sql);
        std::vector<std::string> names, cells;
        // An empty `names` means that the heading is not written yet. It is written at the first
        // row, or after the loop when the query has none, so an empty table still gives a sheet
        // with its headings.
        const auto header = [&] {
            for (int i = 0; i < select.column_count(); ++i) names.push_back(select.column_name(i));
            file.row(names);
        };
        while (select.step()) {
            if (names.empty()) header();
            cells.clear();
            for (int i = 0; i < select.column_count(); ++i) cells.push_back(cell_text(select, i));
            file.row(cells);
            // Columns 0 and 1 of this sheet must stay id and name: they are what the claim files
            // are looked up and labelled with below.
            if (std::string_view(sheet.file) == "patients.csv")
                patients.emplace_back(select.text(0), select.text(1));  // id and name lead
        }
        if (names.empty()) header();
        file.finish();
        written.push_back(sheet.file);
    }
    // The claim files are listed as the command does, which takes the lock itself.
    lock.unlock();
    SheetFile claims(folder, "claim_files.csv");
    claims.row({"patient_id", "patient_name", "filename", "size_bytes", "modified_at"});
    // The patients come in the order of patients.csv, and one without claim files adds no row.
    for (const auto& [id, name] : patients)
        for (const auto& file : list_claim_files(db, id))
            claims.row({id, name, file.filename, std::to_string(file.size_bytes),
                        audit_timestamp(std::chrono::system_clock::from_time_t(
                            static_cast<std::time_t>(file.created_at)))});
    claims.finish();
    written.push_back("claim_files.csv");
    return written;
}

}  // namespace velmora
