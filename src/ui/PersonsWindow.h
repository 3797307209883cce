#pragma once

#include <array>
#include <string>

#include <QDialog>

#include "face/FileLocations.h"
#include "ui/PersonsModel.h"

class QLineEdit;
class QPushButton;
class QTableView;

// The "Persons" window: the enrolled persons of the working folder with their photographs and
// details. The details of the selected person can be changed and saved; Delete removes the
// person after the operator has confirmed it. Database failures are shown as message boxes here,
// where the operator's command started.
//
//     PersonsWindow window(DeriveFileLocations(cascadePath), parent);
//     window.exec();
//
// Its parts have object names for the tests: "persons" (the table), "name", "address",
// "occupation", "otherinfo" (the detail fields), "save", "delete" and "close".
class PersonsWindow : public QDialog {
    Q_OBJECT

public:
    explicit PersonsWindow(const FileLocations& locations, QWidget* parent = nullptr);

    PersonsModel& Model() { return m_model; }

private:
    // Reads the persons afresh and selects the person with the id, if still there.
    void Reload(int selectId);
    // Selects the person with the id, else the first one, and shows the details.
    void Select(int id);
    void OnSelectionChanged();
    void OnSave();
    void OnDelete();
    // The selected row, or -1.
    int SelectedRow() const;

    std::string m_dbPath;
    PersonsModel m_model;
    QTableView* m_table;
    std::array<QLineEdit*, 4> m_details;  // name, address, occupation, other information
    QPushButton* m_save;
    QPushButton* m_delete;
};
