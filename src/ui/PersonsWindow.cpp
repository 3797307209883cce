#include "ui/PersonsWindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "db/DbException.h"
#include "platform/MessageBox.h"
#include "ui/DatabaseError.h"

namespace {

constexpr const char* kDetailNames[] = {"name", "address", "occupation", "otherinfo"};
constexpr const char* kDetailLabels[] = {"Name:", "Address:", "Occupation:", "Other information:"};

}  // namespace

PersonsWindow::PersonsWindow(const FileLocations& locations, QWidget* parent)
    : QDialog(parent),
      m_dbPath(locations.dbPath),
      m_model(locations.dbPath, locations.imagesPath),
      m_table(new QTableView),
      m_save(new QPushButton("Save details")),
      m_delete(new QPushButton("Delete...")) {
    setWindowTitle("Persons");
    m_table->setObjectName("persons");
    m_table->setModel(&m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setIconSize(QSize(PersonsModel::kThumbnailSize, PersonsModel::kThumbnailSize));
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(PersonsModel::kThumbnailSize + 4);
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto* form = new QFormLayout;
    for (std::size_t i = 0; i < m_details.size(); ++i) {
        m_details[i] = new QLineEdit;
        m_details[i]->setObjectName(kDetailNames[i]);
        form->addRow(kDetailLabels[i], m_details[i]);
    }
    m_save->setObjectName("save");
    m_delete->setObjectName("delete");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setObjectName("close");
    buttons->addButton(m_save, QDialogButtonBox::ActionRole);
    buttons->addButton(m_delete, QDialogButtonBox::ActionRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(720, 480);

    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PersonsWindow::OnSelectionChanged);
    connect(m_save, &QPushButton::clicked, this, &PersonsWindow::OnSave);
    connect(m_delete, &QPushButton::clicked, this, &PersonsWindow::OnDelete);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Reload(0);
}

void PersonsWindow::Reload(int selectId) {
    try {
        if (const std::string problem = m_model.Reload(); !problem.empty())
            AfxMessageBox("The persons of " + m_dbPath + " cannot be shown:\n" + problem);
    } catch (const DbException& error) {
        AfxMessageBox(DatabaseErrorText(m_dbPath, error));
    }
    Select(selectId);
}

void PersonsWindow::Select(int id) {
    const int row = m_model.RowOf(id);
    if (row >= 0)
        m_table->selectRow(row);
    else if (m_model.rowCount() > 0)
        m_table->selectRow(0);
    OnSelectionChanged();
}

int PersonsWindow::SelectedRow() const {
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void PersonsWindow::OnSelectionChanged() {
    const int row = SelectedRow();
    const PersonDetails details = row >= 0 ? m_model.Person(row).details : PersonDetails{};
    const std::string* texts[] = {&details.name, &details.address, &details.occupation,
                                  &details.otherinfo};
    for (std::size_t i = 0; i < m_details.size(); ++i) {
        m_details[i]->setText(QString::fromStdString(*texts[i]));
        m_details[i]->setEnabled(row >= 0);
    }
    m_save->setEnabled(row >= 0);
    m_delete->setEnabled(row >= 0);
}

void PersonsWindow::OnSave() {
    const int row = SelectedRow();
    if (row < 0) return;
    const int id = m_model.Person(row).id;
    const PersonDetails details{
        m_details[0]->text().toStdString(), m_details[1]->text().toStdString(),
        m_details[2]->text().toStdString(), m_details[3]->text().toStdString()};
    try {
        if (!m_model.UpdateDetails(row, details))
            AfxMessageBox("Person " + std::to_string(id) + " is no longer enrolled.");
        Select(id);
    } catch (const DbException& error) {
        AfxMessageBox(DatabaseErrorText(m_dbPath, error));
        Reload(id);
    }
}

void PersonsWindow::OnDelete() {
    const int row = SelectedRow();
    if (row < 0) return;
    const PersonRow person = m_model.Person(row);
    if (!AskYesNo("Delete person " + std::to_string(person.id) + ", " + person.details.name +
                  "?\nThe details, the faces and the photograph are removed."))
        return;
    try {
        if (!m_model.DeletePerson(row))
            AfxMessageBox("Person " + std::to_string(person.id) + " is no longer enrolled.");
        Select(0);
    } catch (const DbException& error) {
        AfxMessageBox(DatabaseErrorText(m_dbPath, error));
        Reload(0);
    }
}
