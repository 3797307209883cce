/*
 * Checks the shortening of overlong words in message texts and the message box that shows them.
 * The shortening is tested as a plain text function; the box is opened for real and read by a
 * timer that runs in its event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/QtMessageBox.h"

namespace {

struct ShortenCase {
    const char* name;
    QString text;
    // Since empty means unchanged, a case cannot expect an empty result for a text that is not
    // empty.
    QString expected;  // empty: shown as it is
};

void PrintTo(const ShortenCase& c, std::ostream* os) { *os << c.name; }

class ShortenLongWordsTest : public testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenLongWordsTest, KeepsStartAndFileNameOfWordsLongerThanALine) {
    const QString shown = ShortenLongWords(GetParam().text);
    const QString expected = GetParam().expected.isEmpty() ? GetParam().text : GetParam().expected;
    EXPECT_EQ(shown.toStdString(), expected.toStdString());
}

const QString kLongFolder = "/home/" + QString(5000, 'd');
// Each of these letters is one QChar but two bytes in UTF-8, so a limit counted in bytes would cut
// at another place.
const QString kAccented = QString::fromUtf8("/photos/") + QString(100, QChar(0xe9));

// Shortened words come out 80 characters long. Without a long file name the split is 39 + 1 + 40:
// "/home/" and 33 letters, the ellipsis, then 32 letters and "/ann.jpg". With a long last part it
// is 19 + 1 + 60: "/x/" and 16 letters, the ellipsis, then 56 letters and ".jpg".
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortenLongWordsTest,
    testing::Values(
        ShortenCase{"ShortTextAsItIs", "Could not read picture: /home/ann/photo.jpg", ""},
        ShortenCase{"EightyCharactersAsTheyAre", QString(80, 'x'), ""},
        ShortenCase{"FiveThousandCharacterPathKeepsTheFileName",
                    "Could not read picture: " + kLongFolder + "/ann.jpg\nTry another one.",
                    "Could not read picture: /home/" + QString(33, 'd') + QChar(0x2026) +
                        QString(32, 'd') + "/ann.jpg\nTry another one."},
        ShortenCase{"LongFileNameKeepsItsEnd", "/x/" + QString(200, 'n') + ".jpg",
                    "/x/" + QString(16, 'n') + QChar(0x2026) + QString(56, 'n') + ".jpg"},
        ShortenCase{"TwoLongWordsEachShortened", QString(90, 'a') + " and " + QString(90, 'b'),
                    QString(39, 'a') + QChar(0x2026) + QString(40, 'a') + " and " +
                        QString(39, 'b') + QChar(0x2026) + QString(40, 'b')},
        ShortenCase{
            "CharactersNotBytes", kAccented,
            "/photos/" + QString(11, QChar(0xe9)) + QChar(0x2026) + QString(60, QChar(0xe9))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QtMessageBox, IsTitledWithTheProgramsNameAndKeepsTheFullTextInItsDetails) {
    const std::string text = "Could not read picture: " + kLongFolder.toStdString() + "/ann.jpg";
    QString title, shown, details;
    // Queued first because ShowQtMessageBox blocks; accepting the box is what lets it return.
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                title = box->windowTitle();
                shown = box->text();
                details = box->detailedText();
                box->accept();
            }
        }
    });
    ShowQtMessageBox(text);
    EXPECT_EQ(title, "Orvanta");
    EXPECT_TRUE(shown.endsWith("/ann.jpg")) << shown.toStdString();
    // The words before the path take 24 characters with their spaces, and the path at most 80.
    EXPECT_LE(shown.size(), 24 + 80);
    EXPECT_EQ(details.toStdString(), text);
}

}  // namespace
