#include "persons/PersonStore.h"

#include <utility>

#include "db/DbTextBuffer.h"

PersonStore::PersonStore(DbConnection& db, std::string imagesPath)
    : m_db(db), m_imagesPath(std::move(imagesPath)) {}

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

namespace {

PersonRow ReadRow(DbCursor& row) {
    return {row.IntValue(0, 0), row.RealValue(1, 0.0),
            PersonDetails{row.TextValue(2, ""), row.TextValue(3, ""), row.TextValue(4, ""),
                          row.TextValue(5, "")}};
}

}  // namespace

std::vector<PersonRow> PersonStore::Persons() {
    std::vector<PersonRow> persons;
    if (!m_db.HasTable("facedata")) return persons;
    for (DbCursor rows = m_db.RunQuery("select * from facedata;"); !rows.IsAtEnd(); rows.Advance())
        persons.push_back(ReadRow(rows));
    return persons;
}

std::vector<int> PersonStore::PersonIds() {
    std::vector<int> ids;
    for (DbCursor rows = m_db.RunQuery("select * from facedata;"); !rows.IsAtEnd(); rows.Advance())
        ids.push_back(rows.IntValue(0, 0));
    return ids;
}

std::optional<PersonRow> PersonStore::FindPerson(int id) {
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

std::string PersonStore::Prefix(int id) const { return m_imagesPath + std::to_string(id); }

std::string PersonStore::EigenFacePath(int id, int eigenFace) const {
    return Prefix(id) + std::to_string(eigenFace) + ".jpg";
}

std::string PersonStore::ColourFacePath(int id, int face) const {
    return Prefix(id) + "img" + std::to_string(face) + ".jpg";
}

std::string PersonStore::PhotoPath(int id) const { return Prefix(id) + "img.jpg"; }

std::string PersonStore::AveragePath(int id) const { return Prefix(id) + "avg.jpg"; }

std::vector<std::string> PersonStore::FilePaths(int id) const {
    std::vector<std::string> paths;
    for (int q = 0; q < kEigenCount; ++q) paths.push_back(EigenFacePath(id, q));
    for (int f = 0; f < kFaceCount; ++f) paths.push_back(ColourFacePath(id, f));
    paths.push_back(PhotoPath(id));
    paths.push_back(AveragePath(id));
    return paths;
}
