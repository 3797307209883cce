#include "persons/PersonStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <utility>

#include "db/DbException.h"
#include "db/DbTextBuffer.h"
#include "db/DbTransaction.h"
#include "face/ImageFile.h"
#include "recognition/StampFolder.h"

namespace {

// Appended to a final name while the file is being written.
constexpr const char* kTemporaryEnding = ".tmp";

bool EndsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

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

bool SameColumn(const Column& a, const Column& b) {
    // SQL names and types are case-insensitive.
    auto same = [](const std::string& x, const std::string& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
            return std::tolower(static_cast<unsigned char>(p)) ==
                   std::tolower(static_cast<unsigned char>(q));
        });
    };
    return same(a.name, b.name) && same(a.type, b.type);
}

// The columns the two create statements make. Readers address columns by index, and only an
// "integer primary key" id is the row id that every insert relies on.
const std::vector<Column> kFacedataLayout = {
    {"id", "integer primary key"}, {"threshold", "float"},     {"name", "char(50)"},
    {"address", "char(50)"},       {"occupation", "char(50)"}, {"otherinfo", "char(100)"}};
const std::vector<Column> kCoeffLayout = {{"id", "int"},      {"norm1", "float"},
                                          {"norm2", "float"}, {"norm3", "float"},
                                          {"norm4", "float"}, {"norm5", "float"}};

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

std::string PersonStore::OpenFolder() {
    std::string problem = LayoutProblem();
    if (problem.empty()) RemoveLeftovers();
    return problem;
}

std::string PersonStore::LayoutProblem() {
    for (const auto& [table, expected] :
         {std::pair{"facedata", &kFacedataLayout}, std::pair{"coeff", &kCoeffLayout}}) {
        if (!m_db.HasTable(table)) continue;
        const std::string problem = ColumnProblem(TableColumns(m_db, table), *expected);
        if (!problem.empty())
            return "face.db cannot be used: in its table " + std::string(table) + ", " + problem;
    }
    return {};
}

bool PersonStore::HasTables() { return m_db.HasTable("facedata") && m_db.HasTable("coeff"); }

void PersonStore::CreateMissingTables() {
    if (!m_db.HasTable("facedata")) {
        m_db.RunStatement(
            "create table facedata(id integer primary key,threshold float,name char(50),"
            "address char(50),occupation char(50),otherinfo char(100));");
    }
    if (!m_db.HasTable("coeff")) {
        m_db.RunStatement(
            "create table coeff(id int,norm1 float,norm2 float,norm3 float,norm4 float,"
            "norm5 float);");
    }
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

int PersonStore::InsertPerson(float threshold, const PersonDetails& details,
                              const CoeffTable& normCoeffs) {
    DbTextBuffer sql;
    DbPreparedStatement insert = m_db.PrepareStatement(
        sql.Format("insert into facedata(threshold,name,address,occupation,otherinfo) "
                   "values (%f,?,?,?,?);",
                   static_cast<double>(threshold)));
    insert.BindText(1, details.name.c_str());
    insert.BindText(2, details.address.c_str());
    insert.BindText(3, details.occupation.c_str());
    insert.BindText(4, details.otherinfo.c_str());
    insert.Execute();
    const int id = static_cast<int>(m_db.LastInsertedRowId());

    for (const auto& row : normCoeffs) {
        m_db.RunStatement(sql.Format("insert into coeff values (%d,%f,%f,%f,%f,%f);", id,
                                     static_cast<double>(row[0]), static_cast<double>(row[1]),
                                     static_cast<double>(row[2]), static_cast<double>(row[3]),
                                     static_cast<double>(row[4])));
    }
    return id;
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
    {
        // Committed before any file is written: once facedata exists, files of an id without a
        // row are known to be leftovers.
        DbTransaction tables(m_db);
        CreateMissingTables();
        tables.Commit();
    }
    int id = 0;
    try {
        id = InsertAndWrite(threshold, details, normCoeffs, files, problem);
    } catch (...) {
        RemoveLeftoversQuietly();
        throw;
    }
    if (id == 0) RemoveLeftovers();
    return id;
}

int PersonStore::InsertAndWrite(float threshold, const PersonDetails& details,
                                const CoeffTable& normCoeffs,
                                const std::vector<std::vector<unsigned char>>& files,
                                std::string& problem) {
    // Holds the write lock from the insert to the commit, so that no RemoveLeftovers elsewhere
    // takes the files of this person for leftovers while they are being written.
    DbTransaction transaction(m_db);
    const int id = InsertPerson(threshold, details, normCoeffs);
    problem = WriteFiles(id, files);
    if (!problem.empty()) return 0;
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

std::vector<std::string> PersonStore::Leftovers() {
    std::vector<std::string> names;
    if (!m_db.HasTable("facedata") || m_files.ListFolder(m_imagesPath, names)) return {};
    const std::vector<int> ids = PersonIds();
    const std::set<int> enrolled(ids.begin(), ids.end());
    std::erase_if(names, [&](const std::string& name) {
        const bool temporary = EndsWith(name, kTemporaryEnding);
        const int owner = OwnerOf(
            temporary ? name.substr(0, name.size() - std::string(kTemporaryEnding).size()) : name);
        return owner == 0 || (!temporary && enrolled.contains(owner));
    });
    return names;
}

void PersonStore::RemoveLeftovers() {
    if (Leftovers().empty()) return;
    try {
        // A save in progress holds the write lock until its person is whole; look again once it
        // is ours.
        DbTransaction lock(m_db);
        for (const std::string& name : Leftovers()) m_files.Remove(m_imagesPath + name);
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
        DbTextBuffer sql;
        if (m_db.HasTable("coeff"))
            m_db.RunStatement(sql.Format("delete from coeff where id = %d;", id));
        m_db.RunStatement(sql.Format("delete from facedata where id = %d;", id));
        transaction.Commit();
    }
    // The person is gone with the commit; files that cannot be removed now are leftovers.
    RemoveLeftoversQuietly();
    return true;
}

cv::Mat PersonStore::ReadImage(const std::string& path, Decoder decode) const {
    std::vector<unsigned char> bytes;
    if (m_files.ReadFile(path, bytes)) return {};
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

std::vector<PersonSnapshot> PersonStore::PersonSnapshots() {
    std::vector<PersonSnapshot> snapshots;
    for (PersonRow& row : Persons()) {
        std::vector<std::optional<FileStamp>> stamps = Stamps(row.id);
        snapshots.push_back({std::move(row), std::move(stamps)});
    }
    return snapshots;
}

std::vector<std::optional<FileStamp>> PersonStore::Stamps(int id) const {
    const StampFolder folder(m_imagesPath);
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
        DbTextBuffer sql;
        if (m_db.HasTable("coeff"))
            m_db.RunStatement(sql.Format("delete from coeff where id = %d;", shown.row.id));
        m_db.RunStatement(sql.Format("delete from facedata where id = %d;", shown.row.id));
        transaction.Commit();
    }
    RemoveLeftoversQuietly();
    return ChangeOutcome::kDone;
}
