#include "ui/PersonsModel.h"

#include <QImage>
#include <opencv2/imgproc.hpp>

namespace {

QPixmap ToThumbnail(const cv::Mat& photo) {
    if (photo.empty()) return {};
    cv::Mat rgb;
    cv::cvtColor(photo, rgb, cv::COLOR_BGR2RGB);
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

std::string PersonsModel::Reload() {
    beginResetModel();
    m_persons.clear();
    std::string problem;
    try {
        // Looking at the persons must not leave an empty face.db behind where there was none.
        PersonStore store(m_db, m_imagesPath);
        problem = store.Open(m_dbPath, PersonStore::IfMissing::Leave);
        if (problem.empty() && m_db.IsOpen())
            for (PersonSnapshot& snapshot : store.PersonSnapshots())
                m_persons.push_back({std::move(snapshot), QPixmap(), false});
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
    return problem;
}

QPixmap PersonsModel::Thumbnail(const Entry& entry) const {
    if (!entry.thumbnailRead) {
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
    return parent.isValid() ? 0 : static_cast<int>(m_persons.size());
}

int PersonsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant PersonsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Entry& entry = m_persons[index.row()];
    const PersonDetails& details = entry.snapshot.row.details;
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
    if (value.toString() != data(index, Qt::EditRole).toString())
        emit detailEdited(index.row(), index.column(), value.toString());
    return true;
}

int PersonsModel::RowOf(int id) const {
    for (std::size_t row = 0; row < m_persons.size(); ++row)
        if (m_persons[row].snapshot.row.id == id) return static_cast<int>(row);
    return -1;
}

ChangeOutcome PersonsModel::UpdateDetails(const PersonSnapshot& shown,
                                          const DetailChanges& changes) {
    const ChangeOutcome outcome =
        PersonStore(m_db, m_imagesPath).UpdateDetailsIfUnchanged(shown, changes);
    Reload();
    return outcome;
}

ChangeOutcome PersonsModel::DeletePerson(const PersonSnapshot& shown) {
    const ChangeOutcome outcome = PersonStore(m_db, m_imagesPath).DeletePersonIfUnchanged(shown);
    Reload();
    return outcome;
}
