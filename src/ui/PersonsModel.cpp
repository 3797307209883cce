#include "ui/PersonsModel.h"

#include <QImage>
#include <opencv2/imgproc.hpp>

namespace {

QPixmap Thumbnail(const cv::Mat& photo) {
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
        if (problem.empty() && m_db.IsOpen()) {
            for (PersonRow& row : store.Persons()) {
                const QPixmap thumbnail = Thumbnail(store.ReadImage(store.PhotoPath(row.id)));
                m_persons.push_back({std::move(row), thumbnail});
            }
        }
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
    return problem;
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
    const PersonDetails& details = entry.row.details;
    if (role == Qt::DecorationRole && index.column() == kPhoto && !entry.thumbnail.isNull())
        return entry.thumbnail;
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case kPhoto:
            return entry.row.id;
        case kName:
            return QString::fromStdString(details.name);
        case kAddress:
            return QString::fromStdString(details.address);
        case kOccupation:
            return QString::fromStdString(details.occupation);
        case kOtherInfo:
            return QString::fromStdString(details.otherinfo);
    }
    return {};
}

QVariant PersonsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const titles[kColumnCount] = {"Id", "Name", "Address", "Occupation",
                                                     "Other information"};
    return section >= 0 && section < kColumnCount ? titles[section] : QVariant();
}

int PersonsModel::RowOf(int id) const {
    for (std::size_t row = 0; row < m_persons.size(); ++row)
        if (m_persons[row].row.id == id) return static_cast<int>(row);
    return -1;
}

bool PersonsModel::UpdateDetails(int row, const PersonDetails& details) {
    const bool updated = PersonStore(m_db, m_imagesPath).UpdateDetails(Person(row).id, details);
    Reload();
    return updated;
}

bool PersonsModel::DeletePerson(int row) {
    const bool deleted = PersonStore(m_db, m_imagesPath).DeletePerson(Person(row).id);
    Reload();
    return deleted;
}
