#pragma once

#include <array>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "common/MessageRecorder.h"
#include "common/RecordingImageWindows.h"
#include "common/TempDir.h"
#include "face/FaceTrain.h"

// Six 800 x 600 JPEG files of different colours, published in the trainer's module state as a
// load would leave them: the paths, and each scaled picture with a red outline drawn into it, so
// that a picture as loaded and the same picture read afresh differ. The module state is emptied
// again afterwards.
class LoadedPictures : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The picture as on file.
    cv::Mat FromFile(int picture) const;

    TempDir m_dir;
    RecordingImageWindows m_windows;
    MessageRecorder m_messages;
};
