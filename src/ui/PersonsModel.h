#pragma once

#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QPixmap>

#include "db/DbConnection.h"
#include "persons/PersonStore.h"

// The enrolled persons of one working folder as a table, one row per person in id order:
// the photograph's thumbnail with the id, then the four details. Everything is read and changed
// through PersonStore; the model only keeps what it last read.
//
//     PersonsModel model(locations.dbPath, locations.imagesPath);
//     if (std::string problem = model.Reload(); !problem.empty()) tell(problem);
//     model.UpdateDetails(row, details);
//
// Database failures leave as DbException; the caller that started the command shows them.
class PersonsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kPhoto, kName, kAddress, kOccupation, kOtherInfo, kColumnCount };
    static constexpr int kThumbnailSize = 64;

    PersonsModel(std::string dbPath, std::string imagesPath, QObject* parent = nullptr);

    // Reads the persons afresh. A missing face.db is no person (none is created); a face.db
    // whose tables are unusable gives no person and the reason.
    std::string Reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    const PersonRow& Person(int row) const { return m_persons.at(row).row; }
    // The row of the person, or -1.
    int RowOf(int id) const;

    // Replaces the details of the person in the row, or deletes the person, then reads the
    // persons afresh. False when the person was no longer enrolled.
    bool UpdateDetails(int row, const PersonDetails& details);
    bool DeletePerson(int row);

private:
    struct Entry {
        PersonRow row;
        QPixmap thumbnail;  // null when the photograph cannot be read
    };

    std::string m_dbPath;
    std::string m_imagesPath;
    DbConnection m_db;
    std::vector<Entry> m_persons;
};
