#include "ui/PersonsWindow.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "db/DbException.h"
#include "persons/GalleryArchive.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Progress.h"
#include "ui/DatabaseError.h"

namespace {

constexpr const char* kDetailNames[] = {"name", "address", "occupation", "otherinfo"};
constexpr const char* kDetailLabels[] = {"Name:", "Address:", "Occupation:", "Other information:"};
constexpr int kRowsShown = 12;
constexpr int kRowHeight = PersonsModel::kThumbnailSize + 4;
// The first page fills the tallest list at once; each later one is read between the operator's
// keys and clicks, so it is kept to a few tens of milliseconds.
constexpr int kFirstPage = 100;
constexpr int kPage = 2500;
// A reading shorter than this shows no progress.
constexpr qint64 kProgressAfterMs = 500;

std::string Naming(const PersonRow& person) {
    return "person " + std::to_string(person.id) + ", " + person.details.name;
}

// Tells the operator why nothing was done to the person; true when it was done.
bool Done(ChangeOutcome outcome, const PersonRow& person, const std::string& notDone) {
    switch (outcome) {
        case ChangeOutcome::kDone:
            return true;
        case ChangeOutcome::kGone:
            AfxMessageBox("Person " + std::to_string(person.id) + " is no longer enrolled.");
            return false;
        case ChangeOutcome::kReplaced:
            AfxMessageBox("Person " + std::to_string(person.id) +
                          " has been changed or replaced by another program since the list was "
                          "read, so " +
                          notDone +
                          ". The list has been read again: check the person before trying "
                          "again.");
            return false;
    }
    return false;
}

}  // namespace

PersonsWindow::PersonsWindow(const FileLocations& locations, QWidget* parent)
    : QDialog(parent),
      m_locations(locations),
      m_dbPath(locations.dbPath),
      m_model(locations.dbPath, locations.imagesPath),
      m_proxy(new QSortFilterProxyModel(this)),
      m_search(new QLineEdit),
      m_count(new QLabel),
      m_table(new QTableView),
      m_save(new QPushButton("Save details")),
      m_delete(new QPushButton("Delete...")),
      m_export(new QPushButton("Export...")),
      m_import(new QPushButton("Import...")),
      m_progress(new QProgressBar),
      m_cancelReading(new QPushButton("Cancel")),
      m_reading(new QTimer(this)) {
    setWindowTitle("Persons");
    m_search->setObjectName("search");
    m_search->setPlaceholderText("Search by id, name, address, occupation or other information");
    m_search->setClearButtonEnabled(true);
    m_count->setObjectName("count");
    m_progress->setObjectName("reading");
    m_progress->setFormat("Reading the persons: %v of %m");
    m_progress->hide();
    m_cancelReading->setObjectName("cancelreading");
    m_cancelReading->hide();

    m_proxy->setSourceModel(&m_model);
    m_proxy->setFilterKeyColumn(-1);  // every column: the id and the four details
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);

    m_table->setObjectName("persons");
    m_table->setModel(m_proxy);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Tab moves on to the next part of the window, not from cell to cell.
    m_table->setTabKeyNavigation(false);
    m_table->setIconSize(QSize(PersonsModel::kThumbnailSize, PersonsModel::kThumbnailSize));
    m_table->verticalHeader()->hide();
    // Fixed heights: the view then never measures the rows, which a large gallery would feel.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {PersonsModel::kThumbnailSize + 56, 170, 170, 130};
    for (int column = 0; column < static_cast<int>(std::size(widths)); ++column)
        m_table->setColumnWidth(column, widths[column]);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(PersonsModel::kPhoto, Qt::AscendingOrder);
    auto* deleteKey =
        new QShortcut(QKeySequence::Delete, m_table, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &PersonsWindow::OnDelete);

    auto* form = new QFormLayout;
    for (std::size_t i = 0; i < m_details.size(); ++i) {
        m_details[i] = new QLineEdit;
        m_details[i]->setObjectName(kDetailNames[i]);
        form->addRow(kDetailLabels[i], m_details[i]);
        connect(m_details[i], &QLineEdit::returnPressed, this, &PersonsWindow::OnSave);
    }
    m_save->setObjectName("save");
    m_delete->setObjectName("delete");
    m_export->setObjectName("export");
    m_import->setObjectName("import");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName("close");
    buttons->addButton(m_save, QDialogButtonBox::ActionRole);
    buttons->addButton(m_delete, QDialogButtonBox::ActionRole);
    buttons->addButton(m_export, QDialogButtonBox::ActionRole);
    buttons->addButton(m_import, QDialogButtonBox::ActionRole);
    // No default button: Enter must never close the window (keyPressEvent).
    for (QPushButton* button : {close, m_save, m_delete, m_export, m_import, m_cancelReading}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_table);
    auto* status = new QHBoxLayout;
    status->addWidget(m_count, 1);
    status->addWidget(m_progress, 1);
    status->addWidget(m_cancelReading);
    layout->addLayout(status);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PersonsWindow::OnSelectionChanged);
    connect(m_search, &QLineEdit::textChanged, m_proxy,
            &QSortFilterProxyModel::setFilterFixedString);
    // The source's changes too: a page read may add no row that the search shows.
    for (QAbstractItemModel* model :
         {static_cast<QAbstractItemModel*>(m_proxy), static_cast<QAbstractItemModel*>(&m_model)})
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, &PersonsWindow::UpdateCount);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &PersonsWindow::UpdateCount);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &PersonsWindow::UpdateCount);
    // Queued: the list is read again after the edit, when the cell's editor has closed.
    connect(&m_model, &PersonsModel::detailEdited, this, &PersonsWindow::OnCellEdited,
            Qt::QueuedConnection);
    connect(m_save, &QPushButton::clicked, this, &PersonsWindow::OnSave);
    connect(m_delete, &QPushButton::clicked, this, &PersonsWindow::OnDelete);
    connect(m_export, &QPushButton::clicked, this, &PersonsWindow::OnExport);
    connect(m_import, &QPushButton::clicked, this, &PersonsWindow::OnImport);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_cancelReading, &QPushButton::clicked, this, &PersonsWindow::OnCancelReading);
    connect(m_reading, &QTimer::timeout, this, &PersonsWindow::ReadNextPage);
    Reload(0);
    // Finding a person is what typing does first.
    m_search->setFocus();

    QSize size = PreferredSize();
    if (const QScreen* screen = parent ? parent->screen() : this->screen())
        size = size.boundedTo(screen->availableSize());
    resize(size);
}

QSize PersonsWindow::PreferredSize() const {
    const QSize hint = sizeHint();
    const int tableHeight = m_table->horizontalHeader()->sizeHint().height() +
                            kRowsShown * kRowHeight + 2 * m_table->frameWidth();
    const int extra = std::max(0, tableHeight - m_table->sizeHint().height());
    return {std::max(hint.width(), 860), hint.height() + extra};
}

void PersonsWindow::Reload(int selectId) {
    StopReading();
    m_notRead = 0;
    try {
        if (const std::string problem = m_model.BeginReading(); !problem.empty())
            AfxMessageBox("The persons of " + m_dbPath + " cannot be shown:\n" + problem);
        m_model.ReadMore(kFirstPage);
    } catch (const DbException& error) {
        ReadingFailed(DatabaseErrorText(m_dbPath, error));
    }
    Select(selectId);
    if (m_model.AllRead() || m_notRead > 0) return;
    m_selectWhenRead = SelectedId() == selectId ? 0 : selectId;
    m_progress->setRange(0, m_model.PersonsToRead());
    m_readingSince.start();
    m_reading->start(0);
}

void PersonsWindow::ReadNextPage() {
    if (m_proxy->sortColumn() != PersonsModel::kPhoto) {
        ReadTheRestNow();
        return;
    }
    try {
        m_model.ReadMore(kPage);
    } catch (const DbException& error) {
        ReadingFailed(DatabaseErrorText(m_dbPath, error));
        return;
    }
    SelectOnceRead();
    if (m_model.AllRead()) {
        StopReading();
        return;
    }
    if (m_readingSince.elapsed() < kProgressAfterMs) return;
    // Persons enrolled elsewhere meanwhile can make the list longer than counted at the start.
    m_progress->setMaximum(std::max(m_model.PersonsToRead(), m_model.rowCount()));
    m_progress->setValue(m_model.rowCount());
    m_progress->show();
    m_cancelReading->show();
}

void PersonsWindow::ReadTheRestNow() {
    m_reading->stop();
    // The progress dialog takes over from the window's own.
    m_progress->hide();
    m_cancelReading->hide();
    // A page joining another order than the ids' is placed a row at a time, which at a hundred
    // thousand persons takes longer than reading it: the rest is read in id order and sorted once.
    const int column = m_proxy->sortColumn();
    const Qt::SortOrder order = m_proxy->sortOrder();
    m_proxy->sort(-1);
    std::string failure;
    bool cancelled = false;
    {
        ProgressScope progress("Reading the persons to sort them");
        try {
            while (!cancelled && m_model.ReadMore(kPage))
                cancelled = !progress.Report(m_model.rowCount(),
                                             std::max(m_model.PersonsToRead(), m_model.rowCount()));
        } catch (const DbException& error) {
            failure = DatabaseErrorText(m_dbPath, error);
        }
    }
    m_proxy->sort(column, order);
    if (!failure.empty()) {
        ReadingFailed(failure);
    } else if (cancelled) {
        OnCancelReading();
    } else {
        SelectOnceRead();
        StopReading();
    }
}

void PersonsWindow::SelectOnceRead() {
    // Changes typed meanwhile into the person shown are not swept away by the selection.
    if (m_selectWhenRead != 0 && HasUnsavedChanges()) m_selectWhenRead = 0;
    if (m_selectWhenRead != 0 && m_model.RowOf(m_selectWhenRead) >= 0) {
        Select(m_selectWhenRead);
        m_selectWhenRead = 0;
    }
}

void PersonsWindow::StopReading() {
    m_reading->stop();
    m_selectWhenRead = 0;
    m_progress->hide();
    m_cancelReading->hide();
}

void PersonsWindow::OnCancelReading() {
    StopReading();
    try {
        m_notRead = m_model.PersonsNotRead();
    } catch (const DbException& error) {
        AfxMessageBox(DatabaseErrorText(m_dbPath, error));
    }
    UpdateCount();
}

void PersonsWindow::ReadingFailed(const std::string& message) {
    // Stopped first: the message box runs the event loop, which would read on and fail again.
    StopReading();
    if (!m_model.AllRead()) m_notRead = std::max(1, m_model.PersonsToRead() - m_model.rowCount());
    UpdateCount();
    AfxMessageBox(message);
}

void PersonsWindow::Select(int id) {
    m_selecting = true;
    const int sourceRow = m_model.RowOf(id);
    QModelIndex shown =
        sourceRow >= 0 ? m_proxy->mapFromSource(m_model.index(sourceRow, 0)) : QModelIndex();
    if (!shown.isValid()) shown = m_proxy->index(0, 0);
    if (shown.isValid()) {
        m_table->selectRow(shown.row());
        m_table->scrollTo(shown);
    } else {
        m_table->clearSelection();
    }
    m_selecting = false;
    ShowPerson(SelectedId());
}

int PersonsWindow::SelectedId() const {
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty()) return 0;
    return m_model.Person(m_proxy->mapToSource(rows.front()).row()).id;
}

void PersonsWindow::ShowPerson(int id) {
    const int row = m_model.RowOf(id);
    m_shown.reset();
    if (row >= 0) m_shown = m_model.Snapshot(row);
    const PersonDetails details = m_shown ? m_shown->row.details : PersonDetails{};
    const std::string* texts[] = {&details.name, &details.address, &details.occupation,
                                  &details.otherinfo};
    for (std::size_t i = 0; i < m_details.size(); ++i) {
        m_shownTexts[i] = QString::fromStdString(*texts[i]);
        m_details[i]->setText(m_shownTexts[i]);
        m_details[i]->setEnabled(m_shown.has_value());
    }
    m_save->setEnabled(m_shown.has_value());
    m_delete->setEnabled(m_shown.has_value());
}

void PersonsWindow::OnSelectionChanged() {
    if (m_selecting) return;
    // The operator's choice stands over the one waiting to be read.
    m_selectWhenRead = 0;
    const int id = SelectedId();
    // A person filtered out of the list stays in the fields until another one is chosen.
    if (id == 0 || (m_shown && m_shown->row.id == id)) return;
    if (HasUnsavedChanges()) {
        OfferToSave();
        // Saving has read the list again; the choice stands.
        Select(id);
        return;
    }
    ShowPerson(id);
}

DetailChanges PersonsWindow::Changes() const {
    std::optional<std::string>* targets[4];
    DetailChanges changes;
    targets[0] = &changes.name;
    targets[1] = &changes.address;
    targets[2] = &changes.occupation;
    targets[3] = &changes.otherinfo;
    // A detail left alone is not written back: its stored bytes may not even be valid text.
    for (std::size_t i = 0; i < m_details.size(); ++i)
        if (m_details[i]->text() != m_shownTexts[i])
            *targets[i] = m_details[i]->text().toStdString();
    return changes;
}

bool PersonsWindow::HasUnsavedChanges() const {
    if (!m_shown) return false;
    const DetailChanges changes = Changes();
    return changes.name || changes.address || changes.occupation || changes.otherinfo;
}

bool PersonsWindow::OfferToSave() {
    if (!AskYesNo("Save the changed details of " + Naming(m_shown->row) + "?")) return true;
    return SaveChanges(Changes());
}

bool PersonsWindow::SaveChanges(const DetailChanges& changes) {
    const PersonSnapshot shown = *m_shown;
    try {
        const ChangeOutcome outcome = m_model.UpdateDetails(shown, changes);
        if (outcome != ChangeOutcome::kDone) Reload(shown.row.id);
        return Done(outcome, shown.row, "nothing was saved");
    } catch (const DbException& error) {
        AfxMessageBox(DatabaseErrorText(m_dbPath, error));
        Reload(shown.row.id);
        return false;
    }
}

void PersonsWindow::OnSave() {
    if (!m_shown) return;
    const int id = m_shown->row.id;
    SaveChanges(Changes());
    Select(id);
}

void PersonsWindow::OnCellEdited(int row, int column, const QString& text) {
    if (row >= m_model.rowCount()) return;
    const int id = m_model.Person(row).id;
    if (!m_shown || m_shown->row.id != id) Select(id);
    if (!m_shown || m_shown->row.id != id) return;
    m_details[column - PersonsModel::kName]->setText(text);
    OnSave();
}

void PersonsWindow::OnDelete() {
    if (!m_shown) return;
    const PersonSnapshot person = *m_shown;
    if (!AskYesNo("Delete " + Naming(person.row) +
                  "?\nThe details, the faces and the photograph are removed."))
        return;
    try {
        const ChangeOutcome outcome = m_model.DeletePerson(person);
        if (outcome != ChangeOutcome::kDone) Reload(0);
        Done(outcome, person.row, "nothing was deleted");
        Select(0);
    } catch (const DbException& error) {
        AfxMessageBox(DatabaseErrorText(m_dbPath, error));
        Reload(0);
    }
}

namespace {

// "2 persons exported to ARCHIVE.", or why nothing was.
std::string ArchiveOutcomeText(const GalleryArchiveOutcome& outcome, const char* done,
                               const std::string& archive) {
    if (!outcome.problem.empty()) return outcome.problem;
    const std::size_t count = outcome.ids.size();
    return std::to_string(count) + (count == 1 ? " person" : " persons") + done + archive + ".";
}

}  // namespace

void PersonsWindow::OnExport() {
    const std::string archive = BrowseForOpenFile(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY);
    if (archive.empty()) return;
    const GalleryArchiveOutcome outcome = ExportGallery(m_locations, archive);
    AfxMessageBox(ArchiveOutcomeText(outcome, " exported to ", archive));
}

void PersonsWindow::OnImport() {
    // The list is read again afterwards: changes not saved by then would be lost.
    if (HasUnsavedChanges() && !OfferToSave()) return;
    const std::string archive = BrowseForOpenFile(OFN_HIDEREADONLY);
    if (archive.empty()) return;
    const GalleryArchiveOutcome outcome = ImportGallery(m_locations, archive);
    AfxMessageBox(ArchiveOutcomeText(outcome, " imported from ", archive));
    Reload(outcome.ids.empty() ? (m_shown ? m_shown->row.id : 0) : outcome.ids.front());
}

void PersonsWindow::UpdateCount() {
    const int all = m_model.rowCount();
    const int shown = m_proxy->rowCount();
    QString text = shown == all ? QString("%1 %2").arg(all).arg(all == 1 ? "person" : "persons")
                                : QString("%1 of %2 shown").arg(shown).arg(all);
    if (m_notRead > 0) text += QString(", %1 more not read").arg(m_notRead);
    m_count->setText(text);
}

void PersonsWindow::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Enter never closes the window: a detail field saves (returnPressed), a focused button is
    // pressed, and anywhere else nothing happens.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
}

void PersonsWindow::reject() {
    if (HasUnsavedChanges() && !OfferToSave()) {
        // Not saved: the operator has been told why, and the window stays.
        Select(m_shown ? m_shown->row.id : 0);
        return;
    }
    // A closed window reads no more.
    StopReading();
    QDialog::reject();
}
