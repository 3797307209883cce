#include "persons/PersonStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <random>
#include <set>
#include <utility>

#include <opencv2/core/utility.hpp>

#include "db/DbException.h"
#include "db/DbTextBuffer.h"
#include "db/DbTransaction.h"
#include "face/FileLocations.h"
#include "face/ImageFile.h"
#include "persons/CacheTemporaries.h"
#include "persons/StampFolder.h"

namespace {

// Appended to a final name while the file is being written.
constexpr const char* kTemporaryEnding = ".tmp";
// A gallery's id: 32 lower-case hexadecimal digits, random.
constexpr std::size_t kGalleryIdLength = 32;
// What a refused folder's message advises.
constexpr const char* kWhatToDo = ": restore face.db, or move images/ aside to start a new gallery";

std::string FileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

PersonRow ReadRow(DbCursor& row) {
    return {row.IntValue(0, 0), row.RealValue(1, 0.0),
            PersonDetails{row.TextValue(2, ""), row.TextValue(3, ""), row.TextValue(4, ""),
                          row.TextValue(5, "")}};
}

// One column as the create statement declares it, e.g. "name char(50)".
struct Column {
    std::string name;
    std::string type;  // with " primary key" where the column is the key
};

std::string Describe(const Column& column) { return column.name + " " + column.type; }

// SQL names and types are case-insensitive.
bool SameName(const std::string& x, const std::string& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
        return std::tolower(static_cast<unsigned char>(p)) ==
               std::tolower(static_cast<unsigned char>(q));
    });
}

bool SameColumn(const Column& a, const Column& b) {
    return SameName(a.name, b.name) && SameName(a.type, b.type);
}

// The columns the two create statements make. Readers address columns by index, and only an
// "integer primary key" id is the row id that every insert relies on.
const std::vector<Column> kFacedataLayout = {
    {"id", "integer primary key"}, {"threshold", "float"},     {"name", "char(50)"},
    {"address", "char(50)"},       {"occupation", "char(50)"}, {"otherinfo", "char(100)"}};
const std::vector<Column> kCoeffLayout = {{"id", "int"},      {"norm1", "float"},
                                          {"norm2", "float"}, {"norm3", "float"},
                                          {"norm4", "float"}, {"norm5", "float"}};
// The gallery's id, one row; the ids whose files are being written or removed.
const std::vector<Column> kGalleryLayout = {{"id", "text"}};
const std::vector<Column> kUnfinishedLayout = {{"id", "integer primary key"}};

struct Table {
    const char* name;
    const std::vector<Column>* layout;
};

// In the order they are created.
const Table kTables[] = {{"facedata", &kFacedataLayout},
                         {"coeff", &kCoeffLayout},
                         {"gallery", &kGalleryLayout},
                         {"unfinished", &kUnfinishedLayout}};

// The statement that makes the table, e.g. "create table gallery(id text);": no spaces around
// the commas, as face.db has always been made.
std::string CreateStatement(const Table& table) {
    std::string sql = "create table " + std::string(table.name) + "(";
    for (const Column& column : *table.layout) sql += Describe(column) + ",";
    sql.back() = ')';
    return sql + ";";
}

// The first of the store's tables that the SQL text names (as a whole word, in any letter case,
// quoted or not), or null.
const char* NamedTable(const std::string& sql) {
    std::string word;
    for (std::size_t i = 0; i <= sql.size(); ++i) {
        const unsigned char c = i < sql.size() ? static_cast<unsigned char>(sql[i]) : ' ';
        if (std::isalnum(c) || c == '_') {
            word += static_cast<char>(c);
            continue;
        }
        for (const Table& table : kTables)
            if (SameName(word, table.name)) return table.name;
        word.clear();
    }
    return nullptr;
}

std::string NewGalleryId() {
    std::random_device random;
    std::string id;
    while (id.size() < kGalleryIdLength) id += "0123456789abcdef"[random() % 16];
    return id;
}

bool IsGalleryId(const std::string& text) {
    return text.size() == kGalleryIdLength &&
           text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The name is not there, nor is a folder at images/ (images/ may be a file).
bool NothingThere(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

// "the files of 2 persons"
std::string FilesOf(std::size_t persons) {
    return "the files of " + std::to_string(persons) + (persons == 1 ? " person" : " persons");
}

std::vector<Column> TableColumns(DbConnection& db, const char* table) {
    DbTextBuffer sql;
    std::vector<Column> columns;
    // table_info: cid, name, type, notnull, dflt_value, pk.
    for (DbCursor rows = db.RunQuery(sql.Format("pragma table_info(%s);", table)); !rows.IsAtEnd();
         rows.Advance()) {
        // SQLite gives some declared types back in capitals; they are written in lower case.
        std::string type = rows.TextValue(2, "");
        std::transform(type.begin(), type.end(), type.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (rows.IntValue(5, 0) != 0) type += " primary key";
        columns.push_back({rows.TextValue(1, ""), type});
    }
    return columns;
}

// The first difference between a table's columns and the expected ones, or empty text.
std::string ColumnProblem(const std::vector<Column>& found, const std::vector<Column>& expected) {
    for (std::size_t i = 0; i < std::max(found.size(), expected.size()); ++i) {
        const std::string number = "column " + std::to_string(i + 1);
        if (i >= found.size()) return number + " \"" + Describe(expected[i]) + "\" is missing";
        if (i >= expected.size())
            return number + " \"" + Describe(found[i]) + "\" is not one of its columns";
        if (!SameColumn(found[i], expected[i]))
            return number + " is \"" + Describe(found[i]) + "\" where \"" + Describe(expected[i]) +
                   "\" is expected";
    }
    return {};
}

}  // namespace

PersonStore::PersonStore(DbConnection& db, std::string imagesPath, FileEnv& files)
    : m_db(db), m_imagesPath(std::move(imagesPath)), m_files(files) {}

std::string PersonStore::Open(const std::string& dbPath, IfMissing ifMissing) {
    m_db.Close();
    struct stat status {};
    // Missing, or a link to nothing (a disk not mounted): SQLite would create a new file.
    if (::stat(dbPath.c_str(), &status) != 0 && errno == ENOENT) {
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(dbPath, error);
        const std::string found =
            error ? "face.db is missing"
                  : "face.db is a link to " + link.string() + ", which does not exist";
        if (std::string problem = PersonsFilesProblem(found, ", but images/ holds");
            !problem.empty() || ifMissing == IfMissing::Leave)
            return problem;
    }
    if (ifMissing == IfMissing::Create)
        m_db.Open(dbPath.c_str());
    else
        m_db.OpenExisting(dbPath.c_str());
    const std::string problem = OpenFolder();
    if (problem.empty())
        RemoveStaleCacheTemporaries(
            (std::filesystem::path(dbPath).parent_path() / kCacheFileName).string());
    return problem;
}

std::string PersonStore::OpenFolder() {
    std::string problem = LayoutProblem();
    if (problem.empty()) problem = GalleryProblem();
    if (problem.empty()) RemoveLeftovers();
    return problem;
}

std::string PersonStore::LayoutProblem() {
    for (const Table& table : kTables) {
        if (!m_db.HasTable(table.name)) continue;
        const std::string problem = ColumnProblem(TableColumns(m_db, table.name), *table.layout);
        if (!problem.empty())
            return "face.db cannot be used: in its table " + std::string(table.name) + ", " +
                   problem;
    }
    // A trigger would change what a save or delete does behind its back; a view on the tables
    // is someone else's use of them.
    for (DbCursor rows = m_db.RunQuery(
             "select type,name,tbl_name,sql from sqlite_master where type in ('trigger','view');");
         !rows.IsAtEnd(); rows.Advance()) {
        const std::string type = rows.TextValue(0, ""), name = rows.TextValue(1, "");
        const char* table =
            NamedTable(type == "trigger" ? rows.TextValue(2, "") : rows.TextValue(3, ""));
        if (table)
            return "face.db cannot be used: the " + type + " " + name +
                   (type == "trigger" ? " acts on" : " reads") + " its table " + table;
    }
    return {};
}

std::string PersonStore::GalleryProblem() {
    if (!m_db.HasTable("facedata")) {
        const bool empty = m_db.RunScalarQuery("select count(*) from sqlite_master;") == 0;
        return PersonsFilesProblem(empty ? "face.db is empty" : "face.db holds no table facedata",
                                   ", but images/ holds");
    }
    const GalleryMark mark = ReadGalleryMark();
    if (!mark.problem.empty()) return mark.problem;
    const std::string id = GalleryId();
    // A face.db of an earlier version takes the gallery of images/ at the first save or delete.
    if (id.empty() || id == mark.id) return {};
    if (!mark.id.empty())
        return PersonsFilesProblem("face.db belongs to another gallery than images/",
                                   ", which holds");

    // images/ names no gallery: it is taken for face.db's only while all its persons are known.
    std::vector<int> withFiles;
    if (const std::error_code error = IdsWithFiles(withFiles))
        return "images/ cannot be read: " + error.message();
    std::set<int> known;
    for (DbCursor rows = m_db.RunQuery(m_db.HasTable("unfinished")
                                           ? "select id from facedata union select id from "
                                             "unfinished;"
                                           : "select id from facedata;");
         !rows.IsAtEnd(); rows.Advance())
        known.insert(rows.IntValue(0, 0));
    const auto strangers = std::count_if(withFiles.begin(), withFiles.end(),
                                         [&](int owner) { return !known.contains(owner); });
    if (strangers == 0) return {};
    return "images/ holds " + FilesOf(static_cast<std::size_t>(strangers)) +
           " that face.db does not have, and no " + kGalleryFileName +
           " to tell whose they are: restore the face.db of images/, or move images/ aside to "
           "start a new gallery";
}

bool PersonStore::HasTables() { return m_db.HasTable("facedata") && m_db.HasTable("coeff"); }

void PersonStore::CreateMissingTables() {
    for (const Table& table : kTables)
        if (!m_db.HasTable(table.name)) m_db.RunStatement(CreateStatement(table).c_str());
}

std::string PersonStore::GalleryId() {
    if (!m_db.HasTable("gallery")) return {};
    DbCursor row = m_db.RunQuery("select id from gallery;");
    return row.IsAtEnd() ? std::string() : row.TextValue(0, "");
}

PersonStore::GalleryMark PersonStore::ReadGalleryMark() const {
    std::vector<unsigned char> bytes;
    const std::string name = std::string("images/") + kGalleryFileName;
    if (const std::error_code error = m_files.ReadFile(m_imagesPath + kGalleryFileName, bytes)) {
        if (NothingThere(error)) return {};
        return {"", name + " cannot be read: " + error.message()};
    }
    const std::string text(bytes.begin(), bytes.end());
    // Empty: its write was interrupted before it began.
    if (text.empty()) return {};
    if (text.size() == kGalleryIdLength + 1 && text.back() == '\n' &&
        IsGalleryId(text.substr(0, kGalleryIdLength)))
        return {text.substr(0, kGalleryIdLength), ""};
    return {"", name +
                    " does not hold a gallery's id: restore it, or move images/ aside to start "
                    "a new gallery"};
}

std::error_code PersonStore::WriteGalleryMark(const std::string& id) {
    const std::string path = m_imagesPath + kGalleryFileName, line = id + "\n";
    std::error_code error = m_files.Remove(path);
    if (!error)
        error = m_files.WriteNewFile(
            path, {reinterpret_cast<const unsigned char*>(line.data()), line.size()});
    if (!error) error = m_files.SyncFolder(m_imagesPath);
    return error;
}

std::string PersonStore::NameTheGallery() {
    DbTransaction transaction(m_db);
    CreateMissingTables();
    // Looked at again under the lock: face.db or images/ may have changed since OpenFolder.
    if (std::string problem = GalleryProblem(); !problem.empty()) return problem;
    const GalleryMark mark = ReadGalleryMark();
    std::string id = GalleryId();
    if (id.empty()) {
        id = mark.id.empty() ? NewGalleryId() : mark.id;
        DbTextBuffer sql;
        m_db.RunStatement(sql.Format("insert into gallery values (%Q);", id.c_str()));
    }
    // images/ first: interrupted before the commit, its id is taken by the next save.
    if (mark.id != id) {
        if (const std::error_code error = WriteGalleryMark(id))
            return "Could not write " + m_imagesPath + kGalleryFileName + ": " + error.message();
    }
    transaction.Commit();
    return {};
}

std::error_code PersonStore::IdsWithFiles(std::vector<int>& ids) const {
    ids.clear();
    std::vector<std::string> names;
    if (const std::error_code error = m_files.ListFolder(m_imagesPath, names))
        return NothingThere(error) ? std::error_code() : error;
    std::set<int> owners;
    for (const std::string& name : names)
        if (const int owner = OwnerOf(name)) owners.insert(owner);
    ids.assign(owners.begin(), owners.end());
    return {};
}

std::string PersonStore::PersonsFilesProblem(const std::string& found,
                                             const std::string& holds) const {
    std::vector<int> withFiles;
    if (const std::error_code error = IdsWithFiles(withFiles))
        return found + ", and images/ cannot be read: " + error.message();
    if (withFiles.empty()) return {};
    return found + holds + " " + FilesOf(withFiles.size()) + kWhatToDo;
}

std::vector<PersonRow> PersonStore::Persons() {
    std::vector<PersonRow> persons;
    if (!m_db.HasTable("facedata")) return persons;
    for (DbCursor rows = m_db.RunQuery("select * from facedata;"); !rows.IsAtEnd(); rows.Advance())
        persons.push_back(ReadRow(rows));
    return persons;
}

std::vector<int> PersonStore::PersonIds() {
    std::vector<int> ids;
    for (DbCursor rows = m_db.RunQuery("select id from facedata;"); !rows.IsAtEnd(); rows.Advance())
        ids.push_back(rows.IntValue(0, 0));
    return ids;
}

std::optional<PersonRow> PersonStore::FindPerson(int id) {
    if (!m_db.HasTable("facedata")) return std::nullopt;
    DbTextBuffer sql;
    DbCursor row = m_db.RunQuery(sql.Format("select * from facedata where id = %d;", id));
    if (row.IsAtEnd()) return std::nullopt;
    return ReadRow(row);
}

int PersonStore::ReserveId(std::string& problem) {
    DbTransaction transaction(m_db);
    int id = 1 + m_db.RunScalarQuery(
                     "select max(id) from (select id from facedata union all select id from "
                     "unfinished);");
    // Files of a higher id are not known to be leftovers (another face.db's, or the operator's
    // own): they are never written over.
    const auto hasFiles = [&](int candidate) {
        std::error_code error;
        for (const std::string& path : FilePaths(candidate))
            for (const std::string& name : {path, path + kTemporaryEnding})
                if (std::filesystem::exists(std::filesystem::symlink_status(name, error)))
                    return true;
        return false;
    };
    while (hasFiles(id)) {
        if (++id > kMaxId) {
            problem = "No free person id is left in " + m_imagesPath;
            return 0;
        }
    }
    DbTextBuffer sql;
    m_db.RunStatement(sql.Format("insert into unfinished values (%d);", id));
    transaction.Commit();
    return id;
}

bool PersonStore::IsUnfinished(int id) {
    DbTextBuffer sql;
    return m_db.RunScalarQuery(sql.Format("select count(*) from unfinished where id = %d;", id)) >
           0;
}

bool PersonStore::InsertPerson(int id, float threshold, const PersonDetails& details,
                               const CoeffTable& normCoeffs, std::string& problem) {
    DbTextBuffer sql;
    DbPreparedStatement insert = m_db.PrepareStatement(
        sql.Format("insert into facedata(id,threshold,name,address,occupation,otherinfo) "
                   "values (%d,%f,?,?,?,?);",
                   id, static_cast<double>(threshold)));
    insert.BindText(1, details.name.c_str());
    insert.BindText(2, details.address.c_str());
    insert.BindText(3, details.occupation.c_str());
    insert.BindText(4, details.otherinfo.c_str());
    insert.Execute();

    for (const auto& row : normCoeffs) {
        m_db.RunStatement(sql.Format("insert into coeff values (%d,%f,%f,%f,%f,%f);", id,
                                     static_cast<double>(row[0]), static_cast<double>(row[1]),
                                     static_cast<double>(row[2]), static_cast<double>(row[3]),
                                     static_cast<double>(row[4])));
    }
    // Read back before anyone is told the person is saved.
    const std::optional<PersonRow> stored = FindPerson(id);
    const int coeffRows =
        m_db.RunScalarQuery(sql.Format("select count(*) from coeff where id = %d;", id));
    if (stored && stored->details == details && coeffRows == static_cast<int>(normCoeffs.size()))
        return true;
    problem =
        "face.db did not keep the rows of the new person as they were written: nothing "
        "was saved";
    return false;
}

int PersonStore::AddPerson(float threshold, const PersonDetails& details,
                           const CoeffTable& normCoeffs,
                           const std::vector<std::vector<unsigned char>>& files,
                           std::string& problem) {
    std::error_code error;
    std::filesystem::create_directories(m_imagesPath, error);
    if (error) {
        problem = "Could not create the images folder " + m_imagesPath + ": " + error.message();
        return 0;
    }
    // Committed before any file is written: the gallery named on both sides, and the new id
    // recorded as unfinished, so that whatever a killed save leaves is known to be its own.
    problem = NameTheGallery();
    if (!problem.empty()) return 0;
    int id = 0;
    try {
        // Another program's clean-up may finish the reserved id before the insert takes the lock;
        // a new one is reserved then.
        for (int attempt = 0; attempt < 3 && id == 0 && problem.empty(); ++attempt)
            if (const int reserved = ReserveId(problem))
                id = InsertAndWrite(reserved, threshold, details, normCoeffs, files, problem);
        if (id == 0 && problem.empty())
            problem = "Could not reserve an id in face.db: another program kept taking it";
    } catch (...) {
        RemoveLeftoversQuietly();
        throw;
    }
    if (id == 0) RemoveLeftovers();
    return id;
}

int PersonStore::InsertAndWrite(int id, float threshold, const PersonDetails& details,
                                const CoeffTable& normCoeffs,
                                const std::vector<std::vector<unsigned char>>& files,
                                std::string& problem) {
    // Holds the write lock from the insert to the commit, so that no RemoveLeftovers elsewhere
    // takes the files of this person for leftovers while they are being written.
    DbTransaction transaction(m_db);
    if (!IsUnfinished(id)) return 0;
    if (!InsertPerson(id, threshold, details, normCoeffs, problem)) return 0;
    problem = WriteFiles(id, files);
    if (!problem.empty()) return 0;
    DbTextBuffer sql;
    m_db.RunStatement(sql.Format("delete from unfinished where id = %d;", id));
    transaction.Commit();
    return id;
}

std::string PersonStore::WriteFiles(int id, const std::vector<std::vector<unsigned char>>& files) {
    const std::vector<std::string> paths = FilePaths(id);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // A new file under a temporary name, renamed over the final one: whatever stands at
        // either name (a link planted there included) is replaced, never written through.
        const std::string temporary = paths[i] + kTemporaryEnding;
        std::error_code error = m_files.Remove(temporary);
        if (!error) error = m_files.WriteNewFile(temporary, files[i]);
        if (!error) error = m_files.Rename(temporary, paths[i]);
        if (error) return "Could not write the image file " + paths[i] + ": " + error.message();
    }
    if (const std::error_code error = m_files.SyncFolder(m_imagesPath))
        return "Could not write the images folder " + m_imagesPath + ": " + error.message();
    return {};
}

std::vector<int> PersonStore::UnfinishedWithoutRow() {
    std::vector<int> ids;
    if (!m_db.HasTable("unfinished")) return ids;
    for (DbCursor rows =
             m_db.RunQuery("select id from unfinished where id not in (select id from facedata);");
         !rows.IsAtEnd(); rows.Advance())
        ids.push_back(rows.IntValue(0, 0));
    return ids;
}

void PersonStore::RemoveLeftovers() {
    if (UnfinishedWithoutRow().empty()) return;
    try {
        // A save in progress holds the write lock until its person is whole; look again once it
        // is ours.
        DbTransaction lock(m_db);
        // Only in the images/ folder this face.db was written with.
        const std::string gallery = GalleryId();
        if (gallery.empty() || ReadGalleryMark().id != gallery) return;
        std::vector<int> finished;
        for (const int id : UnfinishedWithoutRow()) {
            bool removed = true;
            for (const std::string& path : FilePaths(id)) {
                if (m_files.Remove(path + kTemporaryEnding)) removed = false;
                if (m_files.Remove(path)) removed = false;
            }
            if (removed) finished.push_back(id);
        }
        if (finished.empty() || m_files.SyncFolder(m_imagesPath)) return;
        DbTextBuffer sql;
        for (const int id : finished)
            m_db.RunStatement(sql.Format("delete from unfinished where id = %d;", id));
        lock.Commit();
    } catch (const DbException& error) {
        // A read-only face.db: nothing can be saved there either, so the files can wait.
        if (error.Code() != SQLITE_READONLY) throw;
    }
}

void PersonStore::RemoveLeftoversQuietly() noexcept {
    try {
        RemoveLeftovers();
    } catch (...) {
        // The next OpenFolder removes them.
    }
}

bool PersonStore::UpdateDetails(int id, const PersonDetails& details) {
    if (!m_db.HasTable("facedata")) return false;
    DbPreparedStatement update = m_db.PrepareStatement(
        "update facedata set name=?,address=?,occupation=?,otherinfo=? where id=?;");
    update.BindText(1, details.name.c_str());
    update.BindText(2, details.address.c_str());
    update.BindText(3, details.occupation.c_str());
    update.BindText(4, details.otherinfo.c_str());
    update.BindInt(5, id);
    return update.Execute() > 0;
}

bool PersonStore::DeletePerson(int id) {
    {
        DbTransaction transaction(m_db);
        if (!FindPerson(id)) return false;
        RemoveRowsOf(id);
        transaction.Commit();
    }
    RemoveFilesOfDeleted();
    return true;
}

void PersonStore::RemoveRowsOf(int id) {
    CreateMissingTables();
    DbTextBuffer sql;
    m_db.RunStatement(sql.Format("delete from coeff where id = %d;", id));
    m_db.RunStatement(sql.Format("delete from facedata where id = %d;", id));
    // Committed with the rows' removal: the files are known to be leftovers from now on.
    m_db.RunStatement(sql.Format("insert into unfinished values (%d);", id));
}

void PersonStore::RemoveFilesOfDeleted() noexcept {
    // The person is gone with the commit; files that cannot be removed now are leftovers, and
    // so are they while the gallery cannot be named (a face.db of an earlier version).
    try {
        if (NameTheGallery().empty()) RemoveLeftovers();
    } catch (...) {
        // The next OpenFolder removes them.
    }
}

cv::Mat PersonStore::ReadImage(const std::string& path, Decoder decode) const {
    std::error_code readError;
    return ReadImage(path, decode, readError);
}

cv::Mat PersonStore::ReadImage(const std::string& path, Decoder decode,
                               std::error_code& readError) const {
    std::vector<unsigned char> bytes;
    readError = m_files.ReadFile(path, bytes);
    if (readError) return {};
    return decode(bytes);
}

int PersonStore::OwnerOf(const std::string& name) const {
    // Every name of person N is N's digits followed by "img", "avg" or one digit, then the
    // ending; the digits left of that part are N.
    const std::size_t digits = name.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos) return 0;
    const std::size_t idDigits =
        name.compare(digits, 3, "img") == 0 || name.compare(digits, 3, "avg") == 0 ? digits
                                                                                   : digits - 1;
    if (idDigits == 0 || idDigits > 9) return 0;
    const int id = std::stoi(name.substr(0, idDigits));
    const std::vector<std::string> paths = FilePaths(id);
    const bool ours = std::any_of(paths.begin(), paths.end(),
                                  [&](const std::string& path) { return FileName(path) == name; });
    return ours ? id : 0;
}

std::string PersonStore::Prefix(int id) const { return m_imagesPath + std::to_string(id); }

std::string PersonStore::EigenFacePath(int id, int eigenFace) const {
    return Prefix(id) + std::to_string(eigenFace) + kImageEnding;
}

std::string PersonStore::ColourFacePath(int id, int face) const {
    return m_imagesPath + ColourFaceName(id, face);
}

std::string PersonStore::ColourFaceName(int id, int face) {
    return std::to_string(id) + "img" + std::to_string(face) + kImageEnding;
}

std::string PersonStore::PhotoPath(int id) const { return Prefix(id) + "img" + kImageEnding; }

std::string PersonStore::AveragePath(int id) const { return Prefix(id) + "avg" + kImageEnding; }

std::vector<std::string> PersonStore::FilePaths(int id) const {
    std::vector<std::string> paths;
    for (int q = 0; q < kEigenCount; ++q) paths.push_back(EigenFacePath(id, q));
    for (int f = 0; f < kFaceCount; ++f) paths.push_back(ColourFacePath(id, f));
    paths.push_back(PhotoPath(id));
    paths.push_back(AveragePath(id));
    return paths;
}

std::vector<PersonSnapshot> PersonStore::PersonSnapshots(int afterId, int count) {
    std::vector<PersonSnapshot> snapshots;
    if (!m_db.HasTable("facedata")) return snapshots;
    DbTextBuffer sql;
    // The id is the rowid, so each page starts where the last one ended, without a scan.
    for (DbCursor rows = m_db.RunQuery(sql.Format(
             "select * from facedata where id > %d order by id limit %d;", afterId, count));
         !rows.IsAtEnd(); rows.Advance())
        snapshots.push_back({ReadRow(rows), {}});
    // Seven files a person: at a hundred thousand persons the stamps are most of the reading,
    // so they are taken on all cores, in one folder held open.
    const StampFolder folder(m_imagesPath);
    cv::parallel_for_(cv::Range(0, static_cast<int>(snapshots.size())), [&](const cv::Range& part) {
        for (int i = part.start; i < part.end; ++i)
            snapshots[i].stamps = Stamps(folder, snapshots[i].row.id);
    });
    return snapshots;
}

int PersonStore::PersonCount(int afterId) {
    if (!m_db.HasTable("facedata")) return 0;
    DbTextBuffer sql;
    return m_db.RunScalarQuery(sql.Format("select count(*) from facedata where id > %d;", afterId));
}

std::vector<std::optional<FileStamp>> PersonStore::Stamps(int id) const {
    return Stamps(StampFolder(m_imagesPath), id);
}

std::vector<std::optional<FileStamp>> PersonStore::Stamps(const StampFolder& folder, int id) const {
    std::vector<std::optional<FileStamp>> stamps;
    for (int f = 0; f < kFaceCount; ++f) stamps.push_back(folder.Stamp(ColourFaceName(id, f)));
    stamps.push_back(folder.Stamp(FileName(PhotoPath(id))));
    return stamps;
}

ChangeOutcome PersonStore::Compare(const PersonSnapshot& shown) {
    const std::optional<PersonRow> stored = FindPerson(shown.row.id);
    if (!stored) return ChangeOutcome::kGone;
    const PersonDetails& a = stored->details;
    const PersonDetails& b = shown.row.details;
    const bool sameRow = stored->threshold == shown.row.threshold && a.name == b.name &&
                         a.address == b.address && a.occupation == b.occupation &&
                         a.otherinfo == b.otherinfo;
    return sameRow && Stamps(shown.row.id) == shown.stamps ? ChangeOutcome::kDone
                                                           : ChangeOutcome::kReplaced;
}

ChangeOutcome PersonStore::UpdateDetailsIfUnchanged(const PersonSnapshot& shown,
                                                    const DetailChanges& changes) {
    if (!m_db.HasTable("facedata")) return ChangeOutcome::kGone;
    // The write lock is held from the check to the commit: no enrolment or deletion elsewhere
    // comes in between, and files of a person are only written while that lock is held.
    DbTransaction transaction(m_db);
    if (const ChangeOutcome outcome = Compare(shown); outcome != ChangeOutcome::kDone)
        return outcome;
    const std::pair<const char*, const std::optional<std::string>*> columns[] = {
        {"name", &changes.name},
        {"address", &changes.address},
        {"occupation", &changes.occupation},
        {"otherinfo", &changes.otherinfo}};
    for (const auto& [column, value] : columns) {
        if (!*value) continue;
        DbTextBuffer sql;
        DbPreparedStatement update =
            m_db.PrepareStatement(sql.Format("update facedata set %s=? where id=?;", column));
        update.BindText(1, (*value)->c_str());
        update.BindInt(2, shown.row.id);
        update.Execute();
    }
    transaction.Commit();
    return ChangeOutcome::kDone;
}

ChangeOutcome PersonStore::DeletePersonIfUnchanged(const PersonSnapshot& shown) {
    if (!m_db.HasTable("facedata")) return ChangeOutcome::kGone;
    {
        DbTransaction transaction(m_db);
        if (const ChangeOutcome outcome = Compare(shown); outcome != ChangeOutcome::kDone)
            return outcome;
        RemoveRowsOf(shown.row.id);
        transaction.Commit();
    }
    RemoveFilesOfDeleted();
    return ChangeOutcome::kDone;
}

std::optional<CoeffTable> PersonStore::NormCoeffs(int id) {
    if (!m_db.HasTable("coeff")) return std::nullopt;
    DbTextBuffer sql;
    CoeffTable coeffs{};
    std::size_t face = 0;
    // Rows are inserted in face order.
    for (DbCursor rows = m_db.RunQuery(sql.Format(
             "select norm1,norm2,norm3,norm4,norm5 from coeff where id = %d order by rowid;", id));
         !rows.IsAtEnd(); rows.Advance(), ++face) {
        if (face == coeffs.size()) return std::nullopt;
        for (int q = 0; q < kEigenCount; ++q)
            coeffs[face][q] = static_cast<float>(rows.RealValue(q, 0.0));
    }
    if (face != coeffs.size()) return std::nullopt;
    return coeffs;
}

std::vector<int> PersonStore::AddPersons(const std::vector<NewPerson>& persons,
                                         std::string& problem) {
    if (persons.empty()) return {};
    std::error_code error;
    std::filesystem::create_directories(m_imagesPath, error);
    if (error) {
        problem = "Could not create the images folder " + m_imagesPath + ": " + error.message();
        return {};
    }
    // As in AddPerson: the gallery named and every new id recorded as unfinished before any
    // file is written.
    problem = NameTheGallery();
    if (!problem.empty()) return {};
    std::vector<int> ids;
    try {
        for (int attempt = 0; attempt < 3 && ids.empty() && problem.empty(); ++attempt) {
            std::vector<int> reserved;
            while (reserved.size() < persons.size() && problem.empty())
                if (const int id = ReserveId(problem)) reserved.push_back(id);
            if (problem.empty()) ids = InsertAndWriteAll(reserved, persons, problem);
        }
        if (ids.empty() && problem.empty())
            problem = "Could not reserve ids in face.db: another program kept taking them";
    } catch (...) {
        RemoveLeftoversQuietly();
        throw;
    }
    if (ids.empty()) RemoveLeftovers();
    return ids;
}

std::vector<int> PersonStore::InsertAndWriteAll(const std::vector<int>& ids,
                                                const std::vector<NewPerson>& persons,
                                                std::string& problem) {
    // One write lock from the first insert to the commit, as in InsertAndWrite.
    DbTransaction transaction(m_db);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!IsUnfinished(ids[i])) return {};
        const NewPerson& person = persons[i];
        if (!InsertPerson(ids[i], person.threshold, person.details, person.normCoeffs, problem))
            return {};
        problem = WriteFiles(ids[i], person.files);
        if (!problem.empty()) return {};
    }
    DbTextBuffer sql;
    for (const int id : ids)
        m_db.RunStatement(sql.Format("delete from unfinished where id = %d;", id));
    transaction.Commit();
    return ids;
}
