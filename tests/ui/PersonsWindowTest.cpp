/*
 * Drives the persons window as an operator would, with simulated clicks and keys, and then checks
 * the widgets, the window's model and the rows read back from face.db. Message boxes and questions
 * go to recorders, which have to be in place before the action that raises them. Parameterised
 * fixtures vary the answer given, the state of the database, changes made through a second
 * connection and the way of closing. The large-list fixture adds thousands of rows, so that
 * reading takes several turns of the event loop and tests can act while it is under way.
 */
#include "ui/PersonsWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "common/MessageRecorder.h"
#include "common/QuestionRecorder.h"
#include "common/SuiteGalleryTest.h"
#include "common/TempDir.h"
#include "db/DbConnection.h"
#include "db/DbPreparedStatement.h"
#include "db/DbTransaction.h"
#include "face/FileLocations.h"
#include "persons/PersonStore.h"
#include "platform/Progress.h"

namespace {

namespace fs = std::filesystem;

// Enrolled once for the suite: Grace (id 1) and Eileen (id 2); each test works on a copy.
class PersonsWindowTest : public SuiteGalleryTest {
protected:
    static void SetUpTestSuite() { EnrolForSuite({"Grace", "Eileen"}); }

    // The copy comes first, since the locations are derived from the cascade file inside it.
    // Database and images then both lie in the work folder, where a test may change or delete
    // them.
    void SetUp() override {
        CopyToWork();
        m_locations = DeriveFileLocations((m_work.Path() / kCascadeFileName).string());
    }

    template <typename Widget>
    static Widget* Part(PersonsWindow& window, const char* name) {
        Widget* part = window.findChild<Widget*>(name);
        // ASSERT cannot be used in a function that returns a value, so a missing widget is
        // reported by name here and null is returned.
        EXPECT_NE(part, nullptr) << name;
        return part;
    }

    // The persons as face.db holds them now.
    std::vector<PersonRow> Stored() const {
        // Opens its own connection on each call, so the result is what has reached the file, not
        // what the window's model believes.
        DbConnection db;
        db.Open(m_locations.dbPath.c_str());
        return PersonStore(db, m_locations.imagesPath).Persons();
    }

    // Works through key events because setText does not count as an edit by the user: QLineEdit
    // emits no textEdited for it. The Delete key is needed for an empty text, where keyClicks
    // types nothing and would leave the old contents.
    static void Retype(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    FileLocations m_locations;
    MessageRecorder m_messages;
};

TEST_F(PersonsWindowTest, ListsThePersonsWithPhotoAndDetails) {
    PersonsWindow window(m_locations);
    window.show();
    const PersonsModel& model = window.Model();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.headerData(PersonsModel::kOtherInfo, Qt::Horizontal).toString(),
              "Other information");
    for (int row = 0; row < 2; ++row) {
        // The photo column's display value is the person's id, so row 0 holds 1 and row 1 holds 2.
        EXPECT_EQ(model.index(row, PersonsModel::kPhoto).data().toInt(), row + 1);
        const QPixmap thumbnail =
            model.index(row, PersonsModel::kPhoto).data(Qt::DecorationRole).value<QPixmap>();
        EXPECT_FALSE(thumbnail.isNull()) << row;
        // The limit applies to the longer side, whichever way the photograph is turned.
        EXPECT_LE(std::max(thumbnail.width(), thumbnail.height()), PersonsModel::kThumbnailSize);
        EXPECT_EQ(model.index(row, PersonsModel::kAddress).data().toString(), "address");
    }
    EXPECT_EQ(model.index(0, PersonsModel::kName).data().toString(), "Grace");
    EXPECT_EQ(model.index(1, PersonsModel::kName).data().toString(), "Eileen");
    // The first person is selected and shown in the fields.
    EXPECT_EQ(Part<QLineEdit>(window, "name")->text(), "Grace");
    EXPECT_EQ(Part<QLineEdit>(window, "otherinfo")->text(), "info");

    // A person whose photograph is gone is listed without a thumbnail.
    fs::remove(m_work.Path() / "images" / "2img.jpg");
    PersonsWindow again(m_locations);
    EXPECT_EQ(again.Model().rowCount(), 2);
    EXPECT_TRUE(again.Model().index(1, PersonsModel::kPhoto).data(Qt::DecorationRole).isNull());
    // A missing photograph is not worth a message box; neither window raised one.
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{});
}

TEST_F(PersonsWindowTest, EditsTheSelectedPersonsDetails) {
    PersonsWindow window(m_locations);
    window.show();
    QTableView* table = Part<QTableView>(window, "persons");
    // The view's viewport receives the mouse events, and visualRect is given in the viewport's
    // coordinates, so the click goes there and not to the table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(1, PersonsModel::kName)).center());
    QLineEdit* name = Part<QLineEdit>(window, "name");
    ASSERT_EQ(name->text(), "Eileen");
    // The trailing space separates the accent inserted next, giving "Eileen Collins é" with the
    // space kept.
    Retype(name, "Eileen Collins ");
    // QTest types ASCII keys only; the accent comes as from an input method.
    name->insert(QString::fromUtf8("\xc3\xa9"));
    Retype(Part<QLineEdit>(window, "occupation"), "");
    QTest::mouseClick(Part<QPushButton>(window, "save"), Qt::LeftButton);

    const std::vector<PersonRow> stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].details.name, "Eileen Collins \xc3\xa9");
    EXPECT_EQ(stored[1].details.occupation, "");
    // The address was not touched and has to come through the save unchanged, as does the other
    // person's row.
    EXPECT_EQ(stored[1].details.address, "address");
    EXPECT_EQ(stored[0].details.name, "Grace");
    // The list shows the new details and keeps the person selected.
    EXPECT_EQ(window.Model().index(1, PersonsModel::kName).data().toString(),
              QString::fromUtf8("Eileen Collins \xc3\xa9"));
    EXPECT_EQ(name->text(), QString::fromUtf8("Eileen Collins \xc3\xa9"));
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{});
}

// One answer to the confirmation question; the expected rows, files and fields follow from it.
struct DeleteCase {
    const char* name;
    bool answer;
};

// Names the case in test listings.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

// The base fixture takes no parameter, so the parameter interface is added beside it and the
// gallery set-up is reused.
class PersonsDeleteTest : public PersonsWindowTest,
                          public testing::WithParamInterface<DeleteCase> {};

TEST_P(PersonsDeleteTest, DeletesOnlyWhenConfirmed) {
    PersonsWindow window(m_locations);
    window.show();
    // Installed before the click, because the question is asked and answered while the click is
    // being handled.
    QuestionRecorder questions(GetParam().answer);
    QTest::mouseClick(Part<QPushButton>(window, "delete"), Qt::LeftButton);

    ASSERT_EQ(questions.Questions().size(), 1u);
    // rfind with position 0 can match at the very start alone, so a result of 0 means the text
    // begins with this; otherwise it is npos. The rest of the question is left open.
    EXPECT_EQ(questions.Questions()[0].rfind("Delete person 1, Grace?", 0), 0u)
        << questions.Questions()[0];
    const std::vector<PersonRow> stored = Stored();
    const bool kept = !GetParam().answer;
    ASSERT_EQ(stored.size(), kept ? 2u : 1u);
    // Ids are not renumbered: once person 1 is deleted, the remaining row still has id 2.
    EXPECT_EQ(stored[0].id, kept ? 1 : 2);
    EXPECT_EQ(fs::exists(m_work.Path() / "images" / "1img.jpg"), kept);
    EXPECT_EQ(window.Model().rowCount(), kept ? 2 : 1);
    // After a deletion the fields move on to the person who remains, so they do not keep showing
    // Grace.
    EXPECT_EQ(Part<QLineEdit>(window, "name")->text(), kept ? "Grace" : "Eileen");
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Answers, PersonsDeleteTest,
                         testing::Values(DeleteCase{"Yes", true}, DeleteCase{"No", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A way of making face.db unusable, with the message expected for it.
struct UnusableCase {
    const char* name;
    // Gets the path of the work copy and runs before a window has opened it.
    std::function<void(const std::string& dbPath)> spoil;
    const char* before;  // the message box begins with these texts around the face.db path
    const char* after;
};

// Names the case in test listings.
void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

class PersonsUnusableTest : public PersonsWindowTest,
                            public testing::WithParamInterface<UnusableCase> {};

TEST_P(PersonsUnusableTest, IsAMessageBoxAndAnEmptyList) {
    // The damage comes before the window is built, since the list is read as it opens.
    GetParam().spoil(m_locations.dbPath);
    PersonsWindow window(m_locations);
    window.show();
    EXPECT_EQ(window.Model().rowCount(), 0);
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    const std::string& message = m_messages.Messages()[0];
    EXPECT_EQ(message.rfind(GetParam().before + m_locations.dbPath + GetParam().after, 0), 0u)
        << message;
    // With nobody to act on, both buttons have to be disabled and not merely do nothing.
    EXPECT_FALSE(Part<QPushButton>(window, "delete")->isEnabled());
    EXPECT_FALSE(Part<QPushButton>(window, "save")->isEnabled());
}

// The two cases fail at different depths. The first file is no database at all, so using it fails;
// the second is a proper database whose facedata table lacks columns such as threshold and
// address, so reading the persons fails. Each has its own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, PersonsUnusableTest,
    testing::Values(UnusableCase{"NotADatabase",
                                 [](const std::string& db) {
                                     // The stream is a temporary, so the file is flushed and
                                     // closed at the end of the statement, before the window opens
                                     // it.
                                     std::ofstream(db, std::ios::binary | std::ios::trunc)
                                         << std::string(4096, 'x');
                                 },
                                 "The database ", " could not be used:\n"},
                    UnusableCase{"ForeignTables",
                                 [](const std::string& db) {
                                     // The enrolled database already has a facedata table, so the
                                     // file is removed first and Open starts a new one.
                                     std::filesystem::remove(db);
                                     DbConnection connection;
                                     connection.Open(db.c_str());
                                     connection.RunStatement(
                                         "create table facedata(id int, name text)");
                                 },
                                 "The persons of ", " cannot be shown:\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Opening a connection on a missing path creates the file, as the ForeignTables case relies on.
// The window must therefore notice the absence first, and an empty gallery is no error to report.
TEST_F(PersonsWindowTest, NoDatabaseIsNoPersonAndCreatesNone) {
    fs::remove(m_locations.dbPath);
    fs::remove_all(m_locations.imagesPath);
    PersonsWindow window(m_locations);
    EXPECT_EQ(window.Model().rowCount(), 0);
    EXPECT_FALSE(fs::exists(m_locations.dbPath));
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{});
}

// Another program changes face.db under the open window: person 2 (Eileen, the last id) is
// deleted and a newcomer is stored, who gets the freed id 2.
struct StaleCase {
    const char* name;
    bool newcomer;     // someone is enrolled under the freed id
    bool sameDetails;  // the newcomer has Eileen's threshold and details; only its files differ
    bool remove;       // Delete, else Save details
};

void PrintTo(const StaleCase& c, std::ostream* os) { *os << c.name; }

// Changes face.db between the window's reading and the operator's click, so the window acts on a
// person it knows from stale data.
class PersonsStaleTest : public PersonsWindowTest, public testing::WithParamInterface<StaleCase> {
protected:
    // Deletes person 2 through a store of its own and, as the case says, enrols a newcomer.
    void ReplaceEileen() {
        DbConnection db;
        db.Open(m_locations.dbPath.c_str());
        PersonStore store(db, m_locations.imagesPath);
        // The row and the file contents are taken before the deletion, because deleting a person
        // also removes the files.
        const PersonRow eileen = *store.FindPerson(2);
        std::vector<std::vector<unsigned char>> files;
        for (const std::string& path : store.FilePaths(2)) {
            files.emplace_back();
            // ReadFile returns an error value, so false means success. Each buffer is appended
            // first and then filled, which keeps the files in the order of their paths.
            ASSERT_FALSE(CurrentFileEnv().ReadFile(path, files.back()));
        }
        ASSERT_TRUE(store.DeletePerson(2));
        if (!GetParam().newcomer) return;
        // Starts from Eileen's details, so with sameDetails neither threshold nor text tells the
        // newcomer from her.
        PersonDetails details = eileen.details;
        if (!GetParam().sameDetails) details.name = "Newcomer";
        std::string problem;
        ASSERT_EQ(
            store.AddPerson(static_cast<float>(eileen.threshold), details, {}, files, problem), 2)
            << problem;
        // Read back from the store, so later comparisons use the row as it was stored.
        m_newcomer = *store.FindPerson(2);
    }

    // Stays empty in the cases without a newcomer; the test reads it when there is one.
    std::optional<PersonRow> m_newcomer;
};

TEST_P(PersonsStaleTest, ActsOnlyOnThePersonShownAndOtherwiseRefusesAndReadsAgain) {
    PersonsWindow window(m_locations);
    window.show();
    QTableView* table = Part<QTableView>(window, "persons");
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(1, PersonsModel::kName)).center());
    ASSERT_EQ(Part<QLineEdit>(window, "name")->text(), "Eileen");
    ReplaceEileen();
    // A failed ASSERT inside ReplaceEileen ends that function alone, so the test has to stop
    // itself.
    if (HasFatalFailure()) return;

    // Answering yes means that the question cannot be what saves the newcomer; the refusal has to
    // come from the window's check.
    QuestionRecorder questions(true);
    if (GetParam().remove) {
        QTest::mouseClick(Part<QPushButton>(window, "delete"), Qt::LeftButton);
        ASSERT_EQ(questions.Questions().size(), 1u);
        // The question still names Eileen, from the data the window holds, although her row has
        // already gone.
        EXPECT_EQ(questions.Questions()[0].rfind("Delete person 2, Eileen?", 0), 0u);
    } else {
        // This address would show up in the newcomer's row if the save went through; below, the
        // row must still say "address".
        Retype(Part<QLineEdit>(window, "address"), "Changed");
        QTest::mouseClick(Part<QPushButton>(window, "save"), Qt::LeftButton);
    }

    const std::vector<PersonRow> stored = Stored();
    // Grace and the newcomer make 2; with Eileen merely deleted, Grace alone is left.
    ASSERT_EQ(stored.size(), GetParam().newcomer ? 2u : 1u);
    const std::string message = GetParam().newcomer
                                    ? "Person 2 has been changed or replaced by another program"
                                    : "Person 2 is no longer enrolled.";
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_EQ(m_messages.Messages()[0].rfind(message, 0), 0u) << m_messages.Messages()[0];
    if (GetParam().newcomer) {
        // The newcomer is untouched: its row and its files.
        EXPECT_EQ(stored[1].details.name, m_newcomer->details.name);
        EXPECT_EQ(stored[1].details.address, "address");
        // The connection is not opened: it is needed to build the store, but listing the file
        // paths here works without it.
        DbConnection db;
        for (const std::string& path : PersonStore(db, m_locations.imagesPath).FilePaths(2))
            EXPECT_TRUE(fs::exists(path)) << path;
    }
    // The list was read again and shows what face.db holds.
    ASSERT_EQ(window.Model().rowCount(), static_cast<int>(stored.size()));
    if (GetParam().newcomer) {
        EXPECT_EQ(window.Model().index(1, PersonsModel::kName).data().toString().toStdString(),
                  m_newcomer->details.name);
    }
}

// Each action, Delete and Save, meets three states: a newcomer with other details, one with the
// same details, and nobody. In the last state sameDetails has no effect, as ReplaceEileen returns
// before reading it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PersonsStaleTest,
    testing::Values(StaleCase{"DeleteNewcomerWithOtherDetails", true, false, true},
                    StaleCase{"DeleteNewcomerWithTheSameDetails", true, true, true},
                    StaleCase{"DeleteGone", false, false, true},
                    StaleCase{"SaveNewcomerWithOtherDetails", true, false, false},
                    StaleCase{"SaveNewcomerWithTheSameDetails", true, true, false},
                    StaleCase{"SaveGone", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PersonsWindowTest, SavesOnlyTheChangedDetailsLeavingOtherBytesAsStored) {
    // The literal is split because c and e are hexadecimal digits: written in one piece, the
    // escape \xfe would run on into them.
    const std::string name =
        "Gr\xff\xfe"
        "ce";  // not valid UTF-8
    {
        DbConnection db;
        db.Open(m_locations.dbPath.c_str());
        // Writes the bytes straight into the row, since a name typed in the window would pass
        // through QString and come out as valid UTF-8.
        DbPreparedStatement update = db.PrepareStatement("update facedata set name=? where id=1;");
        update.BindText(1, name.c_str());
        update.Execute();
    }
    PersonsWindow window(m_locations);
    window.show();
    Retype(Part<QLineEdit>(window, "address"), "New address");
    QTest::mouseClick(Part<QPushButton>(window, "save"), Qt::LeftButton);

    const std::vector<PersonRow> stored = Stored();
    // Converting this name to QString and back would replace its invalid bytes. They survive only
    // if the save leaves a field alone that was not edited.
    EXPECT_EQ(stored[0].details.name, name);
    EXPECT_EQ(stored[0].details.address, "New address");
    EXPECT_EQ(stored[0].details.occupation, "occupation");
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{});
}

// Enter in a dialog normally presses the default button, which could close the window or start
// another action. Here it has to save the field being edited.
TEST_F(PersonsWindowTest, EnterInADetailFieldSavesItAndKeepsTheWindowOpen) {
    PersonsWindow window(m_locations);
    window.show();
    QLineEdit* occupation = Part<QLineEdit>(window, "occupation");
    occupation->setFocus();
    Retype(occupation, "Admiral");
    QTest::keyClick(occupation, Qt::Key_Return);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(Stored()[0].details.occupation, "Admiral");
    // Enter anywhere else never ends the window either.
    QTableView* table = Part<QTableView>(window, "persons");
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_TRUE(window.isVisible());
    // The dialog's result is still 0, so Enter has not accepted it.
    EXPECT_EQ(window.result(), 0);
}

// One way of closing the window, with or without an unsaved change, and the answer to the save
// question. Without a change the answer goes unused.
struct CloseCase {
    const char* name;
    std::function<void(PersonsWindow&)> close;
    bool changed;
    bool answer;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class PersonsCloseTest : public PersonsWindowTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(PersonsCloseTest, AsksToSaveUnsavedChangesHoweverTheWindowIsClosed) {
    PersonsWindow window(m_locations);
    window.show();
    if (GetParam().changed) Retype(Part<QLineEdit>(window, "name"), "Grace Hopper");
    // Set up after the typing and before the close, so it catches the question that closing
    // raises.
    QuestionRecorder questions(GetParam().answer);
    GetParam().close(window);

    EXPECT_FALSE(window.isVisible());
    // The question uses the stored name, Grace, and not the one just typed. Comparing the whole
    // list also fails if one closing asks twice.
    const std::vector<std::string> asked =
        GetParam().changed
            ? std::vector<std::string>{"Save the changed details of person 1, Grace?"}
            : std::vector<std::string>{};
    EXPECT_EQ(questions.Questions(), asked);
    // The new name is stored when it was typed and the answer was yes; a refused save still closes
    // the window but leaves "Grace".
    EXPECT_EQ(Stored()[0].details.name,
              GetParam().changed && GetParam().answer ? "Grace Hopper" : "Grace");
}

// The key goes to the window itself, not to a field inside it.
const auto kEscape = [](PersonsWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); };
const auto kCloseButton = [](PersonsWindow& w) {
    QTest::mouseClick(w.findChild<QPushButton*>("close"), Qt::LeftButton);
};
// QWidget::close sends the same close event as the box in the title bar.
const auto kCloseBox = [](PersonsWindow& w) { w.close(); };

INSTANTIATE_TEST_SUITE_P(Ways, PersonsCloseTest,
                         testing::Values(CloseCase{"EscapeYes", kEscape, true, true},
                                         CloseCase{"EscapeNo", kEscape, true, false},
                                         CloseCase{"CloseButtonYes", kCloseButton, true, true},
                                         CloseCase{"CloseBoxYes", kCloseBox, true, true},
                                         CloseCase{"CloseBoxNo", kCloseBox, true, false},
                                         CloseCase{"EscapeUnchanged", kEscape, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PersonsWindowTest, ChoosingAnotherPersonWithUnsavedChangesAsksToSaveThem) {
    PersonsWindow window(m_locations);
    window.show();
    Retype(Part<QLineEdit>(window, "name"), "Grace Hopper");
    QuestionRecorder questions(true);
    QTableView* table = Part<QTableView>(window, "persons");
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(1, PersonsModel::kName)).center());
    // The question concerns the person being left, not the one clicked, so the edit goes to row 0
    // before the fields change to Eileen.
    EXPECT_EQ(questions.Questions(),
              std::vector<std::string>{"Save the changed details of person 1, Grace?"});
    EXPECT_EQ(Stored()[0].details.name, "Grace Hopper");
    EXPECT_EQ(Part<QLineEdit>(window, "name")->text(), "Eileen");
}

TEST_F(PersonsWindowTest, DoubleClickEditsACellAndStoresIt) {
    PersonsWindow window(m_locations);
    window.show();
    QTableView* table = Part<QTableView>(window, "persons");
    const QPoint cell =
        table->visualRect(table->model()->index(1, PersonsModel::kOccupation)).center();
    // The first click selects the person, so the double click that follows opens the editor on a
    // row already chosen.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    // The view creates the cell's editor as a child of its viewport while the cell is being
    // edited, so it has no name to look up.
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Typing then replaces the old occupation instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, "Astronaut");
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegate queues the commit after Return, so the value reaches the database once
    // events have run; an immediate check could come too early.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Stored()[1].details.occupation == "Astronaut"; }));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(Stored()[1].details.name, "Eileen");
    EXPECT_EQ(window.Model().index(1, PersonsModel::kOccupation).data().toString(), "Astronaut");
}

TEST_F(PersonsWindowTest, TabLeavesTheTableAndTheDeleteKeyAsksToDelete) {
    PersonsWindow window(m_locations);
    window.show();
    // QApplication::focusWidget reports a widget of the active window, and a shown window need not
    // have been activated.
    QApplication::setActiveWindow(&window);
    QTableView* table = Part<QTableView>(window, "persons");
    table->setFocus();
    // By default a table view uses Tab to move between cells, which would trap keyboard users
    // inside it.
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), table);

    table->setFocus();
    // The answer is no, so the key is shown to ask first and both persons stay.
    QuestionRecorder questions(false);
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_EQ(questions.Questions().size(), 1u);
    EXPECT_EQ(questions.Questions()[0].rfind("Delete person 1, Grace?", 0), 0u);
    EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(PersonsWindowTest, SearchFiltersAsOneTypesWithACountAndColumnsSort) {
    PersonsWindow window(m_locations);
    window.show();
    // Asks the window for its own focus widget, which does not require the window to be active.
    EXPECT_EQ(window.focusWidget(), Part<QLineEdit>(window, "search")) << "typing searches";
    QLabel* count = Part<QLabel>(window, "count");
    QTableView* table = Part<QTableView>(window, "persons");
    EXPECT_EQ(count->text(), "2 persons");
    // Reads the table's own model, where the filter and the sort order take effect.
    const auto shownNames = [&] {
        std::vector<QString> names;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            names.push_back(table->model()->index(row, PersonsModel::kName).data().toString());
        return names;
    };
    QLineEdit* search = Part<QLineEdit>(window, "search");
    // Upper case on purpose: the search ignores case, so "EIL" finds Eileen and leaves Grace out.
    QTest::keyClicks(search, "EIL");
    EXPECT_EQ(shownNames(), std::vector<QString>{"Eileen"});
    EXPECT_EQ(count->text(), "1 of 2 shown");
    Retype(search, "1");  // the id
    EXPECT_EQ(shownNames(), std::vector<QString>{"Grace"});
    Retype(search, "nobody");
    EXPECT_EQ(count->text(), "0 of 2 shown");
    // An empty search lifts the filter, and the count returns from "0 of 2 shown" to its plain
    // form.
    Retype(search, "");
    EXPECT_EQ(count->text(), "2 persons");

    // Clicks 5 pixels into the name column's header. The first click sorts ascending, which turns
    // the stored order Grace, Eileen round.
    QTest::mouseClick(
        table->horizontalHeader()->viewport(), Qt::LeftButton, {},
        QPoint(table->horizontalHeader()->sectionViewportPosition(PersonsModel::kName) + 5, 5));
    EXPECT_EQ(shownNames(), (std::vector<QString>{"Eileen", "Grace"}));
    // The clear button's fade has no parent and would outlive the window it runs on.
    QTest::qWait(400);
}

TEST_F(PersonsWindowTest, PreferredSizeShowsTwelvePersons) {
    PersonsWindow window(m_locations);
    window.resize(window.PreferredSize());
    window.show();
    QTableView* table = Part<QTableView>(window, "persons");
    // Measured on the viewport, which leaves out the header: there has to be room for 12 rows of
    // the default height.
    EXPECT_GE(table->viewport()->height(), 12 * table->verticalHeader()->defaultSectionSize());
}
// A list too long to be read at once: Grace and Eileen, then persons 3 to 6002 ("Person 3", ...),
// stored as rows alone (their files are no matter to the list).
class PersonsLargeListTest : public PersonsWindowTest {
protected:
    // Ids run from 1 without gaps, so this is both the number of persons and the last id, and the
    // person in row n of the unsorted list has id n + 1.
    static constexpr int kPersons = 6002;

    void SetUp() override {
        // The base has to run first, as it makes the work copy and sets the path opened here.
        PersonsWindowTest::SetUp();
        DbConnection db;
        db.Open(m_locations.dbPath.c_str());
        // A single transaction spares a commit for each of the 6000 inserts; the rows become
        // visible to the window's connection with the Commit at the end.
        DbTransaction transaction(db);
        DbPreparedStatement insert = db.PrepareStatement(
            "insert into facedata(id,threshold,name,address,occupation,otherinfo) "
            "values(?,1.0,?,'Street','Job','');");
        for (int id = 3; id <= kPersons; ++id) {
            // Kept in a variable because the bound pointer has to stay valid until Execute has
            // used it.
            const std::string name = "Person " + std::to_string(id);
            insert.BindInt(1, id);
            insert.BindText(2, name.c_str());
            insert.Execute();
        }
        transaction.Commit();
    }

    static bool ReadToTheEnd(PersonsWindow& window) {
        // Waiting runs the event loop, which is what carries the reading forward. The result is
        // false if ten seconds pass before the end.
        return QTest::qWaitFor([&] { return window.Model().AllRead(); }, 10'000);
    }

    // The ids the window's model holds, in its order.
    static std::vector<int> ModelIds(PersonsWindow& window) {
        std::vector<int> ids;
        for (int row = 0; row < window.Model().rowCount(); ++row)
            ids.push_back(window.Model().Person(row).id);
        return ids;
    }

    std::vector<int> StoredIds() const {
        std::vector<int> ids;
        for (const PersonRow& person : Stored()) ids.push_back(person.id);
        return ids;
    }
};

TEST_F(PersonsLargeListTest, ShowsTheFirstRowsAtOnceAndReadsTheRestAsTheWindowRuns) {
    PersonsWindow window(m_locations);
    window.show();
    // Before the event loop has run once: the first page, its first person selected.
    const int firstPage = window.Model().rowCount();
    // More rows than the twelve the preferred size has room for, yet not the whole list, so the
    // reading is seen to be split.
    EXPECT_GT(firstPage, 12);
    EXPECT_LT(firstPage, kPersons);
    EXPECT_EQ(Part<QLineEdit>(window, "name")->text(), "Grace");
    QTableView* table = Part<QTableView>(window, "persons");
    EXPECT_EQ(table->model()->index(1, PersonsModel::kName).data().toString(), "Eileen");

    ASSERT_TRUE(ReadToTheEnd(window));
    // Equal lists of ids show that no person was skipped, repeated or misplaced where one page
    // follows another.
    EXPECT_EQ(ModelIds(window), StoredIds());
    EXPECT_EQ(Part<QLabel>(window, "count")->text(), "6002 persons");
    EXPECT_EQ(Part<QLineEdit>(window, "name")->text(), "Grace") << "the selection stayed";
    EXPECT_FALSE(Part<QProgressBar>(window, "reading")->isVisible());
    EXPECT_FALSE(Part<QPushButton>(window, "cancelreading")->isVisible());
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{});
}

TEST_F(PersonsLargeListTest, AReadingOverHalfASecondShowsItsProgressWithCancel) {
    PersonsWindow window(m_locations);
    window.show();
    auto* progress = Part<QProgressBar>(window, "reading");
    EXPECT_FALSE(progress->isVisible());
    // The next page is read after the half second, as after a slow first page.
    QTest::qSleep(600);
    // The sleep before this handles no events, so the half second passes without any reading; this
    // call then lets the next page and the progress display happen.
    QApplication::processEvents();
    // The progress can be checked only while rows are outstanding, so a reading that has already
    // finished ends the test here.
    ASSERT_FALSE(window.Model().AllRead());
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(Part<QPushButton>(window, "cancelreading")->isVisible());
    EXPECT_EQ(progress->value(), window.Model().rowCount());
    EXPECT_EQ(progress->maximum(), kPersons);
    ASSERT_TRUE(ReadToTheEnd(window));
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(Part<QPushButton>(window, "cancelreading")->isVisible());
}

TEST_F(PersonsLargeListTest, CancelStopsTheReadingAndLeavesThePersonsRead) {
    PersonsWindow window(m_locations);
    window.show();
    // click() works on a button that is not visible, unlike a simulated mouse click, and this one
    // appears only once a reading has become slow.
    Part<QPushButton>(window, "cancelreading")->click();
    // Gives a reading that was still scheduled the chance to run; the checks below would then see
    // it finish.
    QTest::qWait(50);
    const int read = window.Model().rowCount();
    EXPECT_LT(read, kPersons);
    EXPECT_FALSE(window.Model().AllRead());
    const std::vector<int> stored = StoredIds();
    // What remains is the beginning of the stored list, without gaps. The range is within bounds
    // because fewer rows were read than are stored.
    EXPECT_EQ(ModelIds(window), std::vector<int>(stored.begin(), stored.begin() + read));
    // The two numbers add up to 6002: with 200 persons read, for instance, the label says 5802
    // more are not read.
    EXPECT_EQ(
        Part<QLabel>(window, "count")->text().toStdString(),
        std::to_string(read) + " persons, " + std::to_string(kPersons - read) + " more not read");
    EXPECT_FALSE(Part<QProgressBar>(window, "reading")->isVisible());
    // What was read can still be searched.
    QTest::keyClicks(Part<QLineEdit>(window, "search"), "EIL");
    EXPECT_EQ(Part<QLabel>(window, "count")->text().toStdString(),
              "1 of " + std::to_string(read) + " shown, " + std::to_string(kPersons - read) +
                  " more not read");
    QTest::qWait(400);  // the search's clear button fades
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{});
}

TEST_F(PersonsLargeListTest, SearchAndSortChosenDuringTheReadHoldForThePersonsReadLater) {
    PersonsWindow window(m_locations);
    window.show();
    QTableView* table = Part<QTableView>(window, "persons");
    // Sort order and search text are both set while most rows are still to come, so each later
    // page has to be filtered and put in its place.
    table->sortByColumn(PersonsModel::kName, Qt::DescendingOrder);
    QTest::keyClicks(Part<QLineEdit>(window, "search"), "person 1");
    ASSERT_FALSE(window.Model().AllRead()) << "typed before the list was read";
    ASSERT_TRUE(ReadToTheEnd(window));

    // Worked out from the database with the same rules, ignoring case, instead of being taken from
    // the window.
    std::vector<QString> expected;
    for (const PersonRow& person : Stored()) {
        const QString name = QString::fromStdString(person.details.name);
        if (name.contains("person 1", Qt::CaseInsensitive)) expected.push_back(name);
    }
    // The order is that of text and not of numbers: descending, "Person 1990" is followed by
    // "Person 199" and then "Person 1989". The matching names are all different, so the result
    // does not depend on how std::sort treats equals.
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) > 0;
    });
    std::vector<QString> shown;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        shown.push_back(table->model()->index(row, PersonsModel::kName).data().toString());
    EXPECT_EQ(shown, expected);
    // 10 to 19, 100 to 199 and 1000 to 1999, the last of them read on the last page but one.
    EXPECT_EQ(Part<QLabel>(window, "count")->text(), "1110 of 6002 shown");
    QTest::qWait(400);  // the search's clear button fades
}

TEST_F(PersonsLargeListTest, ChangesDuringTheReadLeaveTheListAsStored) {
    PersonsWindow window(m_locations);
    window.show();
    // Another program deletes a person not read yet.
    {
        DbConnection db;
        db.Open(m_locations.dbPath.c_str());
        ASSERT_TRUE(PersonStore(db, m_locations.imagesPath).DeletePerson(2000));
    }
    // The operator saves Grace's address and deletes Eileen, both before the list is read.
    QuestionRecorder questions(true);
    Retype(Part<QLineEdit>(window, "address"), "Elsewhere");
    QTest::mouseClick(Part<QPushButton>(window, "save"), Qt::LeftButton);
    QTableView* table = Part<QTableView>(window, "persons");
    table->selectRow(1);
    ASSERT_EQ(Part<QLineEdit>(window, "name")->text(), "Eileen");
    QTest::mouseClick(Part<QPushButton>(window, "delete"), Qt::LeftButton);
    // Confirms that the save and the deletion both fell within the reading; otherwise the test
    // would show nothing about changes during it.
    ASSERT_FALSE(window.Model().AllRead());
    ASSERT_TRUE(ReadToTheEnd(window));

    const std::vector<int> stored = StoredIds();
    // Person 2000 and Eileen are gone, so 6002 - 2 = 6000 remain.
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(kPersons - 2));
    // Rows have vanished both before and after the point the reading had reached. A position
    // counted in rows would slip by one here and skip a person.
    EXPECT_EQ(ModelIds(window), stored);
    // RowOf gives -1 for an id that is not in the list, so Eileen has not come back with a later
    // page.
    EXPECT_EQ(window.Model().RowOf(2), -1);
    EXPECT_EQ(window.Model().index(0, PersonsModel::kAddress).data().toString(), "Elsewhere");
    EXPECT_EQ(Stored()[0].details.address, "Elsewhere");
    EXPECT_EQ(Part<QLabel>(window, "count")->text(), "6000 persons");
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{});
}
TEST_F(PersonsLargeListTest, AListReadAgainSelectsThePersonShownOnceItIsRead) {
    PersonsWindow window(m_locations);
    window.show();
    ASSERT_TRUE(ReadToTheEnd(window));
    QTableView* table = Part<QTableView>(window, "persons");
    // The last row, id 6002, is among the last to be read, so reading the list again cannot find
    // this person on the first page.
    table->selectRow(kPersons - 1);
    ASSERT_EQ(Part<QLineEdit>(window, "name")->text(), "Person 6002");
    // Another program renames the person, so the save is refused and the list read again.
    {
        DbConnection db;
        db.Open(m_locations.dbPath.c_str());
        // The details are name, address, occupation and other information, in that order; only the
        // name differs from the stored row.
        ASSERT_TRUE(PersonStore(db, m_locations.imagesPath)
                        .UpdateDetails(kPersons, {"Renamed", "Street", "Job", ""}));
    }
    Retype(Part<QLineEdit>(window, "address"), "Elsewhere");
    QTest::mouseClick(Part<QPushButton>(window, "save"), Qt::LeftButton);
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    EXPECT_EQ(m_messages.Messages()[0].rfind("Person 6002 has been changed or replaced", 0), 0u);
    // The second reading has begun but not reached the end, so the person to be selected is not
    // there yet.
    ASSERT_FALSE(window.Model().AllRead());
    ASSERT_TRUE(ReadToTheEnd(window));
    // The fields now hold the stored values: the other program's name is shown, and the refused
    // address "Elsewhere" has been dropped.
    EXPECT_EQ(Part<QLineEdit>(window, "name")->text(), "Renamed");
    EXPECT_EQ(Part<QLineEdit>(window, "address")->text(), "Street");
    EXPECT_EQ(Stored().back().details.address, "Street");
}

// Cancels at once, keeping what the operation said it does.
class CancellingProgress {
public:
    // The handler keeps a pointer to this object, which must therefore stay where it is until the
    // destructor puts the previous handler back.
    CancellingProgress()
        : m_previous(SetProgressHandler([this](const std::string& what) {
              m_operations.push_back(what);
              return std::make_unique<Cancel>();
          })) {}
    ~CancellingProgress() { SetProgressHandler(std::move(m_previous)); }

    const std::vector<std::string>& Operations() const { return m_operations; }

private:
    struct Cancel : ProgressDisplay {
        // Returning false asks the running operation to stop, here at its first report.
        bool Update(std::int64_t, std::int64_t) override { return false; }
    };
    // Declared before m_previous, whose initialiser installs the handler, so the list already
    // exists when the handler can first be called.
    std::vector<std::string> m_operations;
    ProgressHandler m_previous;
};

TEST_F(PersonsLargeListTest, SortedDuringTheReadTheRestIsWaitedForWithACancelThatKeepsTheOrder) {
    PersonsWindow window(m_locations);
    window.show();
    // Installed before the sort, which starts the operation that gets cancelled.
    CancellingProgress progress;
    QTableView* table = Part<QTableView>(window, "persons");
    table->sortByColumn(PersonsModel::kName, Qt::AscendingOrder);
    QTest::qWait(50);
    // Exactly one entry: after the cancel, the wait is not started a second time while events run.
    EXPECT_EQ(progress.Operations(), std::vector<std::string>{"Reading the persons to sort them"});
    const int read = window.Model().rowCount();
    EXPECT_LT(read, kPersons);
    EXPECT_FALSE(window.Model().AllRead());
    std::vector<QString> shown;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        shown.push_back(table->model()->index(row, PersonsModel::kName).data().toString());
    EXPECT_EQ(shown.size(), static_cast<std::size_t>(read));
    // The comparison is strict, as is_sorted requires, and ignores case like the table's own
    // order. The rows read before the cancel stay sorted by name.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }));
    // The cancel ends the reading too, so the label counts what is missing just as after the
    // window's own cancel button.
    EXPECT_EQ(
        Part<QLabel>(window, "count")->text().toStdString(),
        std::to_string(read) + " persons, " + std::to_string(kPersons - read) + " more not read");
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{});
}

}  // namespace
