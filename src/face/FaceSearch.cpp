#include "face/FaceSearch.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Runs work(w) for every worker w in OpenCV's parallel loop. Inside it, OpenCV runs its own
// loops (the detector's) on the calling thread, so the workers do not compete for its threads.
// The first exception thrown by a worker is rethrown once all have stopped.
template <typename Work>
void ForEachWorker(int workers, Work work) {
    std::vector<std::exception_ptr> failures(workers);
    cv::parallel_for_(
        cv::Range(0, workers),
        [&](const cv::Range& range) {
            for (int w = range.start; w < range.end; ++w) {
                try {
                    work(w);
                } catch (...) {
                    failures[w] = std::current_exception();
                }
            }
        },
        workers);
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

// The detectors of the last search that ended and the content they were loaded from. Loading
// them takes a third or more of a six-picture search's time, and the trainer makes a new search
// for every Load from the same cascade file.
struct KeptDetectors {
    std::mutex mutex;
    std::string cascadeContent;
    std::vector<FaceDetector> workers;
};

KeptDetectors& Kept() {
    static KeptDetectors& kept = *new KeptDetectors;  // never destroyed: searches may end late
    return kept;
}

}  // namespace

FaceSearch::~FaceSearch() {
    if (m_workers.empty()) return;
    KeptDetectors& kept = Kept();
    const std::lock_guard lock(kept.mutex);
    kept.cascadeContent = std::move(m_cascadeContent);
    kept.workers = std::move(m_workers);
}

bool FaceSearch::Load(const std::string& cascadeContent) {
    const std::size_t workers = std::max(cv::getNumThreads(), 1);
    {
        KeptDetectors& kept = Kept();
        const std::lock_guard lock(kept.mutex);
        if (kept.workers.size() == workers && kept.cascadeContent == cascadeContent) {
            m_cascadeContent = std::move(kept.cascadeContent);
            m_workers = std::move(kept.workers);
            kept.workers.clear();
            return true;
        }
    }
    m_workers = std::vector<FaceDetector>(workers);
    std::vector<char> loaded(workers);
    ForEachWorker(static_cast<int>(workers),
                  [&](int w) { loaded[w] = m_workers[w].LoadCascadeContent(cascadeContent); });
    if (!std::all_of(loaded.begin(), loaded.end(), [](char ok) { return ok != 0; })) {
        m_workers.clear();
        return false;
    }
    m_cascadeContent = cascadeContent;
    return true;
}

std::vector<std::vector<cv::Rect>> FaceSearch::FindFaces(const std::vector<cv::Mat>& pictures) {
    return FindFaces(pictures.size(), [&](std::size_t p) { return pictures[p]; });
}

std::vector<std::vector<cv::Rect>> FaceSearch::FindFaces(
    std::size_t count, const std::function<cv::Mat(std::size_t)>& picture) {
    struct Level {
        std::size_t picture;
        FaceDetector::WindowRange range;
        double cost;  // the number of windows tried, up to a factor
    };
    // The levels ready to be searched, kept as a heap with the costliest on top, so that no long
    // task is left to start when the others are done.
    std::vector<Level> ready;
    auto cheaper = [](const Level& a, const Level& b) { return a.cost < b.cost; };
    std::vector<cv::Mat> greys(count);
    std::vector<std::vector<cv::Rect>> candidates(count);
    std::size_t nextPicture = 0, picturesAwaited = 0;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable levelsAdded;

    ForEachWorker(static_cast<int>(m_workers.size()), [&](int w) {
        std::unique_lock lock(mutex);
        for (;;) {
            std::exception_ptr failed;
            if (nextPicture < count) {
                // Awaiting a picture comes first: its levels are the work still to come.
                const std::size_t p = nextPicture++;
                ++picturesAwaited;
                lock.unlock();
                std::vector<Level> levels;
                try {
                    const cv::Mat colour = picture(p);
                    if (!colour.empty()) {
                        // Converted once here rather than by the detector once per level.
                        cv::cvtColor(colour, greys[p], cv::COLOR_BGR2GRAY);
                        for (const FaceDetector::WindowRange& range :
                             m_workers[w].WindowRanges(colour.size()))
                            levels.push_back({p, range, double(colour.total()) / range.min.area()});
                    }
                } catch (...) {
                    failed = std::current_exception();
                }
                lock.lock();
                --picturesAwaited;
                levelsAdded.notify_all();
                for (const Level& level : levels) {
                    ready.push_back(level);
                    std::push_heap(ready.begin(), ready.end(), cheaper);
                }
            } else if (!ready.empty()) {
                std::pop_heap(ready.begin(), ready.end(), cheaper);
                const Level level = ready.back();
                ready.pop_back();
                lock.unlock();
                std::vector<cv::Rect> found;
                try {
                    found = m_workers[w].FindCandidates(greys[level.picture], level.range);
                } catch (...) {
                    failed = std::current_exception();
                }
                lock.lock();
                std::vector<cv::Rect>& all = candidates[level.picture];
                all.insert(all.end(), found.begin(), found.end());
            } else if (picturesAwaited > 0) {
                levelsAdded.wait(lock);
            } else {
                return;
            }
            if (failed && !failure) failure = failed;
        }
    });
    if (failure) std::rethrow_exception(failure);

    std::vector<std::vector<cv::Rect>> faces;
    for (std::vector<cv::Rect>& found : candidates)
        faces.push_back(FaceDetector::GroupCandidates(std::move(found)));
    return faces;
}

std::vector<FaceDetector::PictureFaces> FaceSearch::FindPhotoFaces(
    std::size_t count, const std::function<FaceDetector::ScaledPhoto(std::size_t)>& photo) {
    std::vector<FaceDetector::ScaledPhoto> photos(count);
    const std::vector<std::vector<cv::Rect>> faces = FindFaces(count, [&](std::size_t p) {
        photos[p] = photo(p);
        return photos[p].picture;
    });
    std::vector<FaceDetector::PictureFaces> found(count);
    std::vector<std::size_t> again;
    for (std::size_t p = 0; p < count; ++p) {
        found[p] = {photos[p].picture, faces[p]};
        if (faces[p].empty() && !photos[p].keptProportions.empty()) again.push_back(p);
    }
    if (again.empty()) return found;
    const std::vector<std::vector<cv::Rect>> more =
        FindFaces(again.size(), [&](std::size_t k) { return photos[again[k]].keptProportions; });
    for (std::size_t k = 0; k < again.size(); ++k)
        if (!more[k].empty()) found[again[k]] = {photos[again[k]].keptProportions, more[k]};
    return found;
}
