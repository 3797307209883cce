#include "common/SuiteGallery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/Enrolment.h"
#include "common/MessageRecorder.h"

namespace fs = std::filesystem;

namespace {

// What the kept folder was made by: the test program (which holds the code that trains and
// saves) and the cascade, each by size and time of change.
std::string MadeBy() {
    std::string stamp;
    for (const fs::path& file : {fs::read_symlink("/proc/self/exe"), fs::path(ORVANTA_CASCADE)})
        stamp += file.string() + " " + std::to_string(fs::file_size(file)) + " " +
                 std::to_string(fs::last_write_time(file).time_since_epoch().count()) + "\n";
    return stamp;
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Held while a process looks at or makes the kept folder, so that tests started together
// enrol it once and none copies it half made.
class FolderLock {
public:
    explicit FolderLock(const fs::path& file) : m_fd(open(file.c_str(), O_CREAT | O_RDWR, 0644)) {
        if (m_fd < 0 || flock(m_fd, LOCK_EX) != 0)
            throw std::runtime_error("cannot lock " + file.string());
    }
    ~FolderLock() { close(m_fd); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

}  // namespace

SuiteGallery::SuiteGallery(const std::vector<std::string>& names) {
    const std::vector<std::string> photos = PersonPhotos(m_photos.Path());
    grace = WritePhotoSet(photos[0], m_photos.Path(), "grace");
    messi = WritePhotoSet(photos[1], m_photos.Path(), "messi");
    eileen = WritePhotoSet(photos[2], m_photos.Path(), "eileen");

    const fs::path exe = fs::read_symlink("/proc/self/exe");
    std::string key = exe.filename().string();
    for (const std::string& name : names) key += "-" + name;
    m_gallery = exe.parent_path() / "suite-galleries" / key;
    fs::create_directories(m_gallery.parent_path());
    const FolderLock lock(m_gallery.string() + ".lock");
    const fs::path stamp = m_gallery.string() + ".stamp";
    const std::string madeBy = MadeBy();
    if (fs::exists(stamp) && ReadText(stamp) == madeBy) return;

    fs::remove(stamp);
    fs::remove_all(m_gallery);
    fs::create_directory(m_gallery);
    MessageRecorder quiet;
    const std::string cascade = CopyCascadeInto(m_gallery);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (EnrolPerson(cascade, SetOf(names[i]), names[i]) != static_cast<int>(i) + 1)
            throw std::runtime_error("cannot enrol " + names[i] + " into the suite's gallery");
    }
    // Written last: a process killed while enrolling leaves no stamp, and the next makes it anew.
    std::ofstream(stamp, std::ios::binary) << madeBy;
}

const PhotoSet& SuiteGallery::SetOf(const std::string& name) const {
    if (name == "Grace") return grace;
    if (name == "Messi" || name == "Lionel") return messi;
    if (name == "Eileen") return eileen;
    throw std::invalid_argument("no photos of " + name);
}

void SuiteGallery::CopyTo(const fs::path& folder) const {
    fs::create_directories(folder);
    fs::copy(m_gallery, folder, fs::copy_options::recursive);
}
