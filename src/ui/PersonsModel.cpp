/*
 * Serves the person list to Qt views from rows read page by page out of the store. BeginReading
 * opens the database and empties the list, ReadMore then appends pages until m_allRead is set, and
 * data answers from those rows, fetching a photograph only when its cell is painted. Changes go to
 * the store first; ReadAgain then brings the one affected row into line. The ascending ids of
 * m_persons carry both the paging and the search by id.
 */
#include "ui/PersonsModel.h"

#include <algorithm>

#include <QImage>
#include <opencv2/imgproc.hpp>

namespace {

// An empty photo gives a null pixmap. The aspect ratio is kept, so 640 by 480 becomes 48 by 36.
QPixmap ToThumbnail(const cv::Mat& photo) {
    if (photo.empty()) return {};
    cv::Mat rgb;
    // OpenCV keeps colours as blue, green, red, while Format_RGB888 expects red first.
    cv::cvtColor(photo, rgb, cv::COLOR_BGR2RGB);
    // The row length is passed because QImage otherwise assumes rows padded to four bytes: 50
    // pixels take 150 bytes here, not 152.
    const QImage image(rgb.data, rgb.cols, rgb.rows, static_cast<int>(rgb.step),
                       QImage::Format_RGB888);
    // Scaled while rgb still holds the pixels that image points into.
    return QPixmap::fromImage(image.scaled(PersonsModel::kThumbnailSize,
                                           PersonsModel::kThumbnailSize, Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation));
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

PersonsModel::PersonsModel(std::string dbPath, std::string imagesPath, QObject* parent)
    : QAbstractTableModel(parent),
      m_dbPath(std::move(dbPath)),
      m_imagesPath(std::move(imagesPath)) {}

std::string PersonsModel::BeginReading() {
    beginResetModel();
    m_persons.clear();
    // The list counts as fully read until the database proves usable, so after a problem or an
    // exception ReadMore returns at once.
    m_allRead = true;
    m_toRead = 0;
    std::string problem;
    try {
        // Looking at the persons must not leave an empty face.db behind where there was none.
        PersonStore store(m_db, m_imagesPath);
        problem = store.Open(m_dbPath, PersonStore::IfMissing::Leave);
        if (problem.empty() && m_db.IsOpen()) {
            // Counted before m_allRead is cleared, so a failing count leaves the model empty and
            // finished.
            m_toRead = store.PersonCount();
            m_allRead = false;
        }
    } catch (...) {
        // The reset has to be closed on this path too, or attached views would stay in the middle
        // of it.
        endResetModel();
        throw;
    }
    endResetModel();
    return problem;
}

bool PersonsModel::ReadMore(int count) {
    if (m_allRead) return false;
    // Paging continues after the last id read, not at a row offset, so persons deleted meanwhile
    // do not make it skip others.
    const int lastId = m_persons.empty() ? 0 : m_persons.back().snapshot.row.id;
    std::vector<PersonSnapshot> page =
        PersonStore(m_db, m_imagesPath).PersonSnapshots(lastId, count);
    // A page shorter than asked for is the last. With ids 1, 2, 5 and a count of 2, the second
    // page holds only 5 and ends the reading; with four persons a third, empty page does.
    m_allRead = static_cast<int>(page.size()) < count;
    // An empty page must not reach beginInsertRows, whose last row would then lie before its
    // first.
    if (page.empty()) return !m_allRead;
    const int first = rowCount();
    // Qt wants the last row inclusive: 200 persons after 1000 are rows 1000 to 1199.
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    for (PersonSnapshot& snapshot : page)
        m_persons.push_back({std::move(snapshot), QPixmap(), false});
    endInsertRows();
    return !m_allRead;
}

int PersonsModel::PersonsNotRead() {
    if (!m_db.IsOpen()) return 0;
    const int lastId = m_persons.empty() ? 0 : m_persons.back().snapshot.row.id;
    return PersonStore(m_db, m_imagesPath).PersonCount(lastId);
}

// The page size is at least 1 because a count of 0 would never find a page shorter than asked for,
// and the loop would not end. After a problem the first ReadMore returns false.
std::string PersonsModel::Reload() {
    const std::string problem = BeginReading();
    // A page as large as all there is: one query, one insertion.
    while (ReadMore(std::max(m_toRead, 1))) {
    }
    return problem;
}

QPixmap PersonsModel::Thumbnail(const Entry& entry) const {
    if (!entry.thumbnailRead) {
        // Set before the reading, so a photograph that cannot be read is tried once and not at
        // each repaint.
        entry.thumbnailRead = true;
        const PersonStore store(m_db, m_imagesPath);
        const int id = entry.snapshot.row.id;
        // A photograph replaced since the list was read belongs to someone else.
        if (store.Stamps(id).back() == entry.snapshot.stamps.back())
            entry.thumbnail = ToThumbnail(store.ReadImage(store.PhotoPath(id)));
    }
    return entry.thumbnail;
}

int PersonsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_persons.size());
}

int PersonsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant PersonsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Entry& entry = m_persons[index.row()];
    const PersonDetails& details = entry.snapshot.row.details;
    // The one role that may read a file; views ask for it when they paint the cell, which is what
    // delays the thumbnails.
    if (role == Qt::DecorationRole && index.column() == kPhoto) {
        const QPixmap thumbnail = Thumbnail(entry);
        return thumbnail.isNull() ? QVariant() : thumbnail;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (index.column()) {
        case kPhoto:
            return entry.snapshot.row.id;
        case kName:
            return Text(details.name);
        case kAddress:
            return Text(details.address);
        case kOccupation:
            return Text(details.occupation);
        case kOtherInfo:
            return Text(details.otherinfo);
    }
    return {};
}

QVariant PersonsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const titles[kColumnCount] = {"Id", "Name", "Address", "Occupation",
                                                     "Other information"};
    return section >= 0 && section < kColumnCount ? titles[section] : QVariant();
}

Qt::ItemFlags PersonsModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    return index.isValid() && index.column() != kPhoto ? flags | Qt::ItemIsEditable : flags;
}

bool PersonsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.column() == kPhoto) return false;
    // An edit that leaves the text as it was is accepted without a signal, so nothing is saved for
    // it.
    if (value.toString() != data(index, Qt::EditRole).toString())
        emit detailEdited(index.row(), index.column(), value.toString());
    return true;
}

// Binary search, which relies on the ascending ids. Among 1, 2, 5 a search for 3 stops at 5, which
// differs, and gives -1.
int PersonsModel::RowOf(int id) const {
    const auto found = std::lower_bound(
        m_persons.begin(), m_persons.end(), id,
        [](const Entry& entry, int wanted) { return entry.snapshot.row.id < wanted; });
    return found != m_persons.end() && found->snapshot.row.id == id
               ? static_cast<int>(found - m_persons.begin())
               : -1;
}

void PersonsModel::ReadAgain(int id) {
    const int row = RowOf(id);
    if (row < 0) return;
    PersonStore store(m_db, m_imagesPath);
    std::optional<PersonRow> stored = store.FindPerson(id);
    if (!stored) {
        // Views must hear of the removal before the entry goes. The rows below move up by one, so
        // row numbers kept from before no longer fit.
        beginRemoveRows({}, row, row);
        m_persons.erase(m_persons.begin() + row);
        endRemoveRows();
        return;
    }
    Entry& entry = m_persons[row];
    std::vector<std::optional<FileStamp>> stamps = store.Stamps(id);
    // The thumbnail stays while the photograph is the one it was made from.
    if (stamps.back() != entry.snapshot.stamps.back()) {
        entry.thumbnail = QPixmap();
        entry.thumbnailRead = false;
    }
    // Replaced only after the comparison above, which needs the old stamps.
    entry.snapshot = {std::move(*stored), std::move(stamps)};
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

ChangeOutcome PersonsModel::UpdateDetails(const PersonSnapshot& shown,
                                          const DetailChanges& changes) {
    const ChangeOutcome outcome =
        PersonStore(m_db, m_imagesPath).UpdateDetailsIfUnchanged(shown, changes);
    // The row is read back from the store, so it also gets the snapshot against which the next
    // change is checked.
    if (outcome == ChangeOutcome::kDone) ReadAgain(shown.row.id);
    return outcome;
}

ChangeOutcome PersonsModel::DeletePerson(const PersonSnapshot& shown) {
    const ChangeOutcome outcome = PersonStore(m_db, m_imagesPath).DeletePersonIfUnchanged(shown);
    // The store no longer finds the person, and so ReadAgain removes the row.
    if (outcome == ChangeOutcome::kDone) ReadAgain(shown.row.id);
    return outcome;
}
