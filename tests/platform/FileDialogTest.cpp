/*
 * Checks that the file choosers pass their flags to the installed handler and turn its answer into
 * paths. The handler is global, so each test puts the previous one back at its end.
 */
#include <gtest/gtest.h>

#include "platform/FileDialog.h"

TEST(FileDialog, HandlerReceivesFlagsAndDefaultAnswersAsCancelled) {
    EXPECT_EQ(BrowseForOpenFile(OFN_HIDEREADONLY), "");
    unsigned seenFlags = 0;
    FileOpenHandler previous = SetFileOpenHandler([&](unsigned flags) {
        seenFlags = flags;
        return std::string("/photos/face.jpg");
    });
    EXPECT_EQ(BrowseForOpenFile(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), "/photos/face.jpg");
    // OFN_HIDEREADONLY is 0x4 and OFN_OVERWRITEPROMPT is 0x2, which together make 0x6.
    EXPECT_EQ(seenFlags, 0x6u);
    SetFileOpenHandler(std::move(previous));
    EXPECT_EQ(BrowseForOpenFile(OFN_HIDEREADONLY), "");
}

TEST(FileDialog, SeveralFilesComeAsTheirPathsAndACancelAsNone) {
    std::string answer;
    unsigned seenFlags = 0;
    FileOpenHandler previous = SetFileOpenHandler([&](unsigned flags) {
        seenFlags = flags;
        return answer;
    });
    // The length is given because a plain literal would end at the first NUL: 8 + 1 + 10 + 1 + 8 =
    // 28.
    answer = std::string("/p/a.jpg\0/p/b c.jpg\0/p/d.jpg", 28);
    EXPECT_EQ(BrowseForOpenFiles(OFN_HIDEREADONLY),
              (std::vector<std::string>{"/p/a.jpg", "/p/b c.jpg", "/p/d.jpg"}));
    EXPECT_EQ(seenFlags, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT);
    answer = "/p/one.jpg";
    EXPECT_EQ(BrowseForOpenFiles(OFN_HIDEREADONLY), std::vector<std::string>{"/p/one.jpg"});
    answer.clear();
    EXPECT_EQ(BrowseForOpenFiles(OFN_HIDEREADONLY), std::vector<std::string>{});
    SetFileOpenHandler(std::move(previous));
}
