/*
 * Moves whole practices through archive files and checks that nothing is lost, and that a refused,
 * cancelled or killed operation leaves the practice as it was. The common path is to fill a clinic
 * with generated records and files, take a snapshot of what its commands answer, export, import
 * elsewhere and compare a second snapshot with the first. Further tests damage archives on
 * purpose, move a practice to a database server and back, and stop or kill work part way. The last
 * ones check the CSV export by reading it with an independent parser.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "db/archive_stream.h"
#include "db/migrations.h"
#include "db/practice_archive.h"
#include "db/spreadsheet_export.h"
#include "db/zstd_file.h"
#include "lib/startup.h"
#include "test_support.h"

namespace velmora {
namespace {

using json = nlohmann::ordered_json;
using testing::Clinic;
using testing::TempDir;
namespace fs = std::filesystem;

// The spaces and non-ASCII characters make the passphrase pass through JSON, key derivation and,
// in the reader test, shell quoting as raw UTF-8.
constexpr const char* kPassphrase = "correct horse 电池 staple";

using Call = std::function<json(const std::string&, const json&)>;

// Gives a clinic and a bare command table the same call shape, so one snapshot function serves
// both. The clinic is held by reference and must outlive the returned function.
Call caller(Clinic& clinic) {
    return [&clinic](const std::string& name, const json& args) { return clinic.call(name, args); };
}

// A failed command is recorded as a test failure with its name and message, and null is returned
// so that the caller can go on. EXPECT is needed here because ASSERT returns without a value,
// which a lambda returning JSON cannot do. The table is held by reference.
Call caller(const CommandTable& table) {
    return [&table](const std::string& name, const json& args) {
        const Reply reply = table.dispatch(name, args.dump());
        EXPECT_TRUE(reply.ok) << name << ": " << reply.text;
        return reply.ok ? json::parse(reply.text) : json();
    };
}

// The same seed gives the same bytes on every run. Being pseudo-random, they hardly compress, so
// the size of the cards carries over to the size of the archive.
std::vector<std::uint8_t> picture(int seed, std::size_t size) {
    std::mt19937 random(static_cast<unsigned>(seed));
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// A practice of `patients` patients with Chinese names and diagnoses; every second one has card
// pictures and a claim file, every third a treatment plan with its sessions.
void fill(Clinic& clinic, int patients, std::size_t card_size = 2000) {
    // Zero patients means no clinic profile either, which leaves the practice untouched for the
    // empty case.
    if (patients == 0) return;
    clinic.call("upsert_clinic_profile",
                {{"data", {{"clinic_name", "仁心中医诊所"}, {"provider_name", "王医生"}}}});
    for (int i = 0; i < patients; ++i) {
        const std::string id = clinic.call(
            "create_patient",
            {{"data", {{"name", "张伟" + std::to_string(i)}, {"notes", "肝郁"}}}})["id"];
        const std::string visit = clinic.call(
            "create_visit",
            {{"data",
              {{"patient_id", id}, {"date", "2025-03-03"}, {"chief_complaint", "头痛"}}}})["id"];
        clinic.call("save_diagnosis_to_visit",
                    {{"visitId", visit}, {"diagnosisJson", R"({"pattern":"肝阳上亢","score":3})"}});
        // Patients 0, 3, 6 and so on get a plan. It has a formula, so refills are archived along
        // with the acupuncture sessions.
        if (i % 3 == 0)
            clinic.call("create_treatment_plan", {{"data",
                                                   {{"patient_id", id},
                                                    {"created_visit_id", visit},
                                                    {"started_on", "2025-03-03"},
                                                    {"weeks", 2},
                                                    {"acupuncture_cadence", 2},
                                                    {"herb_cadence_days", 7},
                                                    {"formula_json", "{}"}}}});
        if (i % 2 != 0) continue;
        for (const char* side : {"front", "back"}) {
            // The seed is 2i + 1 for the front and 2i for the back, so no two pictures share one.
            // Patient 2 gets seeds 5 and 4 and, with the default size, 2,002 bytes each. Distinct
            // contents make a mix-up between cards visible in the hashes.
            const Reply saved = clinic.with_bytes(
                "save_insurance_card", {{"patientId", id}, {"side", side}, {"extension", "jpg"}},
                picture(i * 2 + (side[0] == 'f'), card_size + static_cast<std::size_t>(i)));
            // ASSERT leaves only this function; a test that called it carries on with what was
            // filled so far.
            ASSERT_TRUE(saved.ok) << saved.text;
            // Saving the card stores the picture and replies with a value that the patient's
            // record must hold. Without this second call the file would exist with no patient
            // pointing to it.
            clinic.call(
                "update_patient",
                {{"id", id},
                 {"data", {{std::string("insurance_card_") + side, json::parse(saved.text)}}}});
        }
        clinic.call("save_claim_file", {{"patientId", id},
                                        {"filename", "理赔单 " + std::to_string(i) + ".txt"},
                                        {"content", "CMS-1500\n张伟 " + std::to_string(i)}});
    }
}

// The bytes of every file under the folder, by path relative to it.
std::map<std::string, std::string> files_under(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // A folder that does not exist counts as one without files. The directory iterator would
    // otherwise throw, since a practice without cards or claims need not have those folders.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Only regular files are counted, so an empty folder left behind does not show up here.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[fs::relative(entry.path(), folder).string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// Every answer the data commands give about the practice, and the bytes of its files.
json answers(const Call& call, const fs::path& data_dir) {
    // The snapshot follows the ids it finds, from the patient list to visits and plans and from
    // plans to sessions, so two practices compare equal only if their ids are preserved too.
    json all;
    all["patients"] = call("list_patients", json::object());
    all["count"] = call("get_patient_count", json::object());
    all["profile"] = call("get_clinic_profile", json::object());
    // The range orders by date, time and kind; sessions of different plans that tie there come
    // in the order the file happens to keep them, which a restore need not repeat.
    json sessions =
        call("list_sessions_in_range", {{"start", "2000-01-01"}, {"end", "2100-12-31"}});
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const json& a, const json& b) { return a["id"] < b["id"]; });
    all["sessions"] = sessions;
    // The ordered JSON type stores object members in a vector, so adding a key can move them all.
    // A reference into the list would dangle after the first patient is added, hence the copy.
    const json patients = all["patients"];  // `all` grows below
    for (const auto& listed : patients) {
        const std::string id = listed["id"];
        json& one = all["patient " + id];
        one["patient"] = call("get_patient", {{"id", id}});
        one["visits"] = call("list_visits", {{"patientId", id}});
        one["summaries"] = call("list_visit_summaries", {{"patientId", id}});
        for (const auto& visit : one["visits"])
            one["visit " + visit["id"].get<std::string>()] =
                call("get_visit", {{"id", visit["id"]}});
        one["plans"] = call("list_patient_plans", {{"patientId", id}});
        one["active"] = call("get_active_plan", {{"patientId", id}});
        for (const auto& plan : one["plans"])
            one["sessions " + plan["id"].get<std::string>()] =
                call("list_plan_sessions", {{"planId", plan["id"]}});
        json claims = call("list_claim_files", {{"patientId", id}});
        for (auto& claim : claims) claim.erase("path");  // names the data folder
        one["claims"] = claims;
        // Only the file name of a card is kept, because the full path contains the data folder and
        // differs between clinics. A patient without a card keeps the null answer, so a missing
        // card is compared as well.
        for (const char* side : {"front", "back"}) {
            const json path = call("get_insurance_card_path", {{"patientId", id}, {"side", side}});
            one[std::string("card ") + side] =
                path.is_string() ? json(fs::path(path.get<std::string>()).filename().string())
                                 : path;
        }
    }
    // Files are compared by path and hash. That also catches a file no record mentions, and keeps
    // binary content out of a printed difference.
    for (const char* folder : {"cards", "claims"})
        for (const auto& [path, bytes] : files_under(data_dir / folder))
            all[std::string("file ") + folder + "/" + path] = sha256_hex(bytes);
    return all;
}

// Empty when the two sets of answers agree; else the JSON patch from one to the other, which is
// short enough to read in a failure.
json differences(const json& expected, const json& actual) {
    return json::diff(expected, actual);
}

// The passphrase is left out for a plain archive. The same object is also passed to the import
// command in places, which reads the path and passphrase from it.
json export_args(const fs::path& path, bool encrypt = true) {
    json args{{"path", path.string()}, {"encrypt", encrypt}};
    if (encrypt) args["passphrase"] = kPassphrase;
    return args;
}

// The sizes run from an empty practice to 300 patients, plus one unencrypted archive. Each round
// uses its own source, target and output folder.
TEST(PracticeArchive, an_archive_restored_into_an_empty_folder_gives_the_same_answers_and_bytes) {
    struct Case {
        int patients;
        bool encrypt;
    };
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{300, true}, Case{7, false}}) {
        SCOPED_TRACE(std::to_string(c.patients) + (c.encrypt ? " encrypted" : " plain"));
        Clinic source;
        fill(source, c.patients);
        const json before = answers(caller(source), source.dir());
        TempDir out;
        const fs::path archive = out.path() / "practice.velmora";
        const json written =
            source.call("export_practice_archive", export_args(archive, c.encrypt));
        EXPECT_EQ(written["encrypted"], c.encrypt);
        // The second table in the manifest has to be the patients table; its row count is compared
        // with the number of patients filled in.
        EXPECT_EQ(written["manifest"]["tables"][1]["rows"], c.patients);
        EXPECT_EQ(fs::file_size(archive), written["size"]);
        EXPECT_EQ(files_under(out.path()).size(), 1u);  // no temporary file left beside it

        Clinic target;
        json args{{"path", archive.string()}};
        if (c.encrypt) args["passphrase"] = kPassphrase;
        // Inspecting must report the manifest the export returned, and it runs before the import,
        // while the target is still empty.
        EXPECT_EQ(target.call("inspect_practice_archive", args)["manifest"], written["manifest"]);
        target.call("import_practice_archive", args);
        EXPECT_EQ(differences(before, answers(caller(target), target.dir())), json::array());
        EXPECT_EQ(target.call("verify_audit_log")["ok"], true);
        // An import saves one backup under backups/safety before replacing the practice, even when
        // the practice it replaces is empty.
        EXPECT_EQ(files_under(target.dir() / "backups" / "safety").size(), 1u);
        EXPECT_FALSE(fs::exists(target.dir() / ".archive-import"));
    }
}

// A round trip from a local file to the server and back, with the snapshot compared at each stop.
// It needs a server and is skipped when the clinic runs on another engine.
TEST(ClinicServer, a_practice_moved_onto_the_server_and_back_gives_the_same_answers_and_bytes) {
    Clinic server;
    if (server.practice().engine() != Engine::postgres)
        GTEST_SKIP() << "runs against a server (host_tests_on_postgres)";
    std::optional<Clinic> local, back;
    {
        // Practices in files of their own, beside the server.
        testing::ScopedEnv files_only("VELMORA_TEST_DATABASE_URL", std::nullopt);
        // The two clinics are built inside the scope, where the database variable is unset, but
        // have to live on after it. The optionals separate the moment of construction from the
        // lifetime.
        local.emplace();
        back.emplace();
    }
    fill(*local, 12);
    // All later comparisons, on the server, from another seat and after the way back, are made
    // against this one snapshot.
    const json before = answers(caller(*local), local->dir());
    TempDir out;
    const json onto = export_args(out.path() / "onto-server.velmora");
    local->call("export_practice_archive", onto);
    const json moved = server.call("import_practice_archive", onto);
    EXPECT_EQ(moved["movedFile"], nullptr);  // that seat keeps no practice file
    EXPECT_EQ(differences(before, answers(caller(server), server.dir())), json::array());

    // Moved from a seat's own computer, the file it leaves behind is made read-only when it
    // holds the archive's very records; another practice's file is left writable.
    for (const auto& [dir, left_behind] : {std::pair{back->dir(), false}, {local->dir(), true}}) {
        // The empty clinic's file does not match the archive and must stay writable, which matters
        // further down, where that same clinic receives the practice. The filled clinic's file
        // matches and is expected to be locked.
        const fs::path file = dir / kPracticeFileName;
        // Connects to the server while using the clinic's own folder, which is the position of a
        // computer that kept its practice in a file before moving.
        auto here = Database::connect(server.practice().conninfo(), dir);
        const Reply reply =
            make_command_table(*here).dispatch("import_practice_archive", onto.dump());
        ASSERT_TRUE(reply.ok) << reply.text;
        EXPECT_EQ(json::parse(reply.text)["movedFile"], left_behind ? json(file.string()) : json());
        const auto write =
            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        // Read-only means that none of the three write bits is left, for owner, group or others.
        EXPECT_EQ((fs::status(file).permissions() & write) == fs::perms::none, left_behind);
    }

    // Another seat, with folders of its own, finds the same files on the server.
    TempDir elsewhere;
    // The imports above all loaded the same archive, so the server still holds the practice of the
    // first snapshot.
    auto seat_db = Database::connect(server.practice().conninfo(), elsewhere.path());
    const auto seat = make_command_table(*seat_db);
    EXPECT_EQ(differences(before, answers(caller(seat), elsewhere.path())), json::array());

    // The way back is exported by this second seat, not by the one that imported, so the files
    // have to be reachable from a seat that never had them locally.
    const json off = export_args(out.path() / "off-server.velmora");
    seat.dispatch("export_practice_archive", off.dump());
    back->call("import_practice_archive", off);
    EXPECT_EQ(differences(before, answers(caller(*back), back->dir())), json::array());
    EXPECT_EQ(back->call("verify_audit_log")["ok"], true);
}

// Declared early because the reader test below uses it before its definition.
std::string read_bytes(const fs::path& path);

// The shell's exit status of one command line.
int shell(const std::string& command) {
    // std::system returns a wait status, not an exit code. Anything other than a normal exit
    // becomes -1, which no exit code of 0 to 255 can equal.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Opens an archive with only the Python script from the docs folder and the tar command, then
// checks the contents against the manifest. A change to the file format that is not followed in
// that script fails here.
TEST(PracticeArchive, the_documented_reader_opens_an_archive_without_velmora) {
    Clinic clinic;
    fill(clinic, 5);
    TempDir out;
    const fs::path archive = out.path() / "practice.velmora";
    const json manifest = clinic.call("export_practice_archive", export_args(archive))["manifest"];
    const std::string reader = std::string(VELMORA_SOURCE_DIR) + "/docs/open_practice_archive.py";
    // The passphrase goes in on standard input and the two paths as arguments, each quoted for the
    // shell. The status of a pipeline is that of its last command, so the result is the script's,
    // not printf's.
    const auto open_with = [&](const std::string& passphrase) {
        return shell("printf '%s\\n' " + testing::shell_word(passphrase) + " | /usr/bin/python3 " +
                     testing::shell_word(reader) + " " + testing::shell_word(archive.string()) +
                     " " + testing::shell_word((out.path() / "plain.tar.zst").string()) +
                     " 2>/dev/null");
    };
    // The wrong passphrase is tried first, when no output of an earlier successful run exists.
    EXPECT_NE(open_with("not the passphrase"), 0);
    ASSERT_EQ(open_with(kPassphrase), 0);
    fs::create_directories(out.path() / "plain");
    ASSERT_EQ(
        shell("tar --zstd -xf " + testing::shell_word((out.path() / "plain.tar.zst").string()) +
              " -C " + testing::shell_word((out.path() / "plain").string())),
        0);
    // The manifest's hashes are taken over the unpacked bytes, so each table file and each stored
    // file can be checked on its own with a plain SHA-256.
    for (const auto& table : manifest["tables"])
        EXPECT_EQ(sha256_hex(read_bytes(out.path() / "plain" / "tables" /
                                        (table["name"].get<std::string>() + ".jsonl"))),
                  table["sha256"]);
    for (const auto& file : manifest["files"])
        EXPECT_EQ(sha256_hex(read_bytes(out.path() / "plain" / file["path"].get<std::string>())),
                  file["sha256"]);
    EXPECT_EQ(manifest["files"].size(), 9u);  // three patients' two cards and claim file
}

// Rewrites the tar inside an unencrypted archive: `edit` changes the plain bytes in place.
void edit_plain_archive(const fs::path& archive, const std::function<void(std::string&)>& edit) {
    // The tar is kept beside the archive under a longer name and removed at the end, so the folder
    // again holds only the archive.
    const fs::path tar = archive.string() + ".tar";
    decompress_file(archive, tar);
    std::string bytes;
    {
        std::ifstream in(tar, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The edited tar is compressed again into a well-formed stream. The compression layer then
    // finds nothing wrong, and a refusal has to come from comparing the contents with the
    // manifest.
    edit(bytes);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is compressed.
    std::ofstream(tar, std::ios::binary | std::ios::trunc) << bytes;
    compress_file(tar, archive);
    fs::remove(tar);
}

// Changes the first occurrence only and fails the test if the text is absent, since an unedited
// archive would make the case meaningless. Callers keep the length the same, because a tar records
// the size of each entry.
void replace_once(std::string& bytes, const std::string& from, const std::string& to) {
    const auto at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, from.size(), to);
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened gives an empty string rather than an error.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each case produces a bad archive, or a wrong or absent passphrase, and names the message
// expected. Both inspecting and importing must refuse with that message, and the target practice
// must answer as before.
TEST(PracticeArchive, a_damaged_foreign_or_newer_archive_is_refused_and_nothing_changes) {
    Clinic source;
    // Three of the six patients have two cards of about 600,000 bytes, roughly 3.6 MB that hardly
    // compresses. The case that swaps the second and third chunks depends on there being that
    // many.
    fill(source, 6, 600000);  // cards large enough that the archive spans four chunks
    TempDir out;
    const fs::path sealed = out.path() / "sealed.velmora";
    const fs::path plain = out.path() / "plain.velmora";
    source.call("export_practice_archive", export_args(sealed));
    source.call("export_practice_archive", export_args(plain, false));
    const std::string sealed_bytes = read_bytes(sealed);

    const std::string damaged =
        "The archive is damaged: part of it was changed after it was written";
    const std::string cut = "The archive is cut short: its end is missing";
    const std::string foreign = "This file is not a Velmora practice archive";
    const std::string newer =
        "This archive was written by a newer version of Velmora; update Velmora to open it";
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        // When this is empty the passphrase argument is left out altogether, which is not the same
        // as sending a wrong one.
        std::optional<std::string> passphrase;
        std::string error;  // the whole message, or its start when it ends in "…"
    };
    // Returns a maker that edits a fresh copy of the sealed bytes, so one case does not affect the
    // next. The edit is captured by value because the parameter refers to a temporary that is gone
    // by the time the maker runs.
    const auto sealed_with = [&](const std::function<void(std::string&)>& edit) {
        return [&, edit](const fs::path& path) {
            std::string bytes = sealed_bytes;
            edit(bytes);
            write_bytes(path, bytes);
        };
    };
    const auto plain_with = [&](const std::function<void(std::string&)>& edit) {
        return [&, edit](const fs::path& path) {
            // Overwriting is needed because the cases share one file name and the previous case's
            // archive is still there.
            fs::copy_file(plain, path, fs::copy_options::overwrite_existing);
            edit_plain_archive(path, edit);
        };
    };
    // A changed salt is reported as a wrong passphrase, because either one leads to a different
    // key and the two cannot be told apart. Missing bytes count as cut short, while changed,
    // reordered or added bytes count as damaged.
    const std::vector<Case> cases{
        {"wrong passphrase", sealed_with([](std::string&) {}), "not the passphrase",
         kWrongPassphrase},
        {"no passphrase", sealed_with([](std::string&) {}), std::nullopt,
         "This archive is encrypted: its passphrase is needed to open it"},
        {"changed salt", sealed_with([](std::string& b) { b[45] ^= 1; }), kPassphrase,
         kWrongPassphrase},
        {"changed byte in the first chunk", sealed_with([](std::string& b) { b[200] ^= 1; }),
         kPassphrase, damaged},
        {"changed byte in the middle", sealed_with([](std::string& b) { b[b.size() / 2] ^= 0x40; }),
         kPassphrase, damaged},
        {"changed last byte", sealed_with([](std::string& b) { b.back() ^= 1; }), kPassphrase,
         damaged},
        {"chunks swapped", sealed_with([](std::string& b) {
             // The second and third chunks, each a length and its sealed bytes, change places.
             const auto length = [&](std::size_t at) {
                 // Gives the size of a chunk including its four-byte length field. The length is
                 // little-endian and its lowest three bytes are read. Bytes 0x10, 0x27 and 0x00
                 // give 0x2710, which is 10,000, so the next chunk starts 10,004 bytes further on.
                 return 4 + (static_cast<std::size_t>(static_cast<unsigned char>(b[at])) |
                             static_cast<std::size_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
                             static_cast<std::size_t>(static_cast<unsigned char>(b[at + 2])) << 16);
             };
             const std::size_t second = kArchiveHeaderSize + length(kArchiveHeaderSize);
             const std::size_t third = second + length(second);
             const std::string a = b.substr(second, length(second));
             const std::string c = b.substr(third, length(third));
             // Both chunks stay intact and the total length is unchanged; only their order
             // differs. The refusal therefore depends on the position of a chunk being part of
             // what is verified.
             b.replace(second, a.size() + c.size(), c + a);
         }),
         kPassphrase, damaged},
        {"cut in half", sealed_with([](std::string& b) { b.resize(b.size() / 2); }), kPassphrase,
         cut},
        {"cut inside the header", sealed_with([](std::string& b) { b.resize(60); }), kPassphrase,
         cut},
        {"bytes added after the end", sealed_with([](std::string& b) { b += "more"; }), kPassphrase,
         damaged},
        {"plain cut short",
         [&](const fs::path& p) { write_bytes(p, read_bytes(plain).substr(0, 5000)); },
         std::nullopt, cut},
        {"plain byte changed",
         [&](const fs::path& p) {
             std::string b = read_bytes(plain);
             b[b.size() / 2] ^= 0x10;
             write_bytes(p, b);
         },
         std::nullopt, damaged},
        {"a text file", [](const fs::path& p) { write_bytes(p, "patients,visits\n1,2\n"); },
         std::nullopt, foreign},
        {"an empty file", [](const fs::path& p) { write_bytes(p, ""); }, std::nullopt, foreign},
        {"a compressed file that is not a tar",
         [&](const fs::path& p) {
             // The compression is valid here and only the content is wrong, so the file gets past
             // decompression and has to be recognised as foreign by what is inside.
             write_bytes(out.path() / "x.txt", std::string(100000, 'x'));
             compress_file(out.path() / "x.txt", p);
         },
         std::nullopt, foreign},
        {"rows changed under the manifest",
         plain_with([](std::string& b) { replace_once(b, "张伟3", "张伟9"); }), std::nullopt,
         "The archive does not match its manifest: the rows of patients were changed"},
        {"a file changed under the manifest", plain_with([](std::string& b) {
             // One digit is replaced by another, so the entry's size still agrees and only its
             // hash can reveal the change.
             replace_once(b, "CMS-1500\n张伟 2", "CMS-1500\n张伟 8");
         }),
         std::nullopt, "The archive does not match its manifest: the file files/claims/"},
        {"a newer schema", plain_with([](std::string& b) {
             // The archive's sizes must still hold: a digit the later version gains is taken
             // from the application's version.
             const std::string now = std::to_string(kSchemaVersion);
             // From 9 to 10 the number gains a digit, and one character is cut from the front of
             // the application version: "1.2.3" would become ".2.3". When the digit count stays
             // the same nothing is cut and that replacement changes nothing.
             const std::string later = std::to_string(kSchemaVersion + 1);
             const std::string app = VELMORA_VERSION;
             replace_once(b, "\"schema_version\":" + now, "\"schema_version\":" + later);
             replace_once(b, "\"app_version\":\"" + app,
                          "\"app_version\":\"" + app.substr(later.size() - now.size()));
         }),
         std::nullopt, "This archive was written by a newer version of Velmora ("},
        {"a newer encryption format", sealed_with([](std::string& b) { b[16] = 9; }), kPassphrase,
         newer},
    };

    // The target has records of its own, so a partial import would show up as a difference and not
    // just as an empty practice.
    Clinic target;
    fill(target, 2);
    const json before = answers(caller(target), target.dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = out.path() / "case.velmora";
        c.make(archive);
        json args{{"path", archive.string()}};
        if (c.passphrase) args["passphrase"] = *c.passphrase;
        for (const char* command : {"inspect_practice_archive", "import_practice_archive"}) {
            const std::string error = target.error(command, args.dump());
            // An expected message that ends in "(" or "/" is only the beginning, because a version
            // or a file path follows it. The others must match in full.
            if (c.error.ends_with("("))
                EXPECT_TRUE(error.starts_with(c.error)) << error;
            else if (c.error.ends_with("/"))
                EXPECT_TRUE(error.starts_with(c.error)) << error;
            else
                EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(differences(before, answers(caller(target), target.dir())), json::array());
        // No safety backup may exist after a refusal, so the archive has to be checked before the
        // import starts preparing to replace anything.
        EXPECT_FALSE(fs::exists(target.dir() / "backups" / "safety"));
        EXPECT_FALSE(fs::exists(target.dir() / ".archive-import"));
    }
}

// Covers a target that cannot be written, missing or relative arguments, and a stop at each stage.
// Neither the final name nor a temporary one may remain.
TEST(PracticeArchive, an_export_that_fails_or_is_cancelled_leaves_nothing_under_either_name) {
    Clinic clinic;
    fill(clinic, 4, 100000);
    TempDir out;
    const fs::path blocked = out.path() / "not-a-folder";
    // A regular file stands where the export needs a folder, so the path below it cannot be
    // created. The message must name the obstacle.
    write_bytes(blocked, "x");
    const std::string error =
        clinic.error("export_practice_archive", export_args(blocked / "practice.velmora").dump());
    EXPECT_NE(error.find("not-a-folder"), std::string::npos) << error;
    // The encrypt argument is absent and a passphrase is still demanded, so encryption is the
    // default and a plain archive has to be asked for.
    EXPECT_EQ(
        clinic.error("export_practice_archive", json{{"path", (out.path() / "a").string()}}.dump()),
        "A passphrase is needed to encrypt the archive");
    for (const char* command : {"export_practice_archive", "import_practice_archive"})
        EXPECT_EQ(
            clinic.error(command, json{{"path", "practice.velmora"}, {"passphrase", "p"}}.dump()),
            std::string("invalid args for command ") + command +
                ": argument 'path' must be a full path");

    // Stopped at each stage in turn.
    for (const std::string stage : {"tables", "files", "verifying"}) {
        SCOPED_TRACE(stage);
        std::stop_source stop;
        // The function is called directly so that a stop token can be passed in. The progress
        // callback requests the stop as soon as the given stage is reported, which fixes the point
        // of cancellation without relying on timing.
        ArchiveOptions options{kPassphrase,
                               [&](const ArchiveProgress& progress) {
                                   if (progress.stage == stage) stop.request_stop();
                               },
                               stop.get_token()};
        try {
            export_practice_archive(clinic.db(), out.path() / "practice.velmora", options,
                                    std::chrono::system_clock::now());
            // Reached only if the export ignored the stop request. The catch is written out,
            // instead of using EXPECT_THROW, because the reason inside the error is checked too.
            ADD_FAILURE() << "the export finished";
        } catch (const ArchiveError& failure) {
            EXPECT_EQ(failure.reason(), ArchiveError::Reason::cancelled);
        }
        EXPECT_EQ(files_under(out.path()).size(), 1u);  // only the blocking file
    }
}

TEST(PracticeArchive, a_cancelled_import_changes_nothing) {
    Clinic source;
    fill(source, 4, 100000);
    TempDir out;
    const fs::path archive = out.path() / "practice.velmora";
    source.call("export_practice_archive", export_args(archive));
    Clinic target;
    fill(target, 1);
    const json before = answers(caller(target), target.dir());
    // The stop comes once while the archive is still being checked and once when restoring has
    // begun, where work already started has to be undone.
    for (const std::string stage : {"verifying", "restoring"}) {
        std::stop_source stop;
        ArchiveOptions options{kPassphrase,
                               [&](const ArchiveProgress& progress) {
                                   if (progress.stage == stage) stop.request_stop();
                               },
                               stop.get_token()};
        std::ostringstream log;
        EXPECT_THROW(import_practice_archive(target.db(), archive, options, {"t", "h"},
                                             std::chrono::system_clock::now(), log),
                     ArchiveError);
        EXPECT_EQ(differences(before, answers(caller(target), target.dir())), json::array());
        // The staging folder must be gone right after the cancelled call, without waiting for the
        // next start to clear it.
        EXPECT_FALSE(fs::exists(target.dir() / ".archive-import"));
    }
}

// Sets up the folders of an interrupted import by hand, with the earlier card under previous and
// the new one in place, and runs the recovery twice: while the import lock is held, and after it
// is released.
TEST(PracticeArchive, a_start_beside_a_running_import_leaves_its_staging_alone) {
    Clinic clinic;
    const fs::path staging = clinic.dir() / ".archive-import";
    fs::create_directories(staging / "previous" / "cards");
    write_bytes(staging / "previous" / "cards" / "old.jpg", "old");
    fs::create_directories(clinic.dir() / "cards");
    write_bytes(clinic.dir() / "cards" / "new.jpg", "new");
    std::ostringstream log;
    {
        // Another process's import holds the lock: its folders are not taken for leftovers.
        const int held = ::open((clinic.dir() / ".archive-import.lock").c_str(),
                                O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        // A lock from flock belongs to the open file description. When the child opens the lock
        // file itself it gets another description and meets the lock as a different process would.
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        // The parent waits for the child while still holding the lock, so the recovery must return
        // when it finds the lock taken; waiting for it would hang the test.
        const pid_t child = ::fork();
        if (child == 0) {
            auto lock = clinic.db().lock();
            finish_interrupted_import(clinic.db(), log);
            // The child reports through its exit code and leaves with _exit, which skips
            // destructors and exit handlers that belong to the parent's copy of the test.
            _exit(fs::exists(staging / "previous" / "cards" / "old.jpg") ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ::close(held);
    }
    // Once no process holds it, the unfinished swap (no restore was logged) is undone.
    auto lock = clinic.db().lock();
    // The child has ended and the descriptor is closed, so nobody holds the lock any more. The
    // recovery now puts old.jpg back, drops new.jpg and removes the staging folder.
    finish_interrupted_import(clinic.db(), log);
    EXPECT_EQ(files_under(clinic.dir() / "cards"),
              (std::map<std::string, std::string>{{"old.jpg", "old"}}));
    EXPECT_FALSE(fs::exists(staging));
}

// Kills a process at a random moment of `work` (run in a child on `data_dir`), `rounds` times;
// `check` looks at what is left after the next start.
void kill_during(const fs::path& data_dir, int rounds,
                 const std::function<void(const CommandTable&)>& work,
                 const std::function<void(const Call&)>& check,
                 const std::function<void()>& reset) {
    // The seed is attached to every failure message, so the sequence of kill times can be
    // generated again.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The startup hook finds its folder through this variable, and the child inherits it through
    // fork.
    ASSERT_EQ(setenv("VELMORA_DATA_DIR", data_dir.c_str(), 1), 0);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The reset runs before the fork and closes its own database when it returns. An open
        // SQLite connection must not be carried into a child process.
        reset();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            try {
                AppState state = run_startup_hook();
                const CommandTable table = make_command_table(*state.db);
                // The work repeats without end, so the child is still busy whenever the kill
                // arrives and can stop by itself only through an error.
                for (;;) work(table);
            } catch (...) {
                // An exception ends the child with a normal exit, which the parent tells apart
                // from the kill by checking for a signal.
                _exit(2);
            }
        }
        // The delay lies between 1 and 700 milliseconds, so the kill can fall into the child's
        // startup, the middle of the work or a later repetition.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(1000, 700000)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with " << status;
        // This start does the recovery under test. It comes after the wait, so the killed process
        // is gone and its locks are released, and the integrity check and the caller's check see
        // the recovered state.
        AppState state = run_startup_hook();
        EXPECT_EQ(testing::scalar(*state.db, "PRAGMA integrity_check"), "ok");
        const CommandTable table = make_command_table(*state.db);
        check(caller(table));
        if (::testing::Test::HasFailure()) break;
    }
    unsetenv("VELMORA_DATA_DIR");
}

// The data folder is reset to practice A before each round. Killed imports of B must leave exactly
// A or B, and killed exports must leave A.
TEST(PracticeArchive, a_kill_at_any_moment_of_an_import_or_export_leaves_the_practice_whole) {
    TempDir out;
    Clinic a, b;
    fill(a, 3);
    // Twenty of the forty patients have two cards of about 150,000 bytes, some 6 MB in all.
    // Practice B is much larger than A, which gives the kill more of the import to land in.
    fill(b, 40, 150000);
    const fs::path archive_a = out.path() / "a.velmora";
    const fs::path archive_b = out.path() / "b.velmora";
    a.call("export_practice_archive", export_args(archive_a));
    b.call("export_practice_archive", export_args(archive_b));
    const json answers_a = answers(caller(a), a.dir());
    const json answers_b = answers(caller(b), b.dir());

    TempDir data;
    const json import_b{{"path", archive_b.string()}, {"passphrase", kPassphrase}};
    kill_during(
        data.path(), 8,
        [&](const CommandTable& table) { caller(table)("import_practice_archive", import_b); },
        [&](const Call& call) {
            const json now = answers(call, data.path());
            // Whole snapshots are compared, files included, so records of one practice with files
            // of the other would match neither side.
            EXPECT_TRUE(now == answers_a || now == answers_b) << "neither before nor after";
            EXPECT_FALSE(fs::exists(data.path() / ".archive-import"));
        },
        [&] {
            // The state and the table are local, so the database is closed again when the reset
            // returns.
            AppState state = run_startup_hook();
            const CommandTable table = make_command_table(*state.db);
            caller(table)("import_practice_archive",
                          {{"path", archive_a.string()}, {"passphrase", kPassphrase}});
        });

    const fs::path target = out.path() / "copy.velmora";
    kill_during(
        data.path(), 6,
        [&](const CommandTable& table) {
            // The copy from the previous repetition is removed first, so a file found after the
            // kill was completed by the last export that got that far. The error code form does
            // not throw when there is no file yet.
            std::error_code ignored;
            fs::remove(target, ignored);
            caller(table)("export_practice_archive", export_args(target));
        },
        [&](const Call& call) {
            EXPECT_EQ(differences(answers_a, answers(call, data.path())), json::array());
            // The absence of a copy is a valid outcome, but one that exists must pass inspection;
            // a failed inspection is recorded by the calling helper.
            if (fs::exists(target))  // whole, or not there at all
                call("inspect_practice_archive",
                     {{"path", target.string()}, {"passphrase", kPassphrase}});
        },
        [&] {
            AppState state = run_startup_hook();
            const CommandTable table = make_command_table(*state.db);
            caller(table)("import_practice_archive",
                          {{"path", archive_a.string()}, {"passphrase", kPassphrase}});
        });
}

// Cells starting with =, +, @ or a tab get an apostrophe in front so that a spreadsheet shows them
// as text. A leading minus is kept when the whole cell is a number: -1.00 stays as it is, while a
// lone - is prefixed. Quotes inside a cell are doubled.
TEST(SpreadsheetExport, a_cell_a_spreadsheet_would_run_is_defused_and_numbers_stay_numbers) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"张伟", "\"张伟\""},          {"=1+2", "\"'=1+2\""},  {"+x", "\"'+x\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""}, {"-1.00", "\"-1.00\""}, {"-", "\"'-\""},
        {"a\"b", "\"a\"\"b\""},        {"", "\"\""},           {"\tx", "\"'\tx\""},
    };
    for (const auto& [value, cell] : cases) EXPECT_EQ(csv_cell(value), cell) << value;
}

// The rows of a CSV file as Python's csv module reads them (the byte order mark taken off).
json parsed_csv(const fs::path& file) {
    // The empty newline setting lets the csv module see line breaks inside quoted cells unchanged.
    // The rows come back as JSON, so Chinese text arrives escaped and is decoded by the parse.
    const std::string command =
        "python3 -c 'import csv, json, sys; print(json.dumps(list(csv.reader(open(sys.argv[1], "
        "encoding=\"utf-8-sig\", newline=\"\")))))' " +
        testing::shell_word(file.string());
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // The status of pclose is the exit status of the command, so a Python error is reported here
    // before the output is parsed.
    EXPECT_EQ(::pclose(pipe), 0);
    return json::parse(out);
}

TEST(SpreadsheetExport, the_sheets_read_back_by_a_csv_parser_hold_every_row) {
    Clinic clinic;
    fill(clinic, 4);
    // This patient holds the hard cases: a name a spreadsheet would run as a formula, and notes
    // with a line break and quotes. It has no visit, so it adds a row to the patients sheet only.
    clinic.call("create_patient",
                {{"data", {{"name", "=HYPERLINK(\"http://x\")"}, {"notes", "line one\n\"two\""}}}});
    TempDir out;
    EXPECT_EQ(clinic.call("export_spreadsheets", {{"folder", out.path().string()}}),
              json({"patients.csv", "visits.csv", "plan_sessions.csv", "claim_files.csv"}));
    // The file starts with the UTF-8 byte order mark, which spreadsheet programs use to recognise
    // the encoding, followed directly by the first quoted column name.
    EXPECT_TRUE(read_bytes(out.path() / "patients.csv").starts_with("\xEF\xBB\xBF\"id\""));

    const json patients = parsed_csv(out.path() / "patients.csv");
    // One header row, the four generated patients and the one added above.
    ASSERT_EQ(patients.size(), 6u);
    // Columns are looked up by name in the header row, so the tests do not depend on their
    // position.
    const auto column = [](const json& sheet, const std::string& name) {
        const auto& header = sheet[0];
        return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) -
                                        header.begin());
    };
    // The names go into a set, because no row order is required of the sheet.
    std::set<std::string> names;
    for (std::size_t i = 1; i < patients.size(); ++i)
        names.insert(patients[i][column(patients, "name")]);
    EXPECT_EQ(names, (std::set<std::string>{"'=HYPERLINK(\"http://x\")", "张伟0", "张伟1", "张伟2",
                                            "张伟3"}));
    for (std::size_t i = 1; i < patients.size(); ++i) {
        if (patients[i][column(patients, "name")] == "'=HYPERLINK(\"http://x\")") {
            EXPECT_EQ(patients[i][column(patients, "notes")], "line one\n\"two\"");
        }
    }

    const json visits = parsed_csv(out.path() / "visits.csv");
    ASSERT_EQ(visits.size(), 5u);
    EXPECT_EQ(visits[1][column(visits, "chief_complaint")], "头痛");
    // In UTF-8 each of these two characters takes three bytes, so the first 6 bytes are the name
    // without its trailing number.
    EXPECT_EQ(visits[1][column(visits, "patient_name")].get<std::string>().substr(0, 6), "张伟");

    const json sessions = parsed_csv(out.path() / "plan_sessions.csv");
    // One row is taken off for the header; the rest must equal the number of sessions the range
    // command finds, refills included.
    EXPECT_EQ(
        sessions.size() - 1,
        clinic.call("list_sessions_in_range", {{"start", "2000-01-01"}, {"end", "2100-12-31"}})
            .size());

    const json claims = parsed_csv(out.path() / "claim_files.csv");
    // Patients 0 and 2 have a claim file each, which makes two rows and the header.
    ASSERT_EQ(claims.size(), 3u);
    EXPECT_EQ(claims[0],
              json({"patient_id", "patient_name", "filename", "size_bytes", "modified_at"}));
    // Three characters of three bytes each make the 9 bytes compared, leaving out the number that
    // differs per patient.
    EXPECT_EQ(claims[1][2].get<std::string>().substr(0, 9), "理赔单");
}

}  // namespace
}  // namespace velmora
