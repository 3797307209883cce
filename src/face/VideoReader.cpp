/*
 * Forwards camera and file reading to the codecs module through one opaque handle, m_video, which
 * this class owns. Open must succeed before frames or figures can be had; until then the other
 * calls answer false or 0.
 */
#include "face/VideoReader.h"

#include "face/CodecsModule.h"

VideoReader::~VideoReader() {
    // A non-null handle proves that Open found the module, so Codecs() is used unchecked.
    if (m_video) Codecs()->closeVideo(m_video);
}

bool VideoReader::OpenCamera(int index) { return Open(index, {}); }

bool VideoReader::OpenFile(const std::string& path) { return Open(-1, path); }

bool VideoReader::Open(int camera, const std::string& path) {
    const CodecsModule* codecs = Codecs();
    if (!codecs) return false;
    // The old source is released first, even if the new one then fails to open.
    if (m_video) codecs->closeVideo(m_video);
    m_video = codecs->openVideo(camera, path.c_str());
    return IsOpened();
}

bool VideoReader::IsOpened() const { return m_video && Codecs()->videoOpened(m_video); }

double VideoReader::FrameRate() const { return IsOpened() ? Codecs()->videoFrameRate(m_video) : 0; }

double VideoReader::FrameCount() const {
    return IsOpened() ? Codecs()->videoFrameCount(m_video) : 0;
}

bool VideoReader::Read(cv::Mat& frame) {
    return IsOpened() && Codecs()->readFrame(m_video, &frame);
}
