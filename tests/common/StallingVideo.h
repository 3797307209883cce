#pragma once

#include <sys/stat.h>

#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

// Half a video into a pipe that then stays open without another byte, as a camera that hangs,
// until the object ends.
class StallingVideo {
public:
    StallingVideo(std::string path, const std::string& video) : m_path(std::move(path)) {
        std::ifstream file(video, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(mkfifo(m_path.c_str(), 0600), 0);
        m_writer = std::thread([this, bytes, released = m_release.get_future()] {
            std::ofstream pipe(m_path, std::ios::binary);
            pipe.write(bytes.data(), std::streamsize(bytes.size() / 2));
            pipe.flush();
            released.wait();
        });
    }
    ~StallingVideo() {
        m_release.set_value();
        m_writer.join();
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::promise<void> m_release;
    std::thread m_writer;
};
