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
    EXPECT_EQ(seenFlags, 0x6u);
    SetFileOpenHandler(std::move(previous));
    EXPECT_EQ(BrowseForOpenFile(OFN_HIDEREADONLY), "");
}
