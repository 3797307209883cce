/*
 * Drives enrol-folder over trees of person folders and checks the report as text and as JSON
 * lines, the stored persons, the exit codes and the progress bar. Each test starts from a fresh
 * copy of an empty gallery with an empty folder "tree" in it, fills that tree with photos and runs
 * the tool there. The report gives a line for each photo looked at and then one for the person, in
 * name order, so the tests find a person's line by counting. The bar needs standard error to be a
 * terminal, which a pseudo-terminal stands in for.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/CliRun.h"
#include "common/JsonLines.h"
#include "common/PhotoSet.h"
#include "common/SuiteGalleryTest.h"

namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the file is complete when the
// tool reads it.
void Write(const fs::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
}

class EnrolFolderTest : public SuiteGalleryTest {
protected:
    static void SetUpTestSuite() { EnrolForSuite({}); }

    // The tree is created empty here: Person makes a single folder level and would fail without
    // it, and FolderErrors needs a tree without persons.
    void SetUp() override {
        CopyToWork();
        fs::create_directory(m_tree);
    }

    // A person's folder holding the photos under the given names.
    fs::path Person(const std::string& name, const std::vector<std::string>& photos,
                    const std::vector<std::string>& names) {
        const fs::path folder = m_tree / name;
        fs::create_directory(folder);
        // Photo i is copied to names[i], so names must be at least as long as photos. The copies
        // keep their content whatever extension the new name has.
        for (std::size_t i = 0; i < photos.size(); ++i) fs::copy_file(photos[i], folder / names[i]);
        return folder;
    }

    static std::vector<std::string> Training(const PhotoSet& set) {
        // Returns a copy, so a caller may append to the list or replace a photo without touching
        // the suite's set.
        return {set.training.begin(), set.training.end()};
    }

    // The tree of the report test: persons that enrol, and one for each way of failing.
    void MakeTree() {
        // Names in rising order, so that picture number i in a message is the file p<i>.jpg.
        const std::vector<std::string> names{"p1.jpg", "p2.jpg", "p3.jpg",
                                             "p4.jpg", "p5.jpg", "p6.jpg"};
        Person("Eileen Collins", Training(s_eileen), names);
        // Seven photos: the probe comes last in name order and is not used.
        std::vector<std::string> grace = Training(s_grace);
        grace.push_back(s_grace.probe);
        std::vector<std::string> graceNames = names;
        graceNames.push_back("p7.jpg");
        const fs::path graceFolder = Person("grace", grace, graceNames);
        Write(graceFolder / "details.json",
              R"({"name": "Grace Hopper", "address": "Arlington", "occupation": "admiral",)"
              R"( "otherinfo": "COBOL \u00e9"})");
        // Neither a photo nor the details file: it must leave no trace in the report.
        Write(graceFolder / "notes.txt", "not a photo");
        std::vector<std::string> messi = Training(s_messi);
        // Index 2 is the third photo, so the report names picture 3 and p3.jpg. The other five
        // keep their faces, which shows that they are still looked at after the failure.
        messi[2] = TestData("fruits.jpg");
        Person("messi", messi, names);
        // The last three photos of the list, past the one replaced above. All three show a face,
        // so their number is the sole reason for skipping the person.
        Person("short", std::vector<std::string>(messi.begin() + 3, messi.end()),
               {"1.jpg", "2.jpg", "3.jpg"});
        // The inner braces hold two iterators and thus a range, the three photos grace[3] to
        // grace[5], not a list of two paths. With the three bad files below the folder has six
        // photos, so it passes the count and is skipped for reading, not for being short.
        const fs::path unreadable = Person("unreadable", {grace.begin() + 3, grace.begin() + 6},
                                           {"d.JPEG", "e.png", "f.bmp"});
        // The bad files are named a, b and c to sort before the good d, e and f. The skip reason
        // therefore names picture 1, while the report goes on to show the faces found in the last
        // three.
        Write(unreadable / "a.jpg", "text, not a picture");
        Write(unreadable / "b.png", "");
        // A JPEG cut at half its length.
        std::ifstream in(grace[2], std::ios::binary);
        // The two iterators read the whole file; the empty braces are the end iterator.
        const std::string jpeg{std::istreambuf_iterator<char>(in), {}};
        Write(unreadable / "c.jpg", jpeg.substr(0, jpeg.size() / 2));
        // Hidden folders are not persons.
        Person(".thumbnails", Training(s_grace), names);
    }

    // Initialised from m_work, which belongs to the base class and so exists already.
    fs::path m_tree = m_work.Path() / "tree";
};

// The whole output is compared, so a line too many fails as well: notes.txt, p7.jpg and the hidden
// folder must not appear. "Eileen Collins" comes first because a capital letter sorts before the
// small ones.
TEST_F(EnrolFolderTest, ReportsEveryPhotoAndPersonAndEnrolsTheGoodOnes) {
    MakeTree();
    // The tree is given as a relative path, and the skip reasons repeat it that way, as in
    // tree/messi/p3.jpg.
    CliRun run = RunCli(m_work.Path(), {"enrol-folder", "tree"});
    // Some persons were skipped, hence 1, even though two were enrolled.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(
        run.out,
        "Eileen Collins/p1.jpg: found a face\n"
        "Eileen Collins/p2.jpg: found a face\n"
        "Eileen Collins/p3.jpg: found a face\n"
        "Eileen Collins/p4.jpg: found a face\n"
        "Eileen Collins/p5.jpg: found a face\n"
        "Eileen Collins/p6.jpg: found a face\n"
        "Eileen Collins: enrolled as id 1\n"
        "grace/p1.jpg: found a face\n"
        "grace/p2.jpg: found a face\n"
        "grace/p3.jpg: found a face\n"
        "grace/p4.jpg: found a face\n"
        "grace/p5.jpg: found a face\n"
        "grace/p6.jpg: found a face\n"
        "grace: enrolled as id 2\n"
        "messi/p1.jpg: found a face\n"
        "messi/p2.jpg: found a face\n"
        "messi/p3.jpg: no face found\n"
        "messi/p4.jpg: found a face\n"
        "messi/p5.jpg: found a face\n"
        "messi/p6.jpg: found a face\n"
        "messi: skipped: No face was found in picture 3: tree/messi/p3.jpg\n"
        "short/1.jpg: found a face\n"
        "short/2.jpg: found a face\n"
        "short/3.jpg: found a face\n"
        "short: skipped: only 3 photos, 6 needed\n"
        "unreadable/a.jpg: unreadable: cannot be decoded (not a picture, damaged or truncated)\n"
        "unreadable/b.png: unreadable: empty file\n"
        "unreadable/c.jpg: unreadable: cannot be decoded (not a picture, damaged or truncated)\n"
        "unreadable/d.JPEG: found a face\n"
        "unreadable/e.png: found a face\n"
        "unreadable/f.bmp: found a face\n"
        "unreadable: skipped: Could not read picture 1: tree/unreadable/a.jpg\n");

    run = RunCli(m_work.Path(), {"list", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonArray persons = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array();
    // Must stop the test on a mismatch, since the two elements are read by index next.
    ASSERT_EQ(persons.size(), 2) << run.out;
    const QJsonObject eileen = persons[0].toObject(), grace = persons[1].toObject();
    EXPECT_EQ(Text(eileen["name"]), "Eileen Collins");
    // The text stored when a person has no details.json to give an address.
    EXPECT_EQ(Text(eileen["address"]), "No Address Entered");
    EXPECT_EQ(Text(grace["name"]), "Grace Hopper");
    EXPECT_EQ(Text(grace["address"]), "Arlington");
    EXPECT_EQ(Text(grace["occupation"]), "admiral");
    EXPECT_EQ(Text(grace["otherinfo"]), "COBOL \xc3\xa9");

    // The enrolled persons are the ones their photos show.
    run = RunCli(m_work.Path(), {"recognise", "--json", s_grace.probe});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Id 2 is grace: a skipped person takes no id, and the tree's order gives Eileen 1.
    EXPECT_EQ(JsonLines(run.out).at(0)["match"].toInt(), 2) << run.out;
}

// The same tree gives 7 + 7 + 7 + 4 + 7 = 32 lines. The closing lines of the five persons are
// therefore at index 6, 13, 20, 24 and 31, and the photo lines of "unreadable" begin at 25.
TEST_F(EnrolFolderTest, JsonLinesSayTheSame) {
    MakeTree();
    const CliRun run = RunCli(m_work.Path(), {"enrol-folder", "--json", m_tree.string()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<QJsonObject> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 32u) << run.out;
    EXPECT_EQ(Text(lines[0]["person"]), "Eileen Collins");
    // The photo is named relative to the tree, although the tree was given by its full path.
    EXPECT_EQ(Text(lines[0]["photo"]), "Eileen Collins/p1.jpg");
    EXPECT_EQ(Text(lines[0]["status"]), "face");
    EXPECT_FALSE(lines[0].contains("reason"));
    EXPECT_EQ(lines[6]["id"].toInt(), 1);
    EXPECT_EQ(Text(lines[13]["name"]), "Grace Hopper");
    EXPECT_EQ(Text(lines[16]["status"]), "no face");
    EXPECT_TRUE(lines[20]["id"].isNull());
    // rfind with position 0 can match just at the start, so 0 means "begins with". The path that
    // follows depends on the work folder and is left out.
    EXPECT_EQ(Text(lines[20]["skipped"]).rfind("No face was found in picture 3: ", 0), 0u);
    EXPECT_EQ(Text(lines[24]["skipped"]), "only 3 photos, 6 needed");
    EXPECT_EQ(Text(lines[25]["status"]), "unreadable");
    EXPECT_EQ(Text(lines[25]["reason"]), "cannot be decoded (not a picture, damaged or truncated)");
    EXPECT_EQ(Text(lines[26]["reason"]), "empty file");
    EXPECT_EQ(Text(lines[31]["person"]), "unreadable");
}

TEST_F(EnrolFolderTest, AllEnrolledExitsZero) {
    // The copies are named .png whatever the photos' own format.
    Person("eileen", Training(s_eileen), {"1.png", "2.png", "3.png", "4.png", "5.png", "6.png"});
    CliRun run = RunCli(m_work.Path(), {"enrol-folder", "tree"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("eileen: enrolled as id 1\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");

    // The persons' folders may lie in the working folder: its images/ is no person.
    const std::vector<std::string> inTree{"enrol-folder", "--data",        "tree",
                                          "--cascade",    ORVANTA_CASCADE, "tree"};
    // This run creates images/ in the tree; the next one must pass over it. The tree's database is
    // separate from the work folder's, so this run gives id 1 there and the next id 2.
    ASSERT_EQ(RunCli(m_work.Path(), inTree).exitCode, 0);
    ASSERT_TRUE(fs::is_directory(m_tree / "images"));
    run = RunCli(m_work.Path(), inTree);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("images"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("eileen: enrolled as id 2\n"), std::string::npos) << run.out;
}

struct DetailsCase {
    const char* name;
    const char* json;
    const char* reason;  // the start of the skip reason
};

// Names the case in test listings.
void PrintTo(const DetailsCase& c, std::ostream* os) { *os << c.name; }

// Values come from DetailsCase, while the empty gallery and the tree come from EnrolFolderTest.
class BadDetailsTest : public EnrolFolderTest, public testing::WithParamInterface<DetailsCase> {};

TEST_P(BadDetailsTest, SkipsOnlyThatPerson) {
    const std::vector<std::string> names{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"};
    // The photos are good ones, so the details file alone can be the reason for skipping "a".
    Write(Person("a", Training(s_grace), names) / "details.json", GetParam().json);
    Person("b", Training(s_eileen), names);
    const CliRun run = RunCli(m_work.Path(), {"enrol-folder", "--json", "tree"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::vector<QJsonObject> lines = JsonLines(run.out);
    // A person with bad details gets one line and no photo lines, and "b" gets 6 + 1: 8 in all. So
    // "a" is at index 0 and "b" at index 7.
    ASSERT_EQ(lines.size(), 8u) << run.out;
    EXPECT_EQ(Text(lines[0]["person"]), "a");
    EXPECT_TRUE(lines[0]["id"].isNull());
    // Compares the beginning alone, as the parser may add more about the error after it.
    EXPECT_EQ(Text(lines[0]["skipped"]).rfind(GetParam().reason, 0), 0u)
        << Text(lines[0]["skipped"]);
    // The skipped "a" used up no id.
    EXPECT_EQ(lines[7]["id"].toInt(), 1);
    EXPECT_EQ(Text(lines[7]["name"]), "b");
}

// Covers broken JSON, an empty file, and valid JSON of the wrong shape: an array, a number as the
// name, and a key the tool does not know.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDetailsTest,
    testing::Values(
        DetailsCase{"NotJson", "{\"name\": \"Grace\",", "details.json: parse error at line 1"},
        DetailsCase{"Empty", "", "details.json: parse error"},
        DetailsCase{"NotAnObject", "[\"Grace\"]", "details.json: expected an object of texts"},
        DetailsCase{"NotAText", "{\"name\": 3}", "details.json: \"name\" is not a text"},
        DetailsCase{"UnknownKey", "{\"info\": \"x\"}", "details.json: unknown key \"info\""}),
    [](const auto& info) { return std::string(info.param.name); });

// An existing tree without persons gives 1, a folder that does not exist gives 2 like a wrong
// command line. Neither may leave a database behind.
TEST_F(EnrolFolderTest, FolderErrors) {
    CliRun run = RunCli(m_work.Path(), {"enrol-folder", "tree"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "orvanta-cli enrol-folder: no person folders in tree\n");
    run = RunCli(m_work.Path(), {"enrol-folder", "nothing"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("orvanta-cli enrol-folder: no folder nothing\n", 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(m_work.Path() / "face.db"));
}

}  // namespace

namespace {

// Runs the tool with standard error on a pseudo-terminal and standard output into the file;
// returns what the terminal showed.
std::string RunWithTerminal(const fs::path& folder, const std::vector<std::string>& args,
                            const fs::path& out) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The text returned here holds no progress bar, so the calling test fails and shows it.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no terminal";
    // Copied into a string before the fork, as ptsname returns a buffer that a later call may
    // overwrite.
    const std::string terminal = ptsname(master);
    const pid_t child = fork();
    if (child == 0) {
        // Opened in the child alone. If the parent held this side too, its read loop would not end
        // when the tool exits.
        const int slave = open(terminal.c_str(), O_RDWR);
        // Opened before chdir, so a relative path would be taken from the test's folder, not the
        // tool's.
        const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (slave < 0 || file < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(slave, STDERR_FILENO);
        dup2(file, STDOUT_FILENO);
        // The pointers refer to the strings in args, which live until execv replaces the process.
        // execv needs the null pointer at the end.
        std::vector<char*> argv{const_cast<char*>(ORVANTA_CLI)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(ORVANTA_CLI, argv.data());
        // Reached when execv fails. _exit ends the child without running the test program's exit
        // handlers or flushing its copied buffers a second time.
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    // Reading ends with an error once the child has exited and the terminal has no writer.
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    // Waiting comes after reading: a tool that fills the terminal's buffer would block, and
    // waiting for it first would then not end.
    waitpid(child, nullptr, 0);
    close(master);
    return shown;
}

TEST_F(EnrolFolderTest, ProgressBarOnlyOnATerminal) {
    const std::vector<std::string> names{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"};
    // Five folders with the same photos: enough persons for the bar to move, at the price of
    // duplicate warnings from the second on.
    for (const char* person : {"a", "b", "c", "d", "e"}) Person(person, Training(s_grace), names);
    const std::string shown =
        RunWithTerminal(m_work.Path(), {"enrol-folder", "tree"}, m_work.Path() / "out.txt");
    // "\r" goes back to the start of the line and "\033[K" clears to its end, which is how each
    // state of the bar replaces the one before.
    EXPECT_NE(shown.find("\r\033[KEnrolling 5 persons ["), std::string::npos) << shown;
    EXPECT_NE(shown.find("] 4/5"), std::string::npos) << shown;
    // The bar is gone at the end (only the warnings of the same person enrolled again may
    // follow its last clearing), and the report went to standard output alone.
    const std::size_t cleared = shown.rfind("\r\033[K");
    // Takes the last clearing; the check below finds no bar text from there on. If the sequence is
    // missing altogether, the search has no starting point, so the test stops.
    ASSERT_NE(cleared, std::string::npos) << shown;
    EXPECT_EQ(shown.find("Enrolling", cleared), std::string::npos) << shown;
    std::ifstream in(m_work.Path() / "out.txt");
    const std::string out{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(out.find("e: enrolled as id 5\n"), std::string::npos) << out;
    // A carriage return in the file would mean that part of the bar went to standard output.
    EXPECT_EQ(out.find('\r'), std::string::npos) << out;
}

}  // namespace
