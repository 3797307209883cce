/*
 * Checks that a recorder takes over the global message handler for its scope, keeps the texts in
 * order and then gives way to the outer handler.
 */
#include <gtest/gtest.h>

#include "common/MessageRecorder.h"
#include "platform/MessageBox.h"

TEST(MessageBox, RecorderReceivesTextsInOrderAndRestoresPreviousHandler) {
    std::vector<std::string> outer;
    SetMessageBoxHandler([&](const std::string& text) { outer.push_back(text); });
    {
        MessageRecorder recorder;
        AfxMessageBox("Training Done.");
        AfxMessageBox("Number of arguments too small....\n");
        EXPECT_EQ(
            recorder.Messages(),
            (std::vector<std::string>{"Training Done.", "Number of arguments too small....\n"}));
    }
    AfxMessageBox("after");
    EXPECT_EQ(outer, std::vector<std::string>{"after"});
    // The outer handler refers to a local vector, so it must be removed before the test returns.
    SetMessageBoxHandler(nullptr);
}
