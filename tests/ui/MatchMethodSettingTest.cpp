/*
 * Checks that the recognition method chosen in the Recognize dialog's system menu is ticked,
 * stored in the settings and picked up by the next dialog. The fixture redirects the settings to a
 * temporary folder and prepares a cascade file and a database without persons; RunDialog then
 * opens a dialog on them and lets a script act inside it. The setting is the link between one
 * dialog and the next.
 */
#include "ui/MatchMethodSetting.h"

#include <gtest/gtest.h>

#include <QSettings>

#include "common/DialogScript.h"
#include "common/Enrolment.h"
#include "common/MessageRecorder.h"
#include "common/RecordingImageWindows.h"
#include "common/TempDir.h"
#include "db/DbConnection.h"
#include "persons/PersonStore.h"
#include "platform/DialogWindow.h"
#include "ui/Recognize.h"

namespace {

constexpr unsigned kEigenCommand = 0x100;
constexpr unsigned kLbpCommand = 0x110;

// The settings of each test live in a folder of its own, never in the user's.
class MatchMethodSettingTest : public testing::Test {
protected:
    MatchMethodSettingTest() {
        // The path applies to QSettings objects created afterwards, so it is set before anything
        // loads or saves a method.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_settings.Path().string()));
        const std::string cascade = CopyCascadeInto(m_folder.Path());
        DbConnection db;
        db.Open((m_folder.Path() / "face.db").c_str());
        PersonStore(db, (m_folder.Path() / "images/").string()).CreateMissingTables();
        m_cascade = cascade;
    }

    // Opens the Recognize dialog, runs the script and closes it; the method it ended with.
    MatchMethod RunDialog(const std::function<void(CRecognize&, QWidget*)>& script) {
        CRecognize dialog;
        dialog.m_strCascadePath = m_cascade;
        RunScripted(dialog, [&](QWidget* window) { script(dialog, window); });
        // The dialog object outlives its window, so the method can still be read after the script
        // has ended.
        return dialog.m_method;
    }

    // Returns the id of the first ticked item, or 0 when none is ticked, which equals neither
    // command.
    static unsigned Checked(CRecognize& dialog) {
        for (const CMenu::Item& item : dialog.GetSystemMenu()->Items())
            if (item.flags & MF_CHECKED) return item.id;
        return 0;
    }

    // Constructed before the constructor body runs, which already needs both paths.
    TempDir m_settings, m_folder;
    std::string m_cascade;
    MessageRecorder m_messages;
    RecordingImageWindows m_windows;
};

TEST_F(MatchMethodSettingTest, EigenUntilChosenAndUnknownNamesReadAsEigen) {
    EXPECT_EQ(LoadMatchMethod(), MatchMethod::Eigen);
    SaveMatchMethod(MatchMethod::Lbp);
    EXPECT_EQ(LoadMatchMethod(), MatchMethod::Lbp);
    // Writes the key directly to plant a name that SaveMatchMethod was not given. The temporary
    // ends with the statement, so the value is set before the next load.
    QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta"))
        .setValue("recognition/method", "fisher");
    EXPECT_EQ(LoadMatchMethod(), MatchMethod::Eigen);
}

TEST_F(MatchMethodSettingTest, SystemMenuChoiceIsCheckedKeptAndUsedByTheNextDialog) {
    const MatchMethod chosen = RunDialog([](CRecognize& dialog, QWidget* window) {
        EXPECT_EQ(dialog.m_method, MatchMethod::Eigen);
        EXPECT_EQ(Checked(dialog), kEigenCommand);
        // Emitting the signal stands for choosing the menu item; the tick is expected to have
        // moved by the time it returns.
        emit static_cast<DialogWindow*>(window)->sysCommandRequested(kLbpCommand);
        EXPECT_EQ(Checked(dialog), kLbpCommand);
    });
    EXPECT_EQ(chosen, MatchMethod::Lbp);
    EXPECT_EQ(LoadMatchMethod(), MatchMethod::Lbp);

    // A new dialog object, so it starts with Lbp because the first one stored it. Choosing Eigen
    // here shows that the setting also changes back.
    const MatchMethod next = RunDialog([](CRecognize& dialog, QWidget* window) {
        EXPECT_EQ(dialog.m_method, MatchMethod::Lbp);
        EXPECT_EQ(Checked(dialog), kLbpCommand);
        emit static_cast<DialogWindow*>(window)->sysCommandRequested(kEigenCommand);
    });
    EXPECT_EQ(next, MatchMethod::Eigen);
    EXPECT_EQ(LoadMatchMethod(), MatchMethod::Eigen);
    EXPECT_TRUE(m_messages.Messages().empty());
}

}  // namespace
