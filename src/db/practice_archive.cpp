/*
 * Writes a whole practice into one tar archive and restores it from one. An export writes a
 * header, a JSON-lines entry per table, the practice's files and last a manifest of hashes, then
 * reads everything back before renaming it into place. Import and inspection share that reader;
 * given a staging folder, it also leaves the contents there. An import replaces the rows in one
 * transaction and swaps the file folders just before the commit. A token kept in both the staging
 * folder and the activity log tells a later run whether a killed import had committed, and so
 * whether to undo the swap.
 */
#include "db/practice_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "db/archive_stream.h"
#include "db/audit_log.h"
#include "db/backup.h"
#include "db/database.h"
#include "db/file_storage.h"
#include "db/migrations.h"
#include "db/server_files.h"
#include "db/server_practice.h"
#include "models/json_writer.h"
#include "platform/private_files.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

using json = nlohmann::ordered_json;
using Reason = ArchiveError::Reason;
using Columns = std::map<std::string, std::set<std::string>, std::less<>>;

// One MiB, the unit in which the byte layer, archive entries and exported files are read, so that
// memory use does not grow with the size of a file.
constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kMaxHeader = 1 << 16;
// 64 MiB. The manifest is collected in memory before it is parsed, and it grows with the practice:
// each file adds an object with its path, size, time and hash.
constexpr std::size_t kMaxManifest = std::size_t{64} << 20;
constexpr std::string_view kHeaderEntry = "header.json";
constexpr std::string_view kManifestEntry = "manifest.json";
constexpr std::string_view kTablesFolder = "tables/";
constexpr std::string_view kTableExtension = ".jsonl";
constexpr std::string_view kFilesFolder = "files/";
// Lies inside the data folder so that the swap can be done by renames. During an import it holds
// "tables" (rows to insert), "new" (files to put in place), "previous" (folders moved out of the
// way) and "token".
constexpr std::string_view kStaging = ".archive-import";
// The folders an import swaps as a whole. `practice_files` and `practice_file_path` spell the same
// names out themselves, so a folder added here has to be added there as well.
constexpr std::array<std::string_view, 2> kFileFolders{"cards", "claims"};

class Sha256 {
  public:
    Sha256() { crypto_hash_sha256_init(&state_); }
    void update(const void* data, std::size_t size) {
        crypto_hash_sha256_update(&state_, static_cast<const unsigned char*>(data), size);
    }
    // Ends the hash: the final call uses up the state, so this is called once, after the last
    // `update`.
    std::string hex() {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&state_, digest);
        // Two digits for each of the 32 bytes and the closing zero: 65 characters.
        char text[sizeof digest * 2 + 1];
        sodium_bin2hex(text, sizeof text, digest, sizeof digest);
        return text;
    }

  private:
    crypto_hash_sha256_state state_;
};

// `why` often quotes a name taken from the archive, which may hold arbitrary bytes; hence the
// conversion before it becomes part of a message.
[[noreturn]] void mismatch(const std::string& why) {
    throw ArchiveError(Reason::manifest_mismatch,
                       "The archive does not match its manifest: " + to_valid_utf8(why));
}

// Stops by throwing, so that the `Removed` objects further up take the partial archive or the
// staging folder away as the stack unwinds.
void check_stop(const ArchiveOptions& options) {
    if (options.stop.stop_requested())
        throw ArchiveError(Reason::cancelled, "Cancelled; nothing was changed");
}

// Tells how far the run has come, then stops it when it was asked to.
void report(const ArchiveOptions& options, std::string_view stage, std::uint64_t done,
            std::uint64_t total) {
    if (options.progress) options.progress({std::string(stage), done, total});
    check_stop(options);
}

// A path removed, with everything under it, when it goes out of scope.
class Removed {
  public:
    // Clears at the start too, because a killed run never reached its destructor and may have left
    // the same path behind.
    explicit Removed(fs::path path) : path_(std::move(path)) { clear(); }
    ~Removed() { clear(); }
    Removed(const Removed&) = delete;
    Removed& operator=(const Removed&) = delete;
    const fs::path& path() const { return path_; }
    // Errors are dropped because the destructor calls this and must not throw. A path that no
    // longer exists is no error, as after an export has renamed its temporary file to the target.
    void clear() const {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }

  private:
    fs::path path_;
};

// Rows: every column under its own name, integers as numbers, in the table's column order; one
// object per line.
void append_row(std::string& out, const Statement& row, const std::vector<std::string>& names,
                std::string_view table) {
    // The exact bytes matter, since they are what is hashed. Columns id and n holding the text a
    // and the number 3 give {"id":"a","n":3} and a newline.
    out += '{';
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        if (i > 0) out += ',';
        append_json_string(out, names[static_cast<std::size_t>(i)]);
        out += ':';
        switch (row.kind(i)) {
            case Statement::Kind::null:
                out += "null";
                break;
            case Statement::Kind::integer:
                out += std::to_string(row.int64(i));
                break;
            case Statement::Kind::text:
                append_json_string(out, *row.text_view(i));
                break;
            // `insert_rows` can bind nulls, integers and text and nothing else, so another kind of
            // value ends the export here instead of producing an archive that could not be
            // restored.
            default:
                throw std::runtime_error("the column " + names[static_cast<std::size_t>(i)] +
                                         " of " + std::string(table) +
                                         " holds a value that is neither text nor a number");
        }
    }
    // JSON escapes a newline inside a string, so a raw one marks the end of a row; `RowChecker`
    // and `insert_rows` both split on it. It counts towards the size and the hash.
    out += "}\n";
}

// The fixed order makes the same rows give the same bytes on each pass. The export's comparison of
// its two passes, and the later comparison of a moved practice file with its manifest, both rest
// on that.
std::string select_all(const PracticeTable& table) {
    return "SELECT * FROM " + std::string(table.name) + " ORDER BY " + std::string(table.order_by);
}

// Call it after the statement has been stepped: the PostgreSQL cursor reports no columns until it
// has been executed.
std::vector<std::string> column_names(const Statement& select) {
    std::vector<std::string> names;
    for (int i = 0; i < select.column_count(); ++i) names.push_back(select.column_name(i));
    return names;
}

// The columns each table has in this build's schema. Needs the lock held.
Columns table_columns(Database& db) {
    Columns columns;
    for (const auto& table : kPracticeTables) {
        // LIMIT 0 fetches no rows but still yields the column names, for an empty table as well.
        auto select = db.prepare("SELECT * FROM " + std::string(table.name) + " LIMIT 0");
        select.step();
        const auto names = column_names(select);
        columns[std::string(table.name)] = {names.begin(), names.end()};
    }
    return columns;
}

// `size` is the number of bytes of all lines together. The tar header needs it before the first
// row is written; the manifest lists the other three fields.
struct TableSummary {
    std::string name;
    std::uint64_t rows = 0;
    std::uint64_t size = 0;
    std::string sha256;
};

// Steps through the table in its canonical order and gives each row's line to `sink`.
template <typename Sink>
TableSummary each_row(Database& db, const PracticeTable& table, Sink sink) {
    // An empty table gives zero rows, size zero and the hash of no bytes, and `sink` is not
    // called.
    TableSummary summary{std::string(table.name)};
    Sha256 hash;
    auto select = db.prepare(select_all(table));
    std::vector<std::string> names;
    std::string line;
    while (select.step()) {
        if (names.empty()) names = column_names(select);
        // The one buffer is reused for every row, so a sink has to use the line during the call
        // and may not keep a reference to it.
        line.clear();
        append_row(line, select, names, table.name);
        hash.update(line.data(), line.size());
        summary.size += line.size();
        ++summary.rows;
        sink(line);
    }
    summary.sha256 = hash.hex();
    return summary;
}

// `size` and `modified` are taken when the folder is listed. The export announces them in the tar
// header and then copies exactly `size` bytes, whatever has happened to the file since.
struct PracticeFile {
    std::string entry;  // "files/cards/…" or "files/claims/<patient>/…"
    fs::path path;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds since the epoch; the claim list sorts by it
};

// `prefix` has to end with a slash, as the file name is put straight after it.
void add_regular_files(std::vector<PracticeFile>& files, const fs::path& folder,
                       const std::string& prefix) {
    std::error_code error;
    // `symlink_status` does not follow links, so a link standing in the folder's place adds
    // nothing; neither does a folder that is missing.
    if (!fs::is_directory(fs::symlink_status(folder, error))) return;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat info;
        // `lstat` looks at the entry itself: a symbolic link is skipped instead of being archived
        // as its target. Subfolders, and files that vanished since the listing, are skipped too.
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        files.push_back({prefix + entry.path().filename().string(), entry.path(),
                         static_cast<std::uint64_t>(info.st_size),
                         static_cast<std::int64_t>(info.st_mtime)});
    }
}

// Every file the practice owns, in name order.
std::vector<PracticeFile> practice_files(const fs::path& data_dir) {
    std::vector<PracticeFile> files;
    add_regular_files(files, data_dir / "cards", std::string(kFilesFolder) + "cards/");
    std::error_code error;
    const fs::path claims = data_dir / "claims";
    if (fs::is_directory(fs::symlink_status(claims, error))) {
        for (const auto& patient : fs::directory_iterator(claims)) {
            // Files lying directly under "claims" are left out; the name check on import likewise
            // wants a patient folder between "claims" and the file.
            if (!fs::is_directory(patient.symlink_status())) continue;
            add_regular_files(
                files, patient.path(),
                std::string(kFilesFolder) + "claims/" + patient.path().filename().string() + "/");
        }
    }
    // Directory iteration comes in no particular order; sorting makes the order of entries and of
    // the manifest depend on the names alone.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.entry < b.entry; });
    return files;
}

// libarchive converts names through the thread's locale, and a process that never called
// setlocale has none for Chinese names: this thread reads and writes UTF-8 while it lives.
class Utf8Names {
  public:
    Utf8Names() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {
        if (!locale_) throw std::runtime_error("the C.UTF-8 locale is missing");
        // `uselocale` affects the calling thread alone, so the object has to be destroyed on the
        // thread that made it, or the previous locale would be put back on the wrong one.
        previous_ = ::uselocale(locale_);
    }
    // The previous locale goes back first, because a locale may not be freed while a thread still
    // uses it.
    ~Utf8Names() {
        ::uselocale(previous_);
        ::freelocale(locale_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

  private:
    locale_t locale_;
    locale_t previous_ = nullptr;
};

// libarchive's tar writer over the byte layer; a failure below it comes back out as itself.
class TarWriter {
  public:
    // `bytes` must outlive the writer, since libarchive writes to it through the callback. `now`
    // is the modification time of entries that have none of their own, such as the tables and the
    // manifest.
    TarWriter(ArchiveByteWriter& bytes, std::time_t now)
        : names_(), archive_(archive_write_new()), bytes_(bytes), now_(now) {
        if (!archive_) throw std::bad_alloc();
        // The restricted form writes plain ustar headers where they suffice and adds pax records
        // for what does not fit them, such as long or non-ASCII names.
        archive_write_set_format_pax_restricted(archive_);
        // A last block of one byte means no padding: the output ends where the tar data ends
        // instead of being filled up to a full block.
        archive_write_set_bytes_in_last_block(archive_, 1);
        check(archive_write_open(archive_, this, nullptr, &TarWriter::write_callback, nullptr));
    }
    ~TarWriter() { archive_write_free(archive_); }
    TarWriter(const TarWriter&) = delete;
    TarWriter& operator=(const TarWriter&) = delete;

    // Tar puts the size before the data, so it has to be known in advance and be exact: libarchive
    // drops bytes beyond it and fills a short entry with zeros. The caller follows with `data` for
    // all bytes, then `end`.
    void begin(const std::string& name, std::uint64_t size, std::optional<std::time_t> mtime = {}) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, name.c_str());
        archive_entry_set_size(entry, static_cast<la_int64_t>(size));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0600);
        archive_entry_set_mtime(entry, mtime.value_or(now_), 0);
        const int rc = archive_write_header(archive_, entry);
        // Freed before the result is checked, because `check` may throw and the entry has no owner
        // that would release it.
        archive_entry_free(entry);
        check(rc);
    }
    void data(const void* bytes, std::size_t size) {
        // The negative result is replaced by ARCHIVE_FATAL because a plain -1 lies above
        // ARCHIVE_WARN (-20), and `check` would let it pass.
        if (archive_write_data(archive_, bytes, size) < 0) check(ARCHIVE_FATAL);
    }
    void end() { check(archive_write_finish_entry(archive_)); }
    void whole(std::string_view name, std::string_view content) {
        begin(std::string(name), content.size());
        data(content.data(), content.size());
        end();
    }
    // Writes the tar's end marker and whatever is still buffered. It has to be called explicitly:
    // the destructor ignores the result, so a failure at this point would go unnoticed.
    void close() { check(archive_write_close(archive_)); }

  private:
    // An exception must not travel through libarchive's C code. It is kept in `failure_`, the call
    // answers -1, and `check` throws it again once libarchive has returned. Answering `size` tells
    // libarchive that the whole buffer was taken.
    static la_ssize_t write_callback(archive*, void* self, const void* buffer, size_t size) {
        auto* writer = static_cast<TarWriter*>(self);
        try {
            writer->bytes_.write(buffer, size);
            return static_cast<la_ssize_t>(size);
        } catch (...) {
            writer->failure_ = std::current_exception();
            return -1;
        }
    }
    void check(int rc) {
        // ARCHIVE_OK is 0 and ARCHIVE_WARN -20, and both let the run go on; ARCHIVE_FAILED (-25)
        // and ARCHIVE_FATAL (-30) do not. An exception kept by the callback is thrown first, as it
        // names the cause and libarchive knows only that its write failed.
        if (rc >= ARCHIVE_WARN) return;
        if (failure_) std::rethrow_exception(failure_);
        const char* why = archive_error_string(archive_);
        throw std::runtime_error(std::string("Cannot write the archive: ") +
                                 (why ? why : "libarchive failed"));
    }

    // Declared first so that the UTF-8 locale is in force before the archive is opened and is
    // given back after everything else here is gone.
    Utf8Names names_;
    archive* archive_;
    ArchiveByteWriter& bytes_;
    std::time_t now_;
    std::exception_ptr failure_;
};

// libarchive's tar reader over the byte layer, which says why a stream is refused; what
// libarchive refuses itself is a file that is not an archive (at the first entry) or a damaged
// one (later).
class TarReader {
  public:
    explicit TarReader(ArchiveByteReader& bytes)
        : names_(), archive_(archive_read_new()), bytes_(bytes), buffer_(kBlock) {
        if (!archive_) throw std::bad_alloc();
        // Only the tar format is enabled and no compression filter, so a compressed tar is not
        // recognised as an archive.
        archive_read_support_format_tar(archive_);
        // Opening may already pull the first block through `read_callback`, so a failure of the
        // byte layer can come out of this constructor as well as out of `next`.
        check(archive_read_open(archive_, this, nullptr, &TarReader::read_callback, nullptr));
    }
    ~TarReader() { archive_read_free(archive_); }
    TarReader(const TarReader&) = delete;
    TarReader& operator=(const TarReader&) = delete;

    struct Entry {
        std::string name;
        std::int64_t modified;
    };
    // The next entry, or nothing at the end; anything but a regular file is refused.
    std::optional<Entry> next() {
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(archive_, &entry);
        if (rc == ARCHIVE_EOF) return std::nullopt;
        check(rc);
        ++entries_;
        const char* name = archive_entry_pathname_utf8(entry);
        // The UTF-8 name is missing when the stored one cannot be converted; the raw bytes then
        // serve, and the checks on names decide about them.
        if (!name) name = archive_entry_pathname(entry);
        if (!name || archive_entry_filetype(entry) != AE_IFREG)
            mismatch("it holds an entry that is not a plain file");
        return Entry{name, static_cast<std::int64_t>(archive_entry_mtime(entry))};
    }
    std::size_t data(void* out, std::size_t size) {
        const la_ssize_t got = archive_read_data(archive_, out, size);
        if (got < 0) check(static_cast<int>(got));
        return static_cast<std::size_t>(got);
    }
    // For the small entries that are parsed as a whole. The limit is tested after each block of
    // 8192 bytes, so at most one block more than `limit` is held before the entry is refused.
    std::string whole(std::size_t limit) {
        std::string content;
        char block[8192];
        while (const std::size_t got = data(block, sizeof block)) {
            content.append(block, got);
            if (content.size() > limit) mismatch("an entry is far larger than it can be");
        }
        return content;
    }

  private:
    // Returns the number of bytes read, zero at the end of the stream. As in the writer, an
    // exception is kept and -1 returned, so that `check` can throw it on the near side of
    // libarchive.
    static la_ssize_t read_callback(archive*, void* self, const void** buffer) {
        auto* reader = static_cast<TarReader*>(self);
        try {
            *buffer = reader->buffer_.data();
            return static_cast<la_ssize_t>(
                reader->bytes_.read(reader->buffer_.data(), reader->buffer_.size()));
        } catch (...) {
            reader->failure_ = std::current_exception();
            return -1;
        }
    }
    void check(int rc) {
        if (rc >= ARCHIVE_WARN) return;
        // The byte layer's own reason goes first. Only when there is none does the number of
        // entries read so far decide between a file that was never an archive and a damaged one.
        if (failure_) std::rethrow_exception(failure_);
        if (entries_ == 0)
            throw ArchiveError(Reason::not_archive, "This file is not a Velmora practice archive");
        throw ArchiveError(Reason::changed,
                           "The archive is damaged: part of it was changed after it was written");
    }

    Utf8Names names_;
    archive* archive_;
    ArchiveByteReader& bytes_;
    // libarchive works directly on this memory after the callback has returned, so it has to stay
    // in place until the next block is asked for.
    std::vector<char> buffer_;
    std::exception_ptr failure_;
    int entries_ = 0;
};

// The export copies these keys into its manifest and `check_manifest` compares each key of the
// header with it, so a key added here is covered without further work.
json archive_header(std::chrono::system_clock::time_point now) {
    return {{"format", kArchiveFormatName},
            {"format_version", kArchiveFormatVersion},
            {"app_version", VELMORA_VERSION},
            {"schema_version", kSchemaVersion},
            {"created_at", audit_timestamp(now)}};
}

// Refuses a header that is not ours, or one a newer build wrote.
void check_header(const json& header) {
    // Text that does not parse arrives as a discarded JSON value, which is not an object, and is
    // refused here together with foreign formats.
    if (!header.is_object() || header.value("format", "") != kArchiveFormatName)
        throw ArchiveError(Reason::not_archive, "This file is not a Velmora practice archive");
    const auto number = [&](const char* key) {
        const auto found = header.find(key);
        if (found == header.end() || !found->is_number_integer())
            mismatch(std::string("its header lacks ") + key);
        return found->get<std::int64_t>();
    };
    // Equal and older versions pass. Rows from an older schema may lack newer columns:
    // `RowChecker` objects only to unknown ones, and `insert_rows` leaves a missing column to the
    // table's own default.
    if (number("format_version") > kArchiveFormatVersion ||
        number("schema_version") > kSchemaVersion)
        throw ArchiveError(Reason::newer,
                           "This archive was written by a newer version of Velmora (" +
                               to_valid_utf8(header.value("app_version", "?")) +
                               "); update Velmora to restore it");
}

// What was actually read, for comparison with what the manifest claims. `rows` stays zero for
// files; for tables the hash and the row count are compared, not the size.
struct Seen {
    std::int64_t modified = 0;
    std::uint64_t rows = 0;
    std::uint64_t size = 0;
    std::string sha256;
};

// One entry's bytes, hashed and counted, and written into `copy` when one is given.
Seen read_entry(TarReader& tar, const TarReader::Entry& entry, const std::optional<fs::path>& copy,
                const std::function<void(std::string_view)>& on_block = {}) {
    // `on_block` gets a view into the shared block, valid only during the call. Hash and size are
    // taken from the bytes as read, whether or not a copy is written.
    Seen seen{entry.modified};
    Sha256 hash;
    std::vector<char> block(kBlock);
    std::optional<FileDescriptor> out;
    if (copy) out.emplace(open_private_file(*copy, O_TRUNC));
    while (const std::size_t got = tar.data(block.data(), block.size())) {
        hash.update(block.data(), got);
        seen.size += got;
        if (on_block) on_block({block.data(), got});
        // `write` may take only a part. If it takes 600000 of 1048576 bytes, the next round starts
        // at that offset with 448576 left. Without a copy the loop does not run.
        for (std::size_t done = 0; out && done < got;) {
            const ssize_t wrote = ::write(out->get(), block.data() + done, got - done);
            if (wrote < 0 && errno == EINTR) continue;
            // A result of zero sets no `errno`, so it is reported as a full disk.
            if (wrote <= 0)
                throw std::runtime_error("Cannot write " + copy->string() + ": " +
                                         std::strerror(wrote < 0 ? errno : ENOSPC));
            done += static_cast<std::size_t>(wrote);
        }
    }
    if (out) {
        // Set after the last write, since writing would move the time on. The archived time has to
        // survive because the claim list sorts by it.
        const timespec times[2] = {{entry.modified, 0}, {entry.modified, 0}};
        ::futimens(out->get(), times);
        out->close();
    }
    seen.sha256 = hash.hex();
    return seen;
}

// Splits a table's bytes into lines and checks that each is an object of known columns.
class RowChecker {
  public:
    // Keeps a reference to `columns`, which has to outlive the checker.
    RowChecker(std::string table, const std::set<std::string>& columns)
        : table_(std::move(table)), columns_(columns) {}
    // Blocks cut rows at arbitrary places, so an unfinished one waits in `partial_`. The blocks
    // {"a":1} newline {"a" and then :2} newline give one checked row and a kept {"a" after the
    // first call, and a second row {"a":2} after the next.
    void add(std::string_view bytes) {
        for (std::size_t start = 0;;) {
            const std::size_t end = bytes.find('\n', start);
            if (end == std::string_view::npos) {
                partial_.append(bytes.substr(start));
                return;
            }
            partial_.append(bytes.substr(start, end - start));
            check(partial_);
            partial_.clear();
            ++rows_;
            start = end + 1;
        }
    }
    std::uint64_t finish() const {
        // Every row ends with a newline, so anything left over is a row that was cut off. A table
        // without bytes is valid and has zero rows.
        if (!partial_.empty()) mismatch("the table " + table_ + " ends inside a row");
        return rows_;
    }

  private:
    void check(const std::string& line) const {
        const json row = json::parse(line, nullptr, false);
        if (!row.is_object()) mismatch("a row of " + table_ + " cannot be read");
        // `insert_rows` puts these keys into its SQL text as they are, so a name that is not one
        // of the table's columns must not get past this point.
        for (const auto& [key, value] : row.items())
            if (!columns_.contains(key))
                mismatch("the table " + table_ + " has a column \"" + key +
                         "\" this version does not know");
    }

    std::string table_;
    const std::set<std::string>& columns_;
    std::string partial_;
    std::uint64_t rows_ = 0;
};

// The file an entry under "files/" names, relative to the data folder; nothing when the name is
// not one the format allows.
std::optional<fs::path> practice_file_path(std::string_view entry) {
    // The caller has already seen that the name starts with "files/"; removing the prefix relies
    // on it.
    entry.remove_prefix(kFilesFolder.size());
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = entry.find('/', start);
        // For the last part `slash` is npos, and the oversized count simply takes the rest.
        // "claims/p1/a.pdf" gives "claims", "p1" and "a.pdf". Empty parts are kept, so "cards//x"
        // has three parts and fails the shape test below.
        parts.push_back(entry.substr(start, slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    const bool shape =
        (parts.size() == 2 && parts[0] == "cards") || (parts.size() == 3 && parts[0] == "claims");
    if (!shape) return std::nullopt;
    fs::path path;
    for (const auto part : parts) {
        // Each part is checked on its own before it joins the path. A part that is refused becomes
        // an empty result, which the caller reports as a mismatch of the archive.
        try {
            require_plain_component(part);
        } catch (const std::invalid_argument&) {
            return std::nullopt;
        }
        path /= std::string(part);
    }
    return path;
}

// Compares what was read with what the manifest lists.
void check_manifest(const json& manifest, const json& header,
                    const std::map<std::string, Seen>& tables,
                    const std::map<std::string, Seen>& files) {
    try {
        // Ties the two together: a header whose versions or date differ from those in the manifest
        // is refused.
        for (const auto& [key, value] : header.items())
            if (manifest.at(key) != value) mismatch("its header and its manifest differ in " + key);
        // The lookups find what the manifest lists and the archive lacks; the count finds the
        // opposite. An archive of three tables whose manifest lists two stops at 2 against 3.
        std::size_t listed = 0;
        for (const auto& table : manifest.at("tables")) {
            const std::string name = table.at("name").get<std::string>();
            const auto found = tables.find(name);
            if (found == tables.end()) mismatch("the table " + name + " is missing");
            if (table.at("rows").get<std::uint64_t>() != found->second.rows)
                mismatch("the table " + name + " holds a different number of rows");
            if (table.at("sha256").get<std::string>() != found->second.sha256)
                mismatch("the rows of " + name + " were changed");
            ++listed;
        }
        if (listed != tables.size()) mismatch("it holds a table its manifest does not list");
        listed = 0;
        for (const auto& file : manifest.at("files")) {
            const std::string path = file.at("path").get<std::string>();
            const auto found = files.find(path);
            if (found == files.end()) mismatch("the file " + path + " is missing");
            if (file.at("size").get<std::uint64_t>() != found->second.size ||
                file.at("modified").get<std::int64_t>() != found->second.modified ||
                file.at("sha256").get<std::string>() != found->second.sha256)
                mismatch("the file " + path + " was changed");
            ++listed;
        }
        if (listed != files.size()) mismatch("it holds a file its manifest does not list");
    } catch (const json::exception&) {
        // `at` and `get` throw for an absent key or a wrong type, which lands here. The
        // ArchiveError of a `mismatch` above is not a JSON exception and passes through unchanged.
        mismatch("its manifest cannot be read");
    }
}

// Reads the whole archive, checking every entry against the manifest at its end; given a
// staging folder, the tables and files are written there as they pass.
ArchiveReport read_archive(const fs::path& source, const ArchiveOptions& options,
                           const Columns& columns, const std::optional<fs::path>& staging) {
    const FileDescriptor fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throw std::runtime_error("Cannot open " + to_valid_utf8(source.string()) + ": " +
                                 std::strerror(errno));
    struct stat info;
    // Asked of the open descriptor, so that the answer is about the very file that is then read. A
    // folder or a pipe is refused, and the size serves as the total for the progress.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw ArchiveError(Reason::not_archive, "This file is not a Velmora practice archive");
    const auto total = static_cast<std::uint64_t>(info.st_size);

    ArchiveByteReader bytes(fd.get(), options.passphrase);
    TarReader tar(bytes);
    std::optional<json> header, manifest;
    std::map<std::string, Seen> tables, files;
    while (const auto entry = tar.next()) {
        const std::string* name = &entry->name;
        // Measured in bytes taken from the file, not in unpacked bytes, to match `total`. A
        // request to stop is noticed here, between two entries.
        report(options, "verifying", bytes.consumed(), total);
        if (manifest) mismatch("an entry follows its manifest");
        // The header has to come first, so that an archive from a newer build is refused with that
        // reason before its tables could fail as unknown.
        if (!header) {
            if (*name != kHeaderEntry)
                throw ArchiveError(Reason::not_archive,
                                   "This file is not a Velmora practice archive");
            header = json::parse(tar.whole(kMaxHeader), nullptr, false);
            check_header(*header);
        } else if (*name == kManifestEntry) {
            manifest = json::parse(tar.whole(kMaxManifest), nullptr, false);
            if (!manifest->is_object()) mismatch("its manifest cannot be read");
        } else if (name->starts_with(kTablesFolder) && name->ends_with(kTableExtension)) {
            // "tables/audit_log.jsonl" has 22 characters; less 7 for the folder and 6 for the
            // extension, the 9 of "audit_log" remain.
            const std::string table = name->substr(
                kTablesFolder.size(), name->size() - kTablesFolder.size() - kTableExtension.size());
            const auto known = columns.find(table);
            if (known == columns.end()) mismatch("it holds an unknown table " + table);
            // A second entry of the same name would replace the first in the map and overwrite its
            // staged copy, so that only the last one would be compared with the manifest.
            if (tables.contains(table)) mismatch("it holds the table " + table + " twice");
            RowChecker rows(table, known->second);
            std::optional<fs::path> copy;
            if (staging) copy = *staging / "tables" / (table + std::string(kTableExtension));
            Seen seen =
                read_entry(tar, *entry, copy, [&](std::string_view block) { rows.add(block); });
            // `finish` comes after the entry has been read to its end, since only then can a row
            // cut off at the end be told from one that continues in the next block.
            seen.rows = rows.finish();
            tables[table] = seen;
        } else if (name->starts_with(kFilesFolder)) {
            const auto relative = practice_file_path(*name);
            if (!relative) mismatch("it holds a file with a name it may not have");
            if (files.contains(*name)) mismatch("it holds the file " + *name + " twice");
            std::optional<fs::path> copy;
            if (staging) {
                // The staged tree has the layout of the data folder, "new/cards" and
                // "new/claims/<patient>", so that `swap_in` can move each top folder in one piece.
                copy = *staging / "new" / *relative;
                create_private_folders(copy->parent_path());
            }
            files[*name] = read_entry(tar, *entry, copy);
        } else {
            mismatch("it holds an entry the format does not know: " + *name);
        }
    }
    // Read to the authenticated end, so that nothing after the last entry goes unchecked.
    std::vector<char> rest(kBlock);
    while (bytes.read(rest.data(), rest.size()) > 0) {
    }
    if (!header)
        throw ArchiveError(Reason::not_archive, "This file is not a Velmora practice archive");
    // An archive that stops between two entries shows no damage in the tar itself; the absent
    // manifest gives it away.
    if (!manifest) mismatch("its manifest is missing");
    check_manifest(*manifest, *header, tables, files);
    report(options, "verifying", total, total);
    return {*manifest, total, bytes.encrypted()};
}

void insert_rows(Database& db, const PracticeTable& table, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const json row = json::parse(line);
        // The names were checked against the table's own columns while the archive was read.
        std::string sql = "INSERT INTO " + std::string(table.name) + " (";
        std::string values;
        int index = 0;
        for (const auto& [key, value] : row.items()) {
            // The row {"id":"a","n":3} becomes (id,n) VALUES (?1,?2). The ordered JSON type keeps
            // the keys in the order of the line, so the second loop below meets them in the same
            // order and each value gets its column's number.
            sql += (index ? "," : "") + key;
            values += (index ? ",?" : "?") + std::to_string(index + 1);
            ++index;
        }
        auto insert = db.prepare(sql + ") VALUES (" + values + ")");
        index = 0;
        for (const auto& [key, value] : row.items()) {
            ++index;
            // The kinds of values are looked at here for the first time: `RowChecker` checks names
            // only. A fraction, a boolean or a nested value throws, which ends the import before
            // its commit.
            if (value.is_null())
                insert.bind_null(index);
            else if (value.is_number_integer())
                insert.bind(index, value.get<std::int64_t>());
            else if (value.is_string())
                insert.bind(index, value.get_ref<const std::string&>());
            else
                mismatch("a value in " + std::string(table.name) + " is neither text nor a number");
        }
        insert.run();
    }
}

// Puts the folders an import replaced back, and takes out what it put in their place.
void undo_swap(const fs::path& data_dir, const fs::path& staging) {
    for (const auto folder : kFileFolders) {
        const fs::path kept = staging / "previous" / folder;
        // A folder has a copy under "previous" only if the swap had reached it. This makes the
        // undo fit a stop at any point: after "cards" alone was swapped, "claims" is left alone,
        // and before any swap nothing happens.
        if (!fs::exists(kept)) continue;
        // The new folder has to go first, because a rename cannot replace a folder that has
        // contents. The old one still lies under "previous" meanwhile, so an undo cut short here
        // can be run again.
        fs::remove_all(data_dir / folder);
        fs::rename(kept, data_dir / folder);
    }
    sync_path(data_dir);
}

void swap_in(const fs::path& data_dir, const fs::path& staging) {
    create_private_folders(staging / "previous");
    for (const auto folder : kFileFolders) {
        // Both sides are made to exist, so that the renames below also work for a practice without
        // files or an archive without any. The empty old folder kept under "previous" also tells
        // an undo that this one was swapped.
        create_private_folders(data_dir / folder);
        create_private_folders(staging / "new" / folder);
        // Old out, then new in. Between the two renames the folder is missing, which `undo_swap`
        // copes with.
        fs::rename(data_dir / folder, staging / "previous" / folder);
        fs::rename(staging / "new" / folder, data_dir / folder);
    }
    // Both folders that took part in the renames are synced before the caller commits, so that
    // after a crash the files do not lag behind the rows.
    sync_path(data_dir);
    sync_path(staging / "previous");
}

// The activity entry with the token is written inside the import's transaction, so it is found
// exactly when that transaction was committed. `random_token` yields hexadecimal digits, which
// hold no wildcard for LIKE.
bool import_committed(Database& db, const std::string& token) {
    auto select =
        db.prepare("SELECT count(*) FROM audit_log WHERE action = 'restored' AND changes LIKE ?1");
    select.bind(1, "%" + token + "%");
    select.step();
    return select.int64(0) > 0;
}

std::string random_token() {
    // 16 random bytes give 32 hexadecimal digits, so two imports do not share a token in practice,
    // and an earlier restore in the log is not taken for this one.
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char text[sizeof bytes * 2 + 1];
    sodium_bin2hex(text, sizeof text, bytes, sizeof bytes);
    return text;
}

// The lock an import holds for its whole run, so that no other process takes its staging folder
// for one left by a killed run; the system lets it go when the process dies. Nothing when
// another process holds it.
std::unique_ptr<FileDescriptor> import_lock(const fs::path& data_dir) {
    auto lock =
        std::make_unique<FileDescriptor>(open_private_file(data_dir / ".archive-import.lock", 0));
    // LOCK_NB returns at once instead of waiting for the other import. The lock belongs to this
    // opening of the file, so a second import in the same process is turned away too. The lock
    // file itself stays behind.
    if (::flock(lock->get(), LOCK_EX | LOCK_NB) != 0) lock.reset();
    return lock;
}

// Completes or undoes the file swap an import left when it was killed. Needs the lock held.
void recover_import(Database& db, std::ostream& log) {
    const fs::path staging = db.data_dir() / kStaging;
    std::error_code error;
    if (!fs::exists(staging, error)) return;
    // Without "previous" the run ended before it touched the live folders, and deleting the
    // staging folder is all there is to do.
    if (fs::exists(staging / "previous", error)) {
        std::ifstream in(staging / "token");
        std::string token;
        std::getline(in, token);
        // An import writes its token before it swaps, so an empty one is treated as not committed.
        // When the commit is found, the new folders are already in place and need no further move.
        if (token.empty() || !import_committed(db, token)) {
            undo_swap(db.data_dir(), staging);
            log << "[archive] an unfinished restore was undone\n";
        } else {
            log << "[archive] an interrupted restore was completed\n";
        }
    }
    // Last, because until the undo is done "previous" holds the files that are to go back. If the
    // undo throws, the staging folder stays for the next attempt.
    fs::remove_all(staging, error);
}

}  // namespace

ArchiveReport export_practice_archive(Database& db, const fs::path& target,
                                      const ArchiveOptions& options,
                                      std::chrono::system_clock::time_point now) {
    // The temporary file lies beside the target, so that the final rename stays within one file
    // system. A bare file name has no parent path and means the current folder.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // For a target named clinic.tar this is .clinic.tar.partial. However the export ends, the
    // partial file goes with this object; after the final rename there is nothing left to remove.
    const Removed temp(folder / ("." + target.filename().string() + ".partial"));
    const fs::path& temp_path = temp.path();
    int raw = -1;
    try {
        // O_EXCL insists on creating the file: if something still stands at the path after the
        // clearing above, the export fails instead of writing into it.
        raw = open_private_file(temp_path, O_TRUNC | O_EXCL);
    } catch (const std::exception& failure) {
        throw ArchiveError(Reason::unwritable, failure.what());
    }
    FileDescriptor fd(raw);
    const json header = archive_header(now);
    json manifest = header;
    Columns columns;
    {
        // The order of these two matters: `tar` is destroyed before the byte layer it writes to,
        // and both are gone before the descriptor is closed.
        ArchiveByteWriter bytes(fd.get(), options.passphrase);
        TarWriter tar(bytes, std::chrono::system_clock::to_time_t(now));
        tar.whole(kHeaderEntry, header.dump());
        std::vector<PracticeFile> files;
        std::uint64_t total = 0, done = 0;
        {
            // Held for the tables and the listing of the files only. Copying the files comes after
            // its release, so the practice can be used meanwhile.
            auto lock = db.lock();
            columns = table_columns(db);
            // One transaction: the rows are one moment's state, read twice (first for the size
            // each entry announces, then for its bytes) without being held in memory.
            Transaction snapshot(db);
            std::vector<TableSummary> summaries;
            for (const auto& table : kPracticeTables)
                summaries.push_back(each_row(db, table, [](const std::string&) {}));
            // A server's files are taken as they stand in this snapshot, through this seat's
            // copies of them.
            if (files_on_server(db)) bring_server_files(db, "");
            files = practice_files(db.data_dir());
            for (const auto& summary : summaries) total += summary.size;
            for (const auto& file : files) total += file.size;
            report(options, "tables", 0, total);
            for (std::size_t i = 0; i < kPracticeTables.size(); ++i) {
                const auto& expected = summaries[i];
                tar.begin(std::string(kTablesFolder) + expected.name + std::string(kTableExtension),
                          expected.size);
                const auto written = each_row(db, kPracticeTables[i], [&](const std::string& line) {
                    tar.data(line.data(), line.size());
                });
                tar.end();
                // The size announced for the entry came from the first pass. A different hash
                // means the second pass saw other rows, and the export gives up.
                if (written.sha256 != expected.sha256)
                    throw std::runtime_error("the table " + expected.name +
                                             " changed while it was read");
                done += written.size;
                report(options, "tables", done, total);
                manifest["tables"].push_back(
                    {{"name", written.name}, {"rows", written.rows}, {"sha256", written.sha256}});
            }
            snapshot.commit();
        }
        // Set explicitly because a practice may have no files: the loop would then never create
        // the key, and `check_manifest` asks for it.
        manifest["files"] = json::array();
        std::vector<char> block(kBlock);
        for (const auto& file : files) {
            const FileDescriptor in(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC));
            if (in.get() < 0)
                throw std::runtime_error("Cannot read " + file.path.string() + ": " +
                                         std::strerror(errno));
            Sha256 hash;
            tar.begin(file.entry, file.size, file.modified);
            std::uint64_t left = file.size;
            // Reads exactly the announced number of bytes. A file that has grown is archived up to
            // its listed size; one that has shrunk gives zero bytes too early and ends the export.
            while (left > 0) {
                const ssize_t got =
                    ::read(in.get(), block.data(), std::min<std::uint64_t>(left, kBlock));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0)
                    throw std::runtime_error(file.path.string() +
                                             " changed while it was copied; try again");
                hash.update(block.data(), static_cast<std::size_t>(got));
                tar.data(block.data(), static_cast<std::size_t>(got));
                left -= static_cast<std::uint64_t>(got);
                done += static_cast<std::uint64_t>(got);
                // Reported for each block, so a request to stop is obeyed in the middle of a large
                // file.
                report(options, "files", done, total);
            }
            tar.end();
            manifest["files"].push_back({{"path", file.entry},
                                         {"size", file.size},
                                         {"modified", file.modified},
                                         {"sha256", hash.hex()}});
        }
        tar.whole(kManifestEntry, manifest.dump());
        // The tar is closed first because its last blocks still pass through the byte layer, which
        // is finished only after them.
        tar.close();
        bytes.finish();
    }
    try {
        // Closed by hand, since some write errors show only on closing and a destructor could not
        // report them.
        fd.close();
    } catch (const std::exception& failure) {
        throw ArchiveError(Reason::unwritable,
                           std::string("Cannot write the archive: ") + failure.what());
    }
    // Reads the file back with the same passphrase and the columns taken in the snapshot, running
    // every check an import would make on reading, but without staging anything.
    ArchiveReport written = read_archive(temp_path, options, columns, std::nullopt);
    // The read has shown that the archive agrees with itself; this shows that it also says what
    // this run meant to write.
    if (written.manifest != manifest)
        throw std::runtime_error("the archive read back differs from what was written");
    try {
        // Comes after the checks, so an older archive at the target is replaced only by one that
        // has been read back in full.
        fs::rename(temp_path, target);
        sync_path(folder);
    } catch (const std::exception& failure) {
        throw ArchiveError(Reason::unwritable, failure.what());
    }
    return written;
}

ArchiveReport inspect_practice_archive(Database& db, const fs::path& source,
                                       const ArchiveOptions& options) {
    Columns columns;
    {
        // The lock covers the column names alone; reading the archive can take long and does not
        // need the database.
        auto lock = db.lock();
        columns = table_columns(db);
    }
    return read_archive(source, options, columns, std::nullopt);
}

namespace {

// Whether the file's records hash as the manifest says: the activity log aside, which goes on
// after an export (its own entry, at least).
bool holds_the_archived_records(const fs::path& file, const nlohmann::ordered_json& manifest) {
    // Table name to hash. The hashes are comparable although the archive came by way of another
    // database, because `each_row` gives rows the same order and form here as in the export.
    std::map<std::string, std::string> archived;
    for (const auto& table : manifest.at("tables"))
        archived[table.at("name").get<std::string>()] = table.at("sha256").get<std::string>();
    const auto db = Database::open(file, file.parent_path());
    auto lock = db->lock();
    // With another schema the rows would have other columns and could not hash alike, so the
    // answer is known without reading them.
    if (!schema_is_current(*db)) return false;
    Transaction snapshot(*db);
    for (const auto& table : kPracticeTables) {
        if (table.name == "audit_log") continue;
        // A table the archive lacks counts as a difference, since its rows cannot be shown to have
        // been moved.
        const auto found = archived.find(std::string(table.name));
        if (found == archived.end() ||
            each_row(*db, table, [](const std::string&) {}).sha256 != found->second)
            return false;
    }
    return true;
}

std::optional<fs::path> keep_moved_file_read_only(const fs::path& data_dir,
                                                  const nlohmann::ordered_json& manifest,
                                                  std::ostream& log) {
    const fs::path file = data_dir / kPracticeFileName;
    std::error_code missing;
    // The overload with an error code is used because a missing practice file is an ordinary case
    // here and not a failure.
    if (!fs::is_regular_file(file, missing)) return std::nullopt;
    try {
        if (!holds_the_archived_records(file, manifest)) return std::nullopt;
        // Takes the write bits from owner, group and others and leaves the rest: 0600 becomes
        // 0400.
        fs::permissions(file,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    } catch (const std::exception& failure) {
        // The move itself has succeeded; the file is only left as it was.
        log << "[archive] the practice file " << file.string()
            << " was left as it was: " << failure.what() << '\n';
        return std::nullopt;
    }
    log << "[archive] the practice file " << file.string()
        << " holds what was moved onto the clinic server and is now read-only\n";
    return file;
}

}  // namespace

ArchiveReport import_practice_archive(Database& db, const fs::path& source,
                                      const ArchiveOptions& options, const Seat& by,
                                      std::chrono::system_clock::time_point now,
                                      std::ostream& log) {
    const fs::path data_dir = db.data_dir();
    const fs::path staging = data_dir / kStaging;
    // Declared before `cleanup` below, and so released after it: the staging folder is gone before
    // another process can take the lock and start on its own.
    const auto running = import_lock(data_dir);
    if (!running) throw std::runtime_error("Another restore is running on this practice");
    Columns columns;
    {
        auto lock = db.lock();
        // Said before the archive is read, which can take minutes.
        if (db.engine() == Engine::postgres) check_may_replace_server_practice(db);
        // Has to run before `cleanup` is made, which empties the staging folder at once: after a
        // killed import, the practice's earlier files may lie there under "previous".
        recover_import(db, log);
        columns = table_columns(db);
    }
    const Removed cleanup(staging);
    create_private_folders(staging / "tables");
    // Made in advance so that the swap finds both folders even when the archive has no files for
    // one of them.
    for (const auto folder : kFileFolders) create_private_folders(staging / "new" / folder);
    // The whole archive is read and checked before a row or a live folder is touched, so a damaged
    // one leaves the practice as it was. The database lock is free during this time.
    ArchiveReport archive = read_archive(source, options, columns, staging);
    // The last place where a request to stop is obeyed; from here on the import runs to its end or
    // fails.
    report(options, "restoring", 0, 1);

    auto lock = db.lock();
    // A server's practice is kept by the server's own backups; only a file is copied here.
    const std::optional<fs::path> safety_copy = db.engine() == Engine::sqlite
                                                    ? std::optional(take_safety_copy(db, now, log))
                                                    : std::nullopt;
    const std::string token = random_token();
    // Has to be in place before the swap: after a kill in between, `recover_import` would take a
    // missing token for an import that never committed.
    write_private_file(staging / "token", token);
    sync_path(staging);
    try {
        Transaction transaction(db, Begin::immediate);
        clear_practice_tables(db);
        for (const auto& table : kPracticeTables) {
            const fs::path rows = staging / "tables" / (std::string(table.name) + ".jsonl");
            // A table the archive does not hold, as one from an older schema may not, stays empty
            // after the clearing above.
            if (fs::exists(rows)) insert_rows(db, table, rows);
        }
        // On a server the files go in with the rows; the folders swapped in below are this
        // seat's copies of them.
        if (files_on_server(db)) replace_server_files(db, staging / "new");
        const std::string name = to_valid_utf8(source.filename().string());
        // Comes after the archived rows are in, so the clearing does not remove it and it follows
        // the restored log. The "import" change carries the token that `import_committed` looks
        // for.
        append_audit_entry(db, by,
                           {"restored",
                            "database",
                            name,
                            std::nullopt,
                            {{"archive", std::nullopt, name}, {"import", std::nullopt, token}}});
        // The swap comes before the commit. If the run is killed between them, the rows roll back,
        // the token is not found and the folders are put back. The other way round, a committed
        // token could stand beside folders that were never swapped.
        swap_in(data_dir, staging);
        transaction.commit();
    } catch (...) {
        // The transaction object is already gone when this runs, as it belongs to the try block.
        // If the failure came before the swap, there is nothing under "previous" and this changes
        // no folder.
        undo_swap(data_dir, staging);
        throw;
    }
    log << "[archive] restored " << source.string();
    if (safety_copy) log << "; the database before it is " << safety_copy->string();
    log << '\n';
    // Released before the moved practice file is looked at: that opens a database of its own and
    // hashes all its tables but the activity log, which need not hold up this one.
    lock.unlock();
    if (db.engine() == Engine::postgres)
        archive.moved_file = keep_moved_file_read_only(data_dir, archive.manifest, log);
    if (options.progress) options.progress({"restoring", 1, 1});  // done: too late to stop
    return archive;
}

// Until this has run after a killed import, the file folders may belong to an archive whose rows
// were never committed.
void finish_interrupted_import(Database& db, std::ostream& log) {
    // An import running in another process (the window, beside a command-line call) holds the
    // lock; its staging folder is its own.
    const auto lock = import_lock(db.data_dir());
    if (lock) recover_import(db, log);
}

}  // namespace velmora
