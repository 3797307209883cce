#pragma once

#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QPixmap>

#include "db/DbConnection.h"
#include "persons/PersonStore.h"

// The enrolled persons of one working folder as a table, one row per person in id order:
// the photograph's thumbnail with the id, then the four details. Everything is read and changed
// through PersonStore; the model only keeps what it last read. The list is read a page at a time
// and a thumbnail when it is first shown, so that a large gallery opens at once.
//
//     PersonsModel model(locations.dbPath, locations.imagesPath);
//     if (std::string problem = model.BeginReading(); !problem.empty()) tell(problem);
//     while (model.ReadMore(1000)) keepAlive();
//     model.UpdateDetails(model.Snapshot(row), changes);
//
// The detail cells can be edited in place: an edit is not stored by the model but handed on as
// detailEdited, for the window to save as it saves its fields. Database failures leave as
// DbException; the caller that started the command shows them.
class PersonsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kPhoto, kName, kAddress, kOccupation, kOtherInfo, kColumnCount };
    static constexpr int kThumbnailSize = 48;

    PersonsModel(std::string dbPath, std::string imagesPath, QObject* parent = nullptr);

    // Forgets the persons read and opens face.db afresh, for ReadMore to read them. A missing
    // face.db is no person (none is created); a face.db whose tables are unusable gives no person
    // and the reason.
    std::string BeginReading();
    // Appends up to count more persons; false once every person is read.
    bool ReadMore(int count);
    bool AllRead() const { return m_allRead; }
    // How many persons face.db held when the reading began.
    int PersonsToRead() const { return m_toRead; }
    // How many persons face.db holds now beyond those read.
    int PersonsNotRead();
    // Reads all the persons afresh at once: BeginReading, then ReadMore to the end.
    std::string Reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Hands the edit on as detailEdited; the cell shows the stored text until the window saved.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    const PersonRow& Person(int row) const { return m_persons.at(row).snapshot.row; }
    const PersonSnapshot& Snapshot(int row) const { return m_persons.at(row).snapshot; }
    // The row of the person, or -1.
    int RowOf(int id) const;

    // Changes the details of the person as it was read, or deletes it; done, the person's row is
    // read again, or removed. Nothing is changed unless its id still holds that very person, and
    // then the list is left as it was, for the caller to read again.
    ChangeOutcome UpdateDetails(const PersonSnapshot& shown, const DetailChanges& changes);
    ChangeOutcome DeletePerson(const PersonSnapshot& shown);

signals:
    // The operator edited a detail cell (column kName to kOtherInfo) of the row.
    void detailEdited(int row, int column, const QString& text);

private:
    struct Entry {
        PersonSnapshot snapshot;
        mutable QPixmap thumbnail;  // null when not read yet or when it cannot be read
        mutable bool thumbnailRead = false;
    };

    QPixmap Thumbnail(const Entry& entry) const;
    // The person's row as face.db and the files now hold it, or the row removed when it is gone.
    void ReadAgain(int id);

    std::string m_dbPath;
    std::string m_imagesPath;
    mutable DbConnection m_db;     // the store borrows it also to read a thumbnail
    std::vector<Entry> m_persons;  // ascending ids
    bool m_allRead = true;
    int m_toRead = 0;
};
