#pragma once

#include <array>
#include <optional>
#include <string>

#include <QDialog>
#include <QElapsedTimer>

#include "face/FileLocations.h"
#include "ui/PersonsModel.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

// The "Persons" window: the enrolled persons of the working folder with their photographs and
// details, sortable by any column and filtered by a search field on the id and the four details.
// The details of the selected person can be changed, in the fields below the list or in the
// cells themselves, and saved; Delete removes the person after the operator has confirmed it.
// Save and Delete act only on the very person the window shows: when another process has since
// deleted it, or enrolled someone else under its id, nothing is changed and the list is read
// again. Only the details the operator changed are written. Export... writes the gallery to an
// archive and Import... adds an archive's persons as new ones (GalleryArchive). Leaving a person or
// the window with unsaved changes asks whether to save them. Database failures are shown as message
// boxes here, where the operator's command started.
//
// The list opens with its first page and reads the rest a page at a time while the operator
// already works: searching, sorting, editing and deleting act on the persons read so far, and
// the persons read later join the search and the order (sorted by another column than the id, the
// rest is read at once, the operator waiting). A reading that lasts over half a second shows its
// progress with Cancel, which stops it and leaves the persons read, the count telling how many
// were not.
//
//     PersonsWindow window(DeriveFileLocations(cascadePath), parent);
//     window.exec();
//
// Its parts have object names for the tests: "persons" (the table), "search", "count", "name",
// "address", "occupation", "otherinfo" (the detail fields), "save", "delete", "export", "import",
// "close", and "reading" and "cancelreading" (the reading's progress and its Cancel).
class PersonsWindow : public QDialog {
    Q_OBJECT

public:
    explicit PersonsWindow(const FileLocations& locations, QWidget* parent = nullptr);

    PersonsModel& Model() { return m_model; }
    // The size at which the list shows twelve persons; the window opens at it, or as much of it
    // as the screen holds.
    QSize PreferredSize() const;

    // Closing with unsaved changes asks to save them first (Close, Escape and the close box).
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Reads the persons afresh, the first page at once and the rest as the window runs, and
    // selects the person with the id as soon as it is read (the first one read until then).
    void Reload(int selectId);
    void ReadNextPage();
    // Sorted by another column than the id, the reading waits no more: the rest is read at once,
    // with progress and Cancel.
    void ReadTheRestNow();
    // Selects the person waited for, once read.
    void SelectOnceRead();
    void OnCancelReading();
    void StopReading();
    // A database failure while reading: the reading stops and the operator is told.
    void ReadingFailed(const std::string& message);
    // Selects the person with the id, else the first one shown, and shows the details.
    void Select(int id);
    // The fields show the person with the id (none: empty and disabled).
    void ShowPerson(int id);
    void OnSelectionChanged();
    void OnSave();
    void OnDelete();
    void OnExport();
    void OnImport();
    void OnCellEdited(int row, int column, const QString& text);
    void UpdateCount();
    // The id of the selected person, or 0.
    int SelectedId() const;

    // The details whose field differs from what was shown.
    DetailChanges Changes() const;
    bool HasUnsavedChanges() const;
    // Asks whether to save the unsaved changes of the person shown and saves them on Yes; false
    // when they could not be saved (the operator has been told why).
    bool OfferToSave();
    // Writes the changes of the person shown; false, with a message and the list read again,
    // when the person is no longer the one shown or the database failed. Selects nothing.
    bool SaveChanges(const DetailChanges& changes);

    FileLocations m_locations;
    std::string m_dbPath;
    PersonsModel m_model;
    QSortFilterProxyModel* m_proxy;
    QLineEdit* m_search;
    QLabel* m_count;
    QTableView* m_table;
    std::array<QLineEdit*, 4> m_details;  // name, address, occupation, other information
    QPushButton* m_save;
    QPushButton* m_delete;
    QPushButton* m_export;
    QPushButton* m_import;
    QProgressBar* m_progress;
    QPushButton* m_cancelReading;
    QTimer* m_reading;                      // reads the next page whenever the window is idle
    QElapsedTimer m_readingSince;           // the progress shows after half a second
    int m_selectWhenRead = 0;               // the id to select once read; 0 when none is waited for
    int m_notRead = 0;                      // the persons left unread by Cancel
    std::optional<PersonSnapshot> m_shown;  // the person in the fields
    std::array<QString, 4> m_shownTexts;    // the fields' texts as shown
    bool m_selecting = false;
};
