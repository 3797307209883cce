/*
 * Runs the persons window's export and import buttons against one gallery, with a replaced file
 * dialog supplying the path. One person is enrolled, a cancelled dialog is shown to do nothing,
 * and then the exported archive is imported again. Messages are recorded and compared at each
 * stage.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QPushButton>
#include <QTest>

#include "common/Enrolment.h"
#include "common/MessageRecorder.h"
#include "common/TempDir.h"
#include "face/FileLocations.h"
#include "platform/FileDialog.h"
#include "ui/PersonsWindow.h"

namespace {

namespace fs = std::filesystem;

// Answers every file dialog with the path, or as a cancelled one when it is empty.
class ChosenFile {
public:
    // The lambda keeps its own copy of the path, and the handler that was installed before is kept
    // for the destructor.
    explicit ChosenFile(std::string path)
        : m_previous(SetFileOpenHandler([path](unsigned) { return path; })) {}
    // Puts the earlier handler back, so two of these must end in the reverse order of their
    // creation.
    ~ChosenFile() { SetFileOpenHandler(std::move(m_previous)); }

private:
    FileOpenHandler m_previous;
};

void Click(PersonsWindow& window, const char* name) {
    auto* button = window.findChild<QPushButton*>(name);
    // A failed ASSERT leaves this helper, not the test that called it, and so prevents a click on
    // a null button.
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Export... writes the archive that Import... reads back, into the same window's gallery.
TEST(PersonsWindowArchiveTest, ExportThenImportShowsTheImportedPersons) {
    TempDir work;
    MessageRecorder messages;
    const std::string cascade = CopyCascadeInto(work.Path());
    const std::vector<std::string> photos = PersonPhotos(work.Path());
    ASSERT_EQ(EnrolPerson(cascade, WritePhotoSet(photos[0], work.Path(), "g"), "Grace"), 1);
    const FileLocations locations = DeriveFileLocations(cascade);
    PersonsWindow window(locations);
    window.show();
    const std::string archive = work.File("gallery.tar");
    // Drops what enrolment may have recorded, so the exact comparisons below see the window's
    // messages alone.
    messages.Clear();
    {
        const ChosenFile cancelled("");
        Click(window, "export");
        Click(window, "import");
    }
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_FALSE(fs::exists(archive));

    {
        const ChosenFile chosen(archive);
        Click(window, "export");
        ASSERT_EQ(messages.Messages(),
                  std::vector<std::string>{"1 person exported to " + archive + "."});
        Click(window, "import");
    }
    EXPECT_EQ(messages.Messages().back(), "1 person imported from " + archive + ".");
    // Import adds to the gallery instead of replacing it: Grace keeps id 1 and her imported copy
    // becomes id 2 in row 1.
    ASSERT_EQ(window.Model().rowCount(), 2);
    EXPECT_EQ(window.Model().Person(1).id, 2);
    EXPECT_EQ(window.Model().Person(1).details.name, "Grace");
}

}  // namespace
