// Hostile files, folder trees, texts and standard outputs through the built tool: nothing hangs,
// one odd person never stops enrol-folder, JSON always parses, text output keeps one line per
// record, and results that cannot be written are an error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/PhotoSet.h"
#include "common/SuiteGalleryTest.h"
#include "common/TempDir.h"
#include "common/TextLines.h"
#include "db/DbConnection.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Where the tool's standard output goes.
enum class Output { File, FullDevice, Closed };

// The defaults describe a run without a result: RunTool returns them as they are after killing the
// tool.
struct ToolRun {
    int exitCode = -1;  // -1: killed, because it did not end in time
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the built tool in the folder, standard input empty. A run that has not ended after a
// minute is killed, so that a hang fails the test instead of holding the suite.
ToolRun RunTool(const fs::path& folder, const std::vector<std::string>& args,
                Output output = Output::File) {
    // One folder serves all runs of the test process, and each run empties and refills the same
    // files. Runs must therefore follow one another, as they do here, because RunTool returns
    // after the child has ended.
    static TempDir outputs;
    const std::string out = outputs.File("out"), err = outputs.File("err");
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Writes to /dev/full fail with "No space left on device". It is opened for Closed as
        // well, merely so that there is a descriptor to pass on until standard output is closed
        // below.
        const int outFile = output == Output::File
                                ? open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                : open("/dev/full", O_WRONLY);
        // The files are opened before the folder is changed, so their paths do not depend on it.
        // Exit code 127 tells a failed set-up apart from the codes 0, 1 and 2 that the tests
        // expect.
        if (in < 0 || errFile < 0 || outFile < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(errFile, STDERR_FILENO);
        dup2(outFile, STDOUT_FILENO);
        // Closed after dup2, which would otherwise open descriptor 1 again. The tool then starts
        // without a standard output.
        if (output == Output::Closed) close(STDOUT_FILENO);
        // The originals are no longer needed once copied. The test on the number spares
        // descriptors 0 to 2, in case open returned one of those.
        for (const int fd : {in, errFile, outFile})
            if (fd > STDERR_FILENO) close(fd);
        // argv points into args, which stays alive until execv replaces the process; the list has
        // to end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(ORVANTA_CLI)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(ORVANTA_CLI, argv.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child still runs, so the loop looks every 10 ms and
    // can give up, which a plain wait could not.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Collects the killed child, which would stay behind as a zombie otherwise. SIGKILL
            // cannot be caught, so this wait ends.
            waitpid(child, &status, 0);
            // Marks the test as failed but lets it go on, so the caller sees exit code -1 and
            // empty texts.
            ADD_FAILURE() << "orvanta-cli " << (args.empty() ? "" : args[0]) << " hung";
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A tool ended by a signal, for instance by a crash, has no exit code and gives -1 too. The
    // output file is read for Output::File alone: in the other modes it could still hold an
    // earlier run's text.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            output == Output::File ? ReadAll(out) : "", ReadAll(err)};
}

// Every line of the output parsed as JSON; a line that is no valid JSON fails the test.
std::vector<json> JsonLines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        try {
            lines.push_back(json::parse(line));
        } catch (const json::exception& error) {
            ADD_FAILURE() << error.what() << " in: " << line;
            // A null value takes the place of the bad line, so later lines keep their index and
            // the tests can still address them by number.
            lines.emplace_back();
        }
    }
    return lines;
}

bool StartsWith(const std::string& text, const std::string& start) {
    // With position 0 rfind tries the start of the text and nothing further along.
    return text.rfind(start, 0) == 0;
}

void Write(const fs::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
}

void MakePipe(const fs::path& file) {
    // mkfifo fails if the name is taken, so a copied photo or stored face has to go first;
    // removing a missing file is no error. Opening a pipe for reading waits for a writer, and none
    // comes here, so a tool that simply opened it would hang.
    fs::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0) << file;
}

void MakeLink(const fs::path& file, const fs::path& target) {
    // The target is stored as given and need not exist. A relative one is looked up from the
    // link's own folder, so a link to its own file name forms a loop.
    fs::remove(file);
    fs::create_symlink(target, file);
}

// A person's folder in the tree holding the six photos of the set as 1.jpg ... 6.jpg.
fs::path Person(const fs::path& tree, const std::string& name, const PhotoSet& set) {
    const fs::path folder = tree / name;
    // Makes the tree as well when it is missing, so the first person of a test needs no
    // preparation.
    fs::create_directories(folder);
    for (int i = 0; i < 6; ++i)
        fs::copy_file(set.training[i], folder / (std::to_string(i + 1) + ".jpg"));
    return folder;
}

std::vector<std::string> EnrolArgs(const PhotoSet& set) {
    // The command is at index 0, so photo number n is at index n.
    std::vector<std::string> args{"enrol"};
    args.insert(args.end(), set.training.begin(), set.training.end());
    return args;
}

// Two enrolled persons (1 Grace, 2 Eileen) for the suite, and the photos of a third; each test
// works on a copy of the gallery.
class HostileInputTest : public SuiteGalleryTest {
protected:
    // Enrolled once for the suite, in this order, so a person added by a test gets id 3.
    static void SetUpTestSuite() { EnrolForSuite({"Grace", "Eileen"}); }

    // The tests damage stored files and the database, so each has to do it to its own copy.
    void SetUp() override { CopyToWork(); }

    ToolRun Tool(const std::vector<std::string>& args, Output output = Output::File) const {
        // The tool runs inside the work folder, which is why the tests can pass "tree" as a
        // relative path.
        return RunTool(m_work.Path(), args, output);
    }

    json Persons() const {
        const ToolRun run = Tool({"list", "--json"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::vector<json> lines = JsonLines(run.out);
        // The whole list is one JSON line. Anything else gives a null value, whose size is 0, so
        // the callers' checks on the number of persons fail.
        return lines.size() == 1 ? lines[0] : json();
    }
};

// The suite's photos, for the case tables below.
const PhotoSet &s_grace = HostileInputTest::s_grace, &s_messi = HostileInputTest::s_messi,
               &s_eileen = HostileInputTest::s_eileen;

// --- Files that are no regular files --------------------------------------------------------

struct NoHangCase {
    const char* name;
    // Called on the test's own copy of the gallery, before the tool starts.
    std::function<void(const fs::path& work)> make;
    // A function, not a list, because the photo paths are not known yet when the case table is
    // built.
    std::function<std::vector<std::string>(const fs::path& work)> args;
    int exitCode;
    const char* shown;  // a part of standard output or standard error
};

void PrintTo(const NoHangCase& c, std::ostream* os) { *os << c.name; }

class NoHangTest : public HostileInputTest, public testing::WithParamInterface<NoHangCase> {};

// A hang would show as exit code -1 after a minute. The reason is looked for in both streams
// together, since a recognise report gives it on standard output and a failed command on standard
// error.
TEST_P(NoHangTest, RefusesWithTheReasonAndGoesOn) {
    GetParam().make(m_work.Path());
    const ToolRun run = Tool(GetParam().args(m_work.Path()));
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(GetParam().shown), std::string::npos) << run.out << run.err;
    // The parsed lines are dropped: the call is made for its side effect of failing the test on a
    // line that is not JSON. For enrol and the plain recognise the second argument is a photo
    // path, so nothing is parsed.
    if (GetParam().args(m_work.Path())[1] == "--json") JsonLines(run.out);
}

std::vector<std::string> Recognise(const std::string& photo) {
    return {"recognise", "--json", photo};
}

// What is damaged decides the outcome. A stored file of the gallery leaves recognise at 0, the
// photo to recognise gives 2, and a photo to enrol gives 1. Where the text looked for ends in a
// quotation mark, the reason has to stand at the end of a JSON string.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoHangTest,
    testing::Values(
        // Grace's faces cannot be read; Eileen is still compared and matched.
        NoHangCase{"StoredFaceIsAPipe",
                   [](const fs::path& work) { MakePipe(work / "images" / "1img0.jpg"); },
                   [](const fs::path&) { return Recognise(s_eileen.probe); }, 0,
                   "1img0.jpg: not a regular file\""},
        NoHangCase{
            "StoredFaceLinksToDevZero",
            [](const fs::path& work) { MakeLink(work / "images" / "1img3.jpg", "/dev/zero"); },
            [](const fs::path&) { return Recognise(s_eileen.probe); }, 0,
            "1img3.jpg: not a regular file\""},
        // The matched person's photograph is read for the report.
        NoHangCase{"StoredPhotographIsAPipe",
                   [](const fs::path& work) { MakePipe(work / "images" / "2img.jpg"); },
                   [](const fs::path&) {
                       // Without --json, so the text report is printed, and it has to name the
                       // match although the photograph cannot be read.
                       return std::vector<std::string>{"recognise", s_eileen.probe};
                   },
                   0, "Name: Eileen"},
        NoHangCase{"PhotoToRecogniseIsAPipe",
                   [](const fs::path& work) { MakePipe(work / "probe.jpg"); },
                   [](const fs::path& work) { return Recognise((work / "probe.jpg").string()); }, 2,
                   "probe.jpg"},
        NoHangCase{"PhotoToEnrolIsAPipe", [](const fs::path& work) { MakePipe(work / "p.jpg"); },
                   [](const fs::path& work) {
                       std::vector<std::string> args = EnrolArgs(s_messi);
                       // Index 3 is the third photo, after the command and two others, hence
                       // "picture 3" in the expected message.
                       args[3] = (work / "p.jpg").string();
                       return args;
                   },
                   1, "Could not read picture 3"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- enrol-folder: one odd person is skipped with the reason, the next is enrolled ------------

struct OddPersonCase {
    const char* name;
    // Makes the odd person in the tree, mostly Grace's six photos in the folder "a".
    std::function<void(const fs::path& tree)> make;
    const char* skipped;       // the start of the person's skip reason
    // Null means that the person is skipped before the photos are reported, so the test expects no
    // photo lines for them.
    const char* photoReason;   // why 1.jpg is unreadable, when it is
    const char* person = "a";  // the folder's name as the JSON lines give it
};

void PrintTo(const OddPersonCase& c, std::ostream* os) { *os << c.name; }

// Grace's photos in the folder "a", with the details.json given.
std::function<void(const fs::path&)> WithDetails(std::string content) {
    // The lambda is stored in the case table and runs long after this function has returned, so it
    // keeps its own copy of the content.
    return [content](const fs::path& tree) {
        Write(Person(tree, "a", s_grace) / "details.json", content);
    };
}

// Grace's photos in the folder "a", and an entry under the name made by `make`.
std::function<void(const fs::path&)> WithEntry(std::string name,
                                               std::function<void(const fs::path&)> make) {
    // Person copies the six photos first and `make` then works on the finished folder, so a name
    // such as 1.jpg replaces a good photo, while details.json is an additional entry.
    return [name, make](const fs::path& tree) { make(Person(tree, "a", s_grace) / name); };
}

class OddPersonTest : public HostileInputTest, public testing::WithParamInterface<OddPersonCase> {};

// The odd folder sorts before "b", so the tool has to get past it to reach the good person. The
// good one is enrolled as id 3, after the suite's two.
TEST_P(OddPersonTest, IsSkippedWithTheReasonAndTheNextIsEnrolled) {
    const fs::path tree = m_work.Path() / "tree";
    GetParam().make(tree);
    Person(tree, "b", s_messi);
    const ToolRun run = Tool({"enrol-folder", "--json", "tree"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The oddity must be met by a reason of its own, not by a general handler for exceptions.
    EXPECT_EQ(run.err.find("unexpected error"), std::string::npos) << run.err;
    const std::vector<json> lines = JsonLines(run.out);
    ASSERT_GE(lines.size(), 8u) << run.out;
    // The last seven lines are the six photos and the closing line of "b", so the odd person's
    // closing line is the eighth from the end: index 0 of 8 lines, or index 6 of 14.
    const json& skipped = lines[lines.size() - 8];
    EXPECT_EQ(skipped.value("person", ""), GetParam().person) << skipped;
    EXPECT_TRUE(skipped["id"].is_null()) << skipped;
    EXPECT_TRUE(StartsWith(skipped.value("skipped", ""), GetParam().skipped)) << skipped;
    if (GetParam().photoReason) {
        // An unreadable photo does not stop the look at the other five, so the odd person has 6 +
        // 1 lines too, and 1.jpg is the first of them.
        ASSERT_EQ(lines.size(), 14u) << run.out;
        EXPECT_EQ(lines[0].value("status", ""), "unreadable") << lines[0];
        EXPECT_EQ(lines[0].value("reason", ""), GetParam().photoReason) << lines[0];
    } else {
        EXPECT_EQ(lines.size(), 8u) << run.out;
    }
    EXPECT_EQ(lines.back().value("person", ""), "b") << lines.back();
    EXPECT_EQ(lines.back().value("id", 0), 3) << lines.back();
    EXPECT_EQ(Persons().size(), 3u);
}

// The large details file has 4 x 1024 x 1024 = 4194304 spaces and "{}", two bytes above four
// megabytes. It is valid JSON otherwise, so its size alone can be the reason. The last case has a
// folder name ending in the byte FF; the JSON lines show that byte as U+FFFD, the bytes EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Cases, OddPersonTest,
    testing::Values(
        OddPersonCase{"DetailsIsAFolder",
                      WithEntry("details.json", [](const fs::path& p) { fs::create_directory(p); }),
                      "details.json: not a regular file", nullptr},
        OddPersonCase{
            "DetailsIsALinkLoop",
            WithEntry("details.json", [](const fs::path& p) { MakeLink(p, p.filename()); }),
            "details.json: Too many levels of symbolic links", nullptr},
        OddPersonCase{"DetailsIsAPipe", WithEntry("details.json", MakePipe),
                      "details.json: not a regular file", nullptr},
        OddPersonCase{
            "DetailsLinksToDevZero",
            WithEntry("details.json", [](const fs::path& p) { MakeLink(p, "/dev/zero"); }),
            "details.json: not a regular file", nullptr},
        OddPersonCase{
            "DetailsLinksToNowhere",
            WithEntry("details.json", [](const fs::path& p) { MakeLink(p, "gone.json"); }),
            "details.json: No such file or directory", nullptr},
        OddPersonCase{"DetailsOverFourMegabytes", WithDetails(std::string(4 << 20, ' ') + "{}"),
                      "details.json: file too large", nullptr},
        // The database would keep "Ann" and lose the rest unseen.
        OddPersonCase{"DetailsWithNul", WithDetails(R"({"name": "Ann\u0000e"})"),
                      R"(details.json: "name" holds a NUL character)", nullptr},
        OddPersonCase{"DetailsNotUtf8", WithDetails("{\"address\": \"caf\xe9\"}"),
                      "details.json: not valid UTF-8 text", nullptr},
        OddPersonCase{"PhotoIsALinkLoop",
                      WithEntry("1.jpg", [](const fs::path& p) { MakeLink(p, p.filename()); }),
                      "Could not read picture 1", "Too many levels of symbolic links"},
        OddPersonCase{"PhotoIsAPipe", WithEntry("1.jpg", MakePipe), "Could not read picture 1",
                      "not a regular file"},
        OddPersonCase{"PhotoLinksToDevZero",
                      WithEntry("1.jpg", [](const fs::path& p) { MakeLink(p, "/dev/zero"); }),
                      "Could not read picture 1", "not a regular file"},
        OddPersonCase{"PersonFolderIsALinkLoop",
                      [](const fs::path& tree) {
                          // Person is not called here, so the tree has to be made first. The link
                          // "a" then points to itself and stands where the person's folder would
                          // be.
                          fs::create_directories(tree);
                          MakeLink(tree / "a", "a");
                      },
                      "cannot list tree/a: Too many levels of symbolic links", nullptr},
        OddPersonCase{"FolderNameNotUtf8WithoutDetails",
                      [](const fs::path& tree) { Person(tree, "a\xff", s_grace); },
                      "the folder's name is not valid UTF-8: give the name in details.json",
                      nullptr, "a\xef\xbf\xbd"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Text in, text out ----------------------------------------------------------------------

struct DoorCase {
    const char* name;
    std::vector<std::string> args;  // after the command, before the photos or the id
    bool enrol;                     // enrol with six photos, else edit person 1
    // The option that the message has to name, without its dashes.
    const char* option;
};

void PrintTo(const DoorCase& c, std::ostream* os) { *os << c.name; }

class RefusedAtTheDoorTest : public HostileInputTest,
                             public testing::WithParamInterface<DoorCase> {};

// Comparing the whole list before and after shows that neither a person was added nor a field of
// person 1 changed.
TEST_P(RefusedAtTheDoorTest, NotUtf8IsAWrongCommandLineAndNothingChanges) {
    const json before = Persons();
    std::vector<std::string> args =
        GetParam().enrol ? EnrolArgs(s_messi) : std::vector<std::string>{"edit", "1"};
    // The options go last, after the six photos or the id, as in "edit 1 --address TEXT".
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    // The message is checked up to the colon; what it says of the text itself is left open.
    EXPECT_TRUE(StartsWith(run.err, std::string("orvanta-cli ") + args[0] + ": --" +
                                        GetParam().option + " is not valid UTF-8 text: "))
        << run.err;
    EXPECT_EQ(Persons(), before);
}

// Four ways of not being UTF-8: a lone Latin-1 byte, the first two bytes of a three-byte
// character, an encoded surrogate (ED A0 80 would be U+D800) and a "/" spelt in two bytes. The
// second case also passes a good --info, so the message has to pick out the option at fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedAtTheDoorTest,
    testing::Values(
        DoorCase{"EnrolNameLatin1", {"--name", "Jos\xe9"}, true, "name"},
        DoorCase{"EnrolInfoCutSequence", {"--info", "ok", "--name", "\xe2\x82"}, true, "name"},
        DoorCase{"EditAddressSurrogate", {"--address", "\xed\xa0\x80"}, false, "address"},
        DoorCase{"EditOccupationOverlong", {"--occupation", "\xc0\xaf"}, false, "occupation"}),
    [](const auto& info) { return std::string(info.param.name); });

// Names that would forge lines or fields: stored exactly, shown escaped, given exactly in JSON.
TEST_F(HostileInputTest, ControlCharactersAreStoredExactlyAndShownEscaped) {
    // Printed as it is, this name would add a line that reads like a report of another person.
    const std::string forged = "Ann\nBob: enrolled as id 99";
    // Holds a tab, which separates the fields of the list, an escape sequence for red text, and
    // U+009B, a control character that takes the two bytes C2 9B in UTF-8.
    const std::string coloured = "Ann\te\x1b[31m\xc2\x9b";
    const fs::path tree = m_work.Path() / "tree";
    // No details.json here, so the folder's name, line break included, becomes the person's name.
    Person(tree, forged, s_messi);
    Write(Person(tree, "z", s_grace) / "details.json",
          R"({"name": "Ann\te\u001b[31m\u009b", "address": "line\rback"})");

    ToolRun run = Tool({"enrol-folder", "tree"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    // Two persons with 6 + 1 lines. A line break let through would raise the number, so the count
    // itself is part of the test.
    ASSERT_EQ(lines.size(), 14u) << run.out;
    EXPECT_EQ(lines[0], "Ann\\nBob: enrolled as id 99/1.jpg: found a face");
    // The forged "id 99" stays inside the name, and the real id 3 follows it.
    EXPECT_EQ(lines[6], "Ann\\nBob: enrolled as id 99: enrolled as id 3");
    EXPECT_EQ(lines[13], "z: enrolled as id 4");

    run = Tool({"list"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> table = Lines(run.out);
    // One line for each of the four persons and no heading, so table[2] is id 3 and table[3] is id
    // 4.
    ASSERT_EQ(table.size(), 4u) << run.out;
    // Five tabs separate six fields. A tab printed from within a name would make it six tabs and
    // shift the fields after it.
    for (const std::string& line : table)
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 5) << line;
    EXPECT_NE(table[2].find("\tAnn\\nBob: enrolled as id 99\t"), std::string::npos) << table[2];
    EXPECT_NE(table[3].find("\tAnn\\te\\x1b[31m\\u009b\tline\\rback\t"), std::string::npos)
        << table[3];

    const json persons = Persons();
    ASSERT_EQ(persons.size(), 4u);
    // JSON carries the name unchanged once parsed, unlike the escaped text of the list.
    EXPECT_EQ(persons[2]["name"], forged);
    EXPECT_EQ(persons[3]["name"], coloured);
    EXPECT_EQ(persons[3]["address"], "line\rback");

    // The report names the person as stored.
    Person(tree / "again", "z", s_grace);
    // A tree of its own with the one person in it, so the last line of the report is theirs. The
    // folder is called "z" and the report must still give the name from the details. That the
    // faces are enrolled already does not change the exit code.
    fs::copy_file(tree / "z" / "details.json", tree / "again" / "z" / "details.json");
    run = Tool({"enrol-folder", "--json", "tree/again"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(JsonLines(run.out).back()["name"], coloured) << run.out;
}

// Bytes that are no UTF-8, stored by older versions or named by the file system, never make the
// JSON unparseable: each such byte is U+FFFD there, \xNN in text. Nor does an infinite threshold.
TEST_F(HostileInputTest, BytesThatAreNoUtf8KeepTheJsonValid) {
    {
        // The block ends the connection's life before the tool opens the same file.
        DbConnection db;
        db.Open((m_work.Path() / "face.db").c_str());
        // The cast takes the bytes as text without checking them: 47 FF 61 C3 is "G", a stray
        // byte, "a" and a lead byte with nothing after it. 1e999 is too large for a double and is
        // stored as infinity.
        db.RunStatement(
            "update facedata set name = cast(X'47FF61C3' as text), "
            "address = cast(X'EDA080' as text), threshold = 1e999 where id = 1;");
    }
    const json persons = Persons();
    ASSERT_EQ(persons.size(), 2u);
    // Two bad bytes give two U+FFFD, each EF BF BD. The literal is split because "\xbda" would
    // take the "a" as one more hexadecimal digit.
    EXPECT_EQ(persons[0]["name"],
              "G\xef\xbf\xbd"
              "a\xef\xbf\xbd");
    EXPECT_EQ(persons[1]["name"], "Eileen");
    // JSON has no number for infinity, so the value becomes null.
    EXPECT_TRUE(persons[0]["threshold"].is_null()) << persons[0];

    ToolRun run = Tool({"list"});
    // In the text list the bad bytes stay distinguishable: FF and C3 in the name, and the three
    // bytes of the address one by one.
    EXPECT_NE(run.out.find("\tG\\xffa\\xc3\t\\xed\\xa0\\x80\t"), std::string::npos) << run.out;

    run = Tool({"recognise", "--json", "--top", "2", s_grace.probe});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    // The photo is of person 1, so their entry leads the list and shows the damaged name in this
    // report too.
    EXPECT_EQ(lines[0]["top"][0]["name"],
              "G\xef\xbf\xbd"
              "a\xef\xbf\xbd")
        << run.out;

    // A person whose folder's name is no UTF-8 but whose details name them is enrolled.
    const fs::path folder = Person(m_work.Path() / "tree", "caf\xe9", s_messi);
    // The details give a valid name, so the folder's own name is needed just to label the lines.
    // Without this file the person would be skipped, as the FolderNameNotUtf8WithoutDetails case
    // shows.
    Write(folder / "details.json", R"({"name": "Café"})");
    run = Tool({"enrol-folder", "tree"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run.out).at(0), "caf\\xe9/1.jpg: found a face");
    // The same tree is enrolled a second time to see the JSON form of the report; the repeated
    // faces are no error.
    run = Tool({"enrol-folder", "--json", "tree"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> report = JsonLines(run.out);
    ASSERT_EQ(report.size(), 7u) << run.out;
    EXPECT_EQ(report[0]["person"], "caf\xef\xbf\xbd");
    EXPECT_EQ(report[6]["name"], "Café");
}

// --- Results that cannot be written ---------------------------------------------------------

struct LostOutputCase {
    const char* name;
    std::vector<std::string> args;
    Output output;
    const char* reason;  // after the message; empty when it cannot be known any more
};

void PrintTo(const LostOutputCase& c, std::ostream* os) { *os << c.name; }

class LostOutputTest : public HostileInputTest,
                       public testing::WithParamInterface<LostOutputCase> {};

TEST_P(LostOutputTest, IsAnErrorWithTheReason) {
    // A copy, because the parameter is constant and the photo's path can be added only now that
    // the suite is set up.
    std::vector<std::string> args = GetParam().args;
    if (args[0] == "recognise") args.push_back(s_eileen.probe);
    if (args[0] == "enrol-folder") Person(m_work.Path() / "tree", "messi", s_messi);
    const ToolRun run = Tool(args, GetParam().output);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    // The first character of an empty reason is the terminating zero, so nothing is appended and
    // the message ends after "standard output".
    const std::string reason = *GetParam().reason ? std::string(": ") + GetParam().reason : "";
    // The whole of standard error is compared, so the loss must be told once and with nothing
    // beside it.
    EXPECT_EQ(run.err, "orvanta-cli " + args[0] +
                           ": the results could not be written to standard output" + reason + "\n");
    // The work itself is done.
    if (args[0] == "enrol-folder") {
        // The two persons of the suite and the new one: the lost report does not undo the
        // enrolment.
        EXPECT_EQ(Persons().size(), 3u);
    }
}

// The full device fails with the system's text for the error, while a closed output has a wording
// of the program's own. Help text counts as a result as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, LostOutputTest,
    testing::Values(LostOutputCase{"ListJsonIntoAFullDevice",
                                   {"list", "--json"},
                                   Output::FullDevice,
                                   "No space left on device"},
                    LostOutputCase{"ListWithOutputClosed",
                                   {"list"},
                                   Output::Closed,
                                   "standard output is closed"},
                    LostOutputCase{"RecogniseJsonIntoAFullDevice",
                                   {"recognise", "--json"},
                                   Output::FullDevice,
                                   "No space left on device"},
                    LostOutputCase{"RecogniseWithOutputClosed",
                                   {"recognise"},
                                   Output::Closed,
                                   "standard output is closed"},
                    // The flush after each person failed; its cause is gone by the end.
                    LostOutputCase{"EnrolFolderJsonIntoAFullDevice",
                                   {"enrol-folder", "--json", "tree"},
                                   Output::FullDevice,
                                   ""},
                    LostOutputCase{"HelpIntoAFullDevice",
                                   {"list", "--help"},
                                   Output::FullDevice,
                                   "No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostileInputTest, EnrolWhoseIdCannotBePrintedIsSavedAndTheIdShown) {
    // Both rounds work on the same gallery, so the person is stored twice: as id 3 with the output
    // closed, then as id 4 on the full device.
    for (const Output output : {Output::Closed, Output::FullDevice}) {
        const ToolRun run = Tool(EnrolArgs(s_messi), output);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        const int id = output == Output::Closed ? 3 : 4;
        // The id would normally go to standard output. Since it is lost there, standard error has
        // to give it, or the user could not tell which entry was made. Parts of the text are
        // searched for, because the second round enrols faces that are stored already and may be
        // warned of that too.
        EXPECT_NE(run.err.find("orvanta-cli enrol: the person is saved as id " +
                               std::to_string(id) + "\n"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("the results could not be written to standard output"),
                  std::string::npos)
            << run.err;
        const json persons = Persons();
        // The ids run from 1 without gaps, so the number of persons equals the newest id.
        ASSERT_EQ(persons.size(), static_cast<std::size_t>(id));
        EXPECT_EQ(persons.back()["id"], id);
    }
}

TEST_F(HostileInputTest, NothingToPrintIsNoFailureWithOutputClosed) {
    // A successful edit prints nothing, so no result is lost and the closed output must not turn
    // it into an error. The list read afterwards shows that the change was made.
    const ToolRun run = Tool({"edit", "2", "--name", "Eileen Collins"}, Output::Closed);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Persons()[1]["name"], "Eileen Collins");
}

}  // namespace
