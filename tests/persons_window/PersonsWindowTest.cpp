/*
 * Drives the persons window through its widgets and model, then compares what it shows with what
 * face.db and the images folder hold. Two persons are enrolled into a gallery folder shared by a
 * suite, and each test copies that folder before it builds a window, so an edit or deletion cannot
 * leak into the next test. Message texts and delete questions go to recorders instead of an
 * operator. A test first shapes the copied files, then builds the window, acts on it, and reads
 * the database back through a connection of its own.
 */
#include "ui/PersonsWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "common/TempDir.h"
#include "db/DbConnection.h"
#include "face/FileLocations.h"
#include "persons/Enrolment.h"
#include "persons/PersonStore.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"

namespace {

namespace fs = std::filesystem;

// Answers every question with the given answer and keeps the questions.
class QuestionRecorder {
public:
    // SetQuestionHandler hands back the handler it replaces, which is kept for the destructor. The
    // new handler holds this object's address, so the recorder must stay where it was built while
    // it is installed.
    explicit QuestionRecorder(bool answer)
        : m_previous(SetQuestionHandler([this, answer](const std::string& text) {
              m_questions.push_back(text);
              return answer;
          })) {}
    // Puts the former handler back; otherwise a later question would call a lambda that points at
    // a dead recorder.
    ~QuestionRecorder() { SetQuestionHandler(std::move(m_previous)); }

    const std::vector<std::string>& Questions() const { return m_questions; }

private:
    // Declared before m_previous so that the list already exists when the initialiser of
    // m_previous installs the handler that fills it.
    std::vector<std::string> m_questions;
    QuestionHandler m_previous;
};

// Enrolled once for the suite: Grace (id 1) and Eileen (id 2); each test works on a copy.
class PersonsWindowTest : public testing::Test {
protected:
    // Runs before the first test of a suite. The parameterised fixtures below inherit it, so each
    // of those suites enrols a gallery of its own. The ids are asserted because later tests build
    // on them: row + 1 is the id, and 1img.jpg and 2img.jpg are the photographs.
    static void SetUpTestSuite() {
        // The fixture's m_messages belongs to a test object, and none exists yet, so enrolment
        // needs its own recorder.
        MessageRecorder quiet;
        s_gallery = new TempDir;
        const std::string cascade = CopyCascadeInto(s_gallery->Path());
        const std::vector<std::string> photos = PersonPhotos(s_gallery->Path());
        ASSERT_EQ(EnrolPerson(cascade, WritePhotoSet(photos[0], s_gallery->Path(), "g"), "Grace"),
                  1);
        ASSERT_EQ(EnrolPerson(cascade, WritePhotoSet(photos[2], s_gallery->Path(), "e"), "Eileen"),
                  2);
    }
    static void TearDownTestSuite() { delete s_gallery; }

    void SetUp() override {
        // The recursive copy brings the images folder along. The locations are then derived from
        // the copied cascade file, so that the database and image paths lead into m_work and not
        // into the shared gallery.
        fs::copy(s_gallery->Path(), m_work.Path(), fs::copy_options::recursive);
        m_locations = DeriveFileLocations((m_work.Path() / kCascadeFileName).string());
    }

    template <typename Widget>
    static Widget* Part(PersonsWindow& window, const char* name) {
        // Finds a widget by its object name. EXPECT is used because the ASSERT macros return
        // without a value and so fit only void functions.
        Widget* part = window.findChild<Widget*>(name);
        EXPECT_NE(part, nullptr) << name;
        return part;
    }

    // The persons as face.db holds them now.
    std::vector<PersonRow> Stored() const {
        // Reads through a fresh connection, so the result shows what reached the file and not what
        // the window's model remembers.
        DbConnection db;
        db.Open(m_locations.dbPath.c_str());
        return PersonStore(db, m_locations.imagesPath).Persons();
    }

    // Replaces the text by key events, as an operator would. The separate Delete matters for an
    // empty text: keyClicks then types nothing, and the old content would otherwise stay.
    static void Retype(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    static inline TempDir* s_gallery = nullptr;
    TempDir m_work;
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
        // The photo column answers two roles: the display role gives the person's id and the
        // decoration role the thumbnail.
        EXPECT_EQ(model.index(row, PersonsModel::kPhoto).data().toInt(), row + 1);
        const QPixmap thumbnail =
            model.index(row, PersonsModel::kPhoto).data(Qt::DecorationRole).value<QPixmap>();
        EXPECT_FALSE(thumbnail.isNull()) << row;
        // The longer side is what the limit applies to, so portrait and landscape photographs are
        // both covered.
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
    // The photograph removed belongs to id 2, which is row 1. The window is built after the
    // removal, so it meets the gap while loading.
    PersonsWindow again(m_locations);
    EXPECT_EQ(again.Model().rowCount(), 2);
    EXPECT_TRUE(again.Model().index(1, PersonsModel::kPhoto).data(Qt::DecorationRole).isNull());
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{});
}

TEST_F(PersonsWindowTest, EditsTheSelectedPersonsDetails) {
    PersonsWindow window(m_locations);
    window.show();
    QTableView* table = Part<QTableView>(window, "persons");
    // A table takes mouse events in its viewport, and visualRect gives viewport coordinates, so
    // the click has to go there and not to the table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(window.Model().index(1, PersonsModel::kName)).center());
    QLineEdit* name = Part<QLineEdit>(window, "name");
    // Stops here if the click did not move the selection, since the edits below would then change
    // Grace.
    ASSERT_EQ(name->text(), "Eileen");
    // Typing leaves the cursor behind the trailing space, so the inserted accent completes the
    // name as the last character.
    Retype(name, "Eileen Collins ");
    // QTest types ASCII keys only; the accent comes as from an input method.
    name->insert(QString::fromUtf8("\xc3\xa9"));
    // An emptied field must be stored as empty text, not skipped as if it were unchanged.
    Retype(Part<QLineEdit>(window, "occupation"), "");
    QTest::mouseClick(Part<QPushButton>(window, "save"), Qt::LeftButton);

    const std::vector<PersonRow> stored = Stored();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].details.name, "Eileen Collins \xc3\xa9");
    EXPECT_EQ(stored[1].details.occupation, "");
    // Fields that were not touched, and the other person, must come through the save unaltered.
    EXPECT_EQ(stored[1].details.address, "address");
    EXPECT_EQ(stored[0].details.name, "Grace");
    // The list shows the new details and keeps the person selected.
    EXPECT_EQ(window.Model().index(1, PersonsModel::kName).data().toString(),
              QString::fromUtf8("Eileen Collins \xc3\xa9"));
    EXPECT_EQ(name->text(), QString::fromUtf8("Eileen Collins \xc3\xa9"));
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{});
}

struct DeleteCase {
    const char* name;
    bool answer;
};

// Names the case in test listings.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class PersonsDeleteTest : public PersonsWindowTest,
                          public testing::WithParamInterface<DeleteCase> {};

TEST_P(PersonsDeleteTest, DeletesOnlyWhenConfirmed) {
    PersonsWindow window(m_locations);
    window.show();
    // Has to be installed before the click, because the click is what asks the question.
    QuestionRecorder questions(GetParam().answer);
    QTest::mouseClick(Part<QPushButton>(window, "delete"), Qt::LeftButton);

    ASSERT_EQ(questions.Questions().size(), 1u);
    // rfind with position 0 can match only at the start, so this tests how the question begins and
    // leaves the rest open.
    EXPECT_EQ(questions.Questions()[0].rfind("Delete person 1, Grace?", 0), 0u)
        << questions.Questions()[0];
    const std::vector<PersonRow> stored = Stored();
    const bool kept = !GetParam().answer;
    ASSERT_EQ(stored.size(), kept ? 2u : 1u);
    // With "Yes" Grace is gone and the first row left is Eileen, id 2; with "No" both rows remain
    // and the first is still id 1.
    EXPECT_EQ(stored[0].id, kept ? 1 : 2);
    EXPECT_EQ(fs::exists(m_work.Path() / "images" / "1img.jpg"), kept);
    EXPECT_EQ(window.Model().rowCount(), kept ? 2 : 1);
    // After a deletion the fields move on to the person who is left.
    EXPECT_EQ(Part<QLineEdit>(window, "name")->text(), kept ? "Grace" : "Eileen");
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Answers, PersonsDeleteTest,
                         testing::Values(DeleteCase{"Yes", true}, DeleteCase{"No", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnusableCase {
    const char* name;
    // Damages the test's copy of the database; it runs before the window is built.
    std::function<void(const std::string& dbPath)> spoil;
    const char* before;  // the message box begins with these texts around the face.db path
    const char* after;
};

// Names the case in test listings.
void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

class PersonsUnusableTest : public PersonsWindowTest,
                            public testing::WithParamInterface<UnusableCase> {};

TEST_P(PersonsUnusableTest, IsAMessageBoxAndAnEmptyList) {
    GetParam().spoil(m_locations.dbPath);
    PersonsWindow window(m_locations);
    window.show();
    EXPECT_EQ(window.Model().rowCount(), 0);
    // Asserted because the next line reads the first message.
    ASSERT_EQ(m_messages.Messages().size(), 1u);
    const std::string& message = m_messages.Messages()[0];
    EXPECT_EQ(message.rfind(GetParam().before + m_locations.dbPath + GetParam().after, 0), 0u)
        << message;
    EXPECT_FALSE(Part<QPushButton>(window, "delete")->isEnabled());
    EXPECT_FALSE(Part<QPushButton>(window, "save")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PersonsUnusableTest,
    testing::Values(UnusableCase{"NotADatabase",
                                 [](const std::string& db) {
                                     // The temporary stream is closed at the end of the statement,
                                     // so the 4096 bytes are in the file before the window opens
                                     // it.
                                     std::ofstream(db, std::ios::binary | std::ios::trunc)
                                         << std::string(4096, 'x');
                                 },
                                 "The database ", " could not be used:\n"},
                    UnusableCase{"ForeignTables",
                                 [](const std::string& db) {
                                     // The enrolled database goes first, so that the table below
                                     // is created in a new one. The result can be opened, but its
                                     // facedata has just an id and a name, which leads to the
                                     // second message text.
                                     std::filesystem::remove(db);
                                     DbConnection connection;
                                     connection.Open(db.c_str());
                                     connection.RunStatement(
                                         "create table facedata(id int, name text)");
                                 },
                                 "The persons of ", " cannot be shown:\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PersonsWindowTest, NoDatabaseIsNoPersonAndCreatesNone) {
    fs::remove(m_locations.dbPath);
    fs::remove_all(m_locations.imagesPath);
    // The window is not even shown: building it must neither create face.db nor report the missing
    // files.
    PersonsWindow window(m_locations);
    EXPECT_EQ(window.Model().rowCount(), 0);
    EXPECT_FALSE(fs::exists(m_locations.dbPath));
    EXPECT_EQ(m_messages.Messages(), std::vector<std::string>{});
}

}  // namespace
