// orvanta-accuracy: how often each matcher names the right person, over a labelled photo tree.
//
//     orvanta-accuracy TREE [--gallery 10,100,1000] [--impostors K | --strangers DIR]
//                           [--csv FILE] [--work DIR] [--cascade FILE] [--candidates]
//                           [--matchers NAME,...] [--timing N]
//
// TREE holds one folder per person. The impostors are the persons of DIR, a tree of the same
// form whose persons are never enrolled, or else K persons of TREE (default a fifth), spread over
// the name order, held out. Every other person is enrolled through the program's own trainer
// from their first six photos with a face, and their other photos are the probes; an impostor's
// every photo with a face is a probe. Each gallery size enrols the first persons in name order.
// Every matcher is trained on the same stored faces and sees the same probes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "AccuracyMatchers.h"
#include "AccuracyTree.h"
#include "face/FaceFormat.h"
#include "face/FaceTrain.h"
#include "face/FileLocations.h"
#include "face/ImageFile.h"
#include "persons/PersonStore.h"
#include "platform/MessageBox.h"
#include "recognition/ParallelFor.h"
#include "recognition/RecognizeEngine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Defaults double as "not given" marks. impostors at -1 is distinct from an explicit 0, which
// holds nobody out. Empty galleries mean one gallery of everybody who can be enrolled, folds at 0
// means a single split, and timing at 0 skips the timed engine check.
struct Options {
    fs::path tree;
    std::vector<int> galleries;
    int impostors = -1;
    fs::path strangers;
    std::vector<std::string> matchers;  // all when empty
    fs::path csv;
    fs::path det;  // the false-match and false-rejection rates at every threshold
    fs::path work;
    std::string cascade = ORVANTA_CASCADE;
    bool candidates = false;
    int timing = 5;
    int folds = 0;          // cross-validation: each fold's persons are the strangers in turn
    bool keepWork = false;  // the work folder was given: galleries are left in it
};

// What one probe got from one matcher. Scores are distances, so the lowest is the best; bestIndex
// is a position in the gallery, not a stored person's id. The sign of rank is what later tells
// genuine probes from impostors, so it must stay -1 for every impostor.
struct Outcome {
    double best = 0;
    int bestIndex = -1;
    int rank = -1;  // of the right person, 0 first; -1 for impostors
    double seconds = 0;
};

// One matcher at one gallery size. The rates are kept as fractions from 0 to 1 and become
// percentages only when printed. top1, top5, accepted and namedRight are shares of the genuine
// probes, rejected is a share of the impostor probes.
struct Row {
    int gallery;
    std::string matcher;
    double top1, top5, rejected, accepted, namedRight, threshold;
    std::string rule;
    double msPerProbe;
    int genuine, impostors;
};

// Returns the sizes in ascending order whatever order they were typed in. MeasureSplit relies on
// this: it only ever adds persons to the gallery, so a smaller size after a larger one would be
// measured on the larger gallery.
std::vector<int> ParseSizes(const std::string& text) {
    std::vector<int> sizes;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) sizes.push_back(std::stoi(item));
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last matches none of its branches. As it starts
        // with a dash it is not taken for TREE either, so it ends in the final branch and the
        // usage text is shown.
        const bool hasValue = i + 1 < argc;
        if (arg == "--gallery" && hasValue) {
            o.galleries = ParseSizes(argv[++i]);
        } else if (arg == "--impostors" && hasValue) {
            o.impostors = std::stoi(argv[++i]);
        } else if (arg == "--strangers" && hasValue) {
            o.strangers = argv[++i];
        } else if (arg == "--matchers" && hasValue) {
            std::stringstream in(argv[++i]);
            for (std::string name; std::getline(in, name, ',');) o.matchers.push_back(name);
        } else if (arg == "--csv" && hasValue) {
            o.csv = argv[++i];
        } else if (arg == "--det" && hasValue) {
            o.det = argv[++i];
        } else if (arg == "--work" && hasValue) {
            o.work = argv[++i];
        } else if (arg == "--cascade" && hasValue) {
            o.cascade = argv[++i];
        } else if (arg == "--folds" && hasValue) {
            o.folds = std::stoi(argv[++i]);
        } else if (arg == "--timing" && hasValue) {
            o.timing = std::stoi(argv[++i]);
        } else if (arg == "--candidates") {
            o.candidates = true;
        } else if (o.tree.empty() && arg[0] != '-') {
            o.tree = arg;
        } else {
            return false;
        }
    }
    // Strangers from their own tree and persons held out of TREE are two ways to get impostors,
    // and only one may be chosen. Even --impostors 0 beside --strangers is refused, since only a
    // negative value counts as not given.
    return !o.tree.empty() && (o.strangers.empty() || o.impostors < 0);
}

// Scores every probe with the matcher on up to eight threads; each probe is timed on its own.
std::vector<Outcome> Run(const AccuracyMatcher& matcher,
                         const std::vector<const LabelledPhoto*>& probes,
                         const std::vector<int>& truth) {
    // Sized before the threads start, so that each thread writes to its own slots without a lock
    // and the vector never moves. Outcome i belongs to probe i, an order that Measure does not
    // need but TimeMatchFace does.
    std::vector<Outcome> outcomes(probes.size());
    std::atomic<size_t> next = 0;
    auto work = [&] {
        // The atomic counter hands each index to exactly one thread, and a thread that draws a
        // slow probe simply takes fewer of them. Scores is called on the one matcher from several
        // threads at once, so an implementation must not change shared state in it.
        for (size_t i = next++; i < probes.size(); i = next++) {
            const auto start = Clock::now();
            const std::vector<double> scores = matcher.Scores(probes[i]->face);
            Outcome& o = outcomes[i];
            // The clock is read before the ranking below, so the time covers the Scores call
            // alone.
            o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const auto best = std::min_element(scores.begin(), scores.end());
            o.best = *best;
            o.bestIndex = static_cast<int>(best - scores.begin());
            if (truth[i] >= 0) {
                const double own = scores[truth[i]];
                // Ties count against the right person: lower ids win them in the engine too.
                o.rank = static_cast<int>(
                    std::count_if(scores.begin(), scores.end(), [&](double s) { return s < own; }));
                // For example, with scores 3, 5, 3, 2 and the right person at index 2, one score
                // is lower and the equal score at index 0 comes earlier, so the rank is 2. An
                // equal score at a later index would not count.
                for (int p = 0; p < truth[i]; ++p)
                    if (scores[p] == own) ++o.rank;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < std::min(UsableCores(), 8); ++t) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    return outcomes;
}

// The threshold where the share of impostors let through meets the share of genuine probes
// turned away.
double EqualErrorThreshold(const std::vector<Outcome>& outcomes) {
    std::vector<double> genuine, impostor;
    // A genuine probe is entered with its best score, whoever that score belongs to. This
    // threshold is therefore about letting somebody in or turning them away, not about naming the
    // right person.
    for (const Outcome& o : outcomes) (o.rank >= 0 ? genuine : impostor).push_back(o.best);
    std::vector<double> candidates = genuine;
    candidates.insert(candidates.end(), impostor.begin(), impostor.end());
    std::sort(candidates.begin(), candidates.end());
    // Two shares can differ by 1 at most, so a starting gap of 2 makes sure that the first
    // candidate is taken. With no outcomes at all the result is 0.
    double bestT = candidates.empty() ? 0 : candidates.back(), bestGap = 2;
    for (double t : candidates) {
        const double tNext = std::nextafter(t, INFINITY);  // accept below: t itself is accepted
        const double frr =
            std::count_if(genuine.begin(), genuine.end(), [&](double s) { return !(s < tNext); }) /
            std::max<double>(1, genuine.size());
        const double far =
            std::count_if(impostor.begin(), impostor.end(), [&](double s) { return s < tNext; }) /
            std::max<double>(1, impostor.size());
        // For example, with genuine scores 1, 2, 3, 6 and impostor scores 4, 5, the gap is 0.75 at
        // 1, 0.5 at 2 and 0.25 at 3. At 4 it is 0.25 again, which is not smaller, so the result
        // stays just above 3: of equal gaps the lowest threshold wins.
        if (std::abs(frr - far) < bestGap) {
            bestGap = std::abs(frr - far);
            bestT = tNext;
        }
    }
    return bestT;
}

// Turns the outcomes into rates in two steps: the loop counts into the rate fields, then each
// count is divided by the size of its own group. A matcher without a threshold of its own gets one
// fitted to these same outcomes, so its acceptance figures are not independent of the probes; the
// rule text in the row says so.
Row Measure(int gallery, const AccuracyMatcher& matcher, const std::vector<Outcome>& outcomes) {
    Row row{gallery, matcher.Name(), 0, 0, 0, 0, 0, 0, "own", 0, 0, 0};
    const std::optional<double> own = matcher.Threshold();
    row.threshold = own ? *own : EqualErrorThreshold(outcomes);
    if (!own) row.rule = "equal error on this run";
    double seconds = 0;
    for (const Outcome& o : outcomes) {
        seconds += o.seconds;
        // The comparison is strict, as in EqualErrorThreshold and WriteDet. That is why those two
        // step a score up to the next double before using it as a threshold: the score itself then
        // still passes.
        const bool accepted = o.best < row.threshold;
        if (o.rank < 0) {
            ++row.impostors;
            row.rejected += !accepted;
        } else {
            ++row.genuine;
            row.top1 += o.rank == 0;
            row.top5 += o.rank < 5;
            row.accepted += accepted;
            // Being accepted and being ranked first are separate events. A probe accepted under a
            // wrong name counts in accepted but not here, so namedRight can exceed neither
            // accepted nor top1.
            row.namedRight += accepted && o.rank == 0;
        }
    }
    // An empty group divides by 1 and leaves its rates at 0 instead of dividing by zero. A run
    // without impostors thus shows 0% rejected, which the probe counts in the row put into
    // context.
    const double g = std::max(1, row.genuine), i = std::max(1, row.impostors);
    row.top1 /= g;
    row.top5 /= g;
    row.accepted /= g;
    row.namedRight /= g;
    row.rejected /= i;
    // The sum of the single probe times, not the elapsed time of the run, so running the probes in
    // parallel does not divide the figure. Threads competing for the cores can still lengthen it.
    row.msPerProbe = 1000.0 * seconds / std::max<size_t>(1, outcomes.size());
    return row;
}

// The program's own time per test face at this gallery size: CRecognizeEngine::FindBestMatch on the
// enrolled working folder, for a few probes. Also checks that it names whom the bench's copy of
// the eigenface score names.
double TimeMatchFace(const std::string& cascade, const std::vector<const LabelledPhoto*>& probes,
                     const std::vector<Outcome>& eigen, const std::vector<GalleryPerson>& gallery,
                     int count, int& disagreements) {
    CRecognizeEngine engine;
    engine.SetupPaths(cascade);
    engine.OpenProblem();
    double seconds = 0;
    const int n = std::min<int>(count, static_cast<int>(probes.size()));
    // The probes are taken from the front, where MeasureSplit puts the genuine ones, and one at a
    // time on this thread. eigen must come from the same probe list, as eigen[i] is read as the
    // outcome of probes[i].
    for (int i = 0; i < n; ++i) {
        const auto start = Clock::now();
        const MatchResult result = engine.FindBestMatch(probes[i]->face);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        // The bench knows persons by gallery position and the engine by stored id, so the position
        // is translated first. A best score at or above kNoMatchScore means that nobody should be
        // named, which is expected as id 0.
        const int expected = eigen[i].best < kNoMatchScore ? gallery[eigen[i].bestIndex].id : 0;
        disagreements += result.bestId != expected;
    }
    return n ? 1000.0 * seconds / n : 0;
}

// A rate of 0.873 becomes " 87.3%". The number is padded to five characters so that the columns
// line up in plain text too.
std::string Percent(double rate) {
    char text[16];
    std::snprintf(text, sizeof text, "%5.1f%%", 100 * rate);
    return text;
}

void PrintTable(const std::vector<Row>& rows) {
    std::printf(
        "\n| gallery | matcher | top-1 | top-5 | impostors rejected | genuine accepted | "
        "named right | threshold | ms/probe | probes (genuine+impostor) |\n");
    std::printf("|---:|---|---:|---:|---:|---:|---:|---|---:|---:|\n");
    for (const Row& r : rows) {
        // The strings returned by Percent are temporaries that live until the whole call has
        // ended, so their c_str pointers are valid here. Keeping such a pointer beyond the
        // statement would leave it dangling.
        std::printf("| %d | %s | %s | %s | %s | %s | %s | %.4g (%s) | %.2f | %d+%d |\n", r.gallery,
                    r.matcher.c_str(), Percent(r.top1).c_str(), Percent(r.top5).c_str(),
                    Percent(r.rejected).c_str(), Percent(r.accepted).c_str(),
                    Percent(r.namedRight).c_str(), r.threshold, r.rule.c_str(), r.msPerProbe,
                    r.genuine, r.impostors);
    }
}

// Appends the matcher's detection error trade-off to the file: at every best score as the
// threshold, the share of impostor probes for which somebody is named and of genuine probes for
// which the right person is not named.
void WriteDet(const fs::path& path, int gallery, const std::string& matcher,
              const std::vector<Outcome>& outcomes) {
    // This has to be asked before the stream is opened, because opening creates the file. The
    // heading is then written once, although the function is called for every matcher and gallery
    // size; rows from earlier runs stay in the file.
    const bool fresh = !fs::exists(path);
    std::ofstream out(path, std::ios::app);
    if (fresh) out << "gallery,matcher,threshold,false_match,false_rejection\n";
    std::vector<double> thresholds;
    double genuine = 0, impostors = 0;
    for (const Outcome& o : outcomes) {
        thresholds.push_back(std::nextafter(o.best, INFINITY));  // accept below: o.best itself
        (o.rank >= 0 ? genuine : impostors) += 1;
    }
    std::sort(thresholds.begin(), thresholds.end());
    // Equal scores would give identical lines. unique removes only neighbours, hence the sort
    // before it.
    thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
    for (const double t : thresholds) {
        double matched = 0, missed = 0;
        // Unlike in EqualErrorThreshold, a genuine probe given a wrong name counts as missed at
        // every threshold. With genuine bests 2 (rank 0) and 3 (rank 1) and an impostor best of 4,
        // the threshold just above 3 gives a false match share of 0 and a false rejection share of
        // 0.5, and no higher threshold brings the latter down.
        for (const Outcome& o : outcomes) {
            if (o.rank < 0)
                matched += o.best < t;
            else
                missed += !(o.best < t && o.rank == 0);
        }
        out << gallery << ',' << matcher << ',' << t << ',' << matched / std::max(1.0, impostors)
            << ',' << missed / std::max(1.0, genuine) << '\n';
    }
}

// Per matcher over the folds: the worst fold and the mean of each rate, and the thresholds.
void PrintFoldSummary(const std::vector<std::vector<Row>>& folds) {
    std::printf(
        "\n| matcher | top-1 worst / mean | impostors rejected worst / mean | genuine accepted "
        "worst / mean | named right worst / mean | thresholds | probes per fold "
        "(genuine+impostor) |\n|---|---:|---:|---:|---:|---|---|\n");
    if (folds.empty()) return;
    // The first fold decides which matchers are listed. The other folds are searched by name
    // rather than by position, because the set of matchers depends on the gallery size, which can
    // differ between folds.
    for (const Row& first : folds[0]) {
        // Every rate is at most 1, so the first fold replaces the starting value. Top-1 rates of
        // 0.9 and 0.8 over two folds give a worst of 0.8 and a mean of 0.85. The worst of each
        // rate is found separately, so the four can come from different folds.
        double worst[4] = {1, 1, 1, 1}, sum[4] = {0, 0, 0, 0};
        double low = first.threshold, high = first.threshold;
        std::string probes;
        for (const std::vector<Row>& fold : folds) {
            const auto row = std::find_if(fold.begin(), fold.end(),
                                          [&](const Row& r) { return r.matcher == first.matcher; });
            if (row == fold.end()) continue;
            const double rates[4] = {row->top1, row->rejected, row->accepted, row->namedRight};
            for (int k = 0; k < 4; ++k) {
                worst[k] = std::min(worst[k], rates[k]);
                sum[k] += rates[k] / static_cast<double>(folds.size());
            }
            low = std::min(low, row->threshold);
            high = std::max(high, row->threshold);
            probes += (probes.empty() ? "" : ", ") + std::to_string(row->genuine) + "+" +
                      std::to_string(row->impostors);
        }
        std::printf("| %s |", first.matcher.c_str());
        for (int k = 0; k < 4; ++k)
            std::printf(" %s / %s |", Percent(worst[k]).c_str(), Percent(sum[k]).c_str());
        // The range shows how far the thresholds move from fold to fold: a matcher with a fixed
        // threshold shows the same number twice, a fitted one usually two different ones.
        std::printf(" %.4g–%.4g (%s) | %s |\n", low, high, first.rule.c_str(), probes.c_str());
    }
}

// Replaces the file, unlike WriteDet, so all rows have to be passed in one call. The rates are
// written as fractions. The rule is quoted without escaping, so a rule text must not contain a
// double quote.
void WriteCsv(const fs::path& path, const std::vector<Row>& rows) {
    std::ofstream out(path);
    out << "gallery,matcher,top1,top5,impostors_rejected,genuine_accepted,named_right,threshold,"
           "threshold_rule,ms_per_probe,genuine_probes,impostor_probes\n";
    for (const Row& r : rows)
        out << r.gallery << ',' << r.matcher << ',' << r.top1 << ',' << r.top5 << ',' << r.rejected
            << ',' << r.accepted << ',' << r.namedRight << ',' << r.threshold << ",\"" << r.rule
            << "\"," << r.msPerProbe << ',' << r.genuine << ',' << r.impostors << '\n';
}

// OpenCV's Fisher and Eigen recognisers decompose a matrix as wide as all stored faces together:
// 16 s for 600 faces here, growing with the cube, so hours for a gallery of 1,000 persons.
constexpr size_t kSharedSpaceLimit = 300;

// Builds new, untrained matchers. persons is the number actually enrolled, not the size asked for,
// and the set shrinks above the limit, so a larger gallery can have fewer rows than a smaller one.
std::vector<std::unique_ptr<AccuracyMatcher>> AllMatchers(bool candidates, size_t persons) {
    std::vector<std::unique_ptr<AccuracyMatcher>> m;
    m.push_back(MakeEigenScoreMatcher());
    m.push_back(MakeOpenCvMatcher("lbph"));
    if (persons <= kSharedSpaceLimit) {
        for (const char* kind : {"fisher", "eigen"}) m.push_back(MakeOpenCvMatcher(kind));
    } else {
        std::printf("  opencv-fisher, opencv-eigen not run above %zu persons (training time)\n",
                    kSharedSpaceLimit);
    }
    m.push_back(MakeLbpMatcher());
    if (candidates) {
        m.push_back(MakeFaceSpaceMatcher());
        // The first version of the matcher, other scores and other settings.
        for (const char* v : {"r1-t0-second", "r1-t0-plain", "r1-t0", "r1-t0-k5", "r1-t0-z",
                              "r1-t5", "r1", "t0", "t5", "t8", "t12", "t15", "r1-q2", "r1-g8-t12",
                              "r1-t0-g8-plain", "r1-t0-o-plain", "r1-t0-c2-plain"})
            m.push_back(MakeLbpMatcher(v));
    }
    return m;
}

// Adds before it filters: an LBP variant named with --matchers can run even if it is not in the
// built-in list, and then everything not named is dropped. "lbp-r1-t8" is built from the setting
// "r1-t8" and stays only if its Name() equals the text asked for. A name that matches nothing is
// ignored without a message.
std::vector<std::unique_ptr<AccuracyMatcher>> Matchers(const Options& o, size_t persons) {
    std::vector<std::unique_ptr<AccuracyMatcher>> m = AllMatchers(o.candidates, persons);
    for (const std::string& name : o.matchers)
        if (name.starts_with("lbp-") &&
            std::none_of(m.begin(), m.end(), [&](const auto& x) { return x->Name() == name; }))
            m.push_back(MakeLbpMatcher(name.substr(4)));
    if (!o.matchers.empty())
        std::erase_if(m, [&](const auto& matcher) {
            return std::find(o.matchers.begin(), o.matchers.end(), matcher->Name()) ==
                   o.matchers.end();
        });
    return m;
}

// Enrols the galleries of the split persons into o.work and measures every matcher on each.
std::vector<Row> MeasureSplit(const Options& o, const std::vector<LabelledPerson*>& enrolable,
                              const std::vector<LabelledPerson*>& impostors) {
    const bool keepWork = o.keepWork;
    const fs::path live = o.work / "live";
    fs::create_directories(live / "images");
    // The trainer is given nothing but this path, and its store is read back below from the same
    // folder. The cascade is therefore copied into the work folder, which keeps the enrolled
    // persons away from where the original cascade lies.
    const std::string cascade = (live / kCascadeFileName).string();
    fs::copy_file(o.cascade, cascade, fs::copy_options::overwrite_existing);

    std::vector<Row> rows;
    std::vector<GalleryPerson> gallery;
    std::vector<const LabelledPhoto*> impostorProbes;
    for (const LabelledPerson* p : impostors)
        impostorProbes.insert(impostorProbes.end(), p->probes.begin(), p->probes.end());

    int failed = 0;
    size_t enrolled = 0;
    std::vector<int> galleryPerson;  // enrolable index of each gallery entry
    // The gallery, the live folder and the position in enrolable carry over from one size to the
    // next. For sizes 10 and 100 the second round enrols only 90 more persons, and the time
    // printed for it covers those 90 plus the copying of the folder.
    for (const int size : o.galleries) {
        const auto start = Clock::now();
        while (gallery.size() < static_cast<size_t>(size) && enrolled < enrolable.size()) {
            // The position moves on before anything can fail, so a person who cannot be enrolled
            // is passed over for good and the next one takes the place. The gallery falls short of
            // its size only when enrolable runs out.
            const LabelledPerson& person = *enrolable[enrolled++];
            std::array<std::string, kFacesPerPerson> paths;
            // The array has a fixed length, so enrolment must not hold more than kFacesPerPerson
            // paths.
            std::copy(person.enrolment.begin(), person.enrolment.end(), paths.begin());
            CFaceTrain trainer(cascade);
            // LoadFaces reports trouble through a non-empty result. Training has to wait for it,
            // since it works on the m_faces that the loading filled.
            if (!trainer.LoadFaces(paths).empty()) {
                ++failed;
                continue;
            }
            trainer.Train(trainer.m_faces);
            const int id = trainer.SaveTraining(person.name, "", "", "").id;
            if (id == 0) {
                ++failed;
                continue;
            }
            // The stored faces, read back as recognition reads them.
            DbConnection db;
            db.Open((live / "face.db").c_str());
            const PersonStore store(db, (live / "images/").string());
            GalleryPerson g;
            g.id = id;
            for (int f = 0; f < kFacesPerPerson; ++f)
                cv::cvtColor(ReadPhoto(store.ColourFacePath(id, f)), g.faces[f],
                             cv::COLOR_BGR2GRAY);
            gallery.push_back(g);
            // Gallery positions and enrolable positions drift apart after a failure. If person 1
            // of 0, 1, 2 fails, gallery entry 1 is person 2; without this table their probes would
            // be taken from person 1.
            galleryPerson.push_back(static_cast<int>(enrolled - 1));
        }
        // The live folder goes on growing for the next size, so the matchers and the timed engine
        // work from a copy that stays at this size. It is named after the number really enrolled,
        // which can be lower than the size asked for.
        const fs::path snapshot = o.work / ("gallery" + std::to_string(gallery.size()));
        // Copying onto files that already exist would fail. A folder of the same name can be there
        // when two sizes end in the same number of enrolled persons and the work folder is kept.
        fs::remove_all(snapshot);
        fs::copy(live, snapshot, fs::copy_options::recursive);
        const std::string snapshotCascade = (snapshot / kCascadeFileName).string();
        std::printf("gallery of %zu enrolled in %.1f s (%d could not be enrolled)\n",
                    gallery.size(), std::chrono::duration<double>(Clock::now() - start).count(),
                    failed);

        std::vector<const LabelledPhoto*> probes;
        // Runs parallel to probes and holds the gallery position of the right person. Probes of
        // persons not yet enrolled at this size are left out rather than treated as impostors, so
        // the impostor probes are the same at every size.
        std::vector<int> truth;
        for (size_t g = 0; g < gallery.size(); ++g)
            for (const LabelledPhoto* photo : enrolable[galleryPerson[g]]->probes) {
                probes.push_back(photo);
                truth.push_back(static_cast<int>(g));
            }
        const size_t genuineCount = probes.size();
        probes.insert(probes.end(), impostorProbes.begin(), impostorProbes.end());
        // Fills the entries of the impostor probes, which were just appended at the end, with -1.
        // Run reads that as having no right person and leaves their rank at -1.
        truth.resize(probes.size(), -1);

        // The matchers are made anew for each size, so nothing learned from a smaller gallery
        // carries over. Train has to finish before Run shares the matcher among its threads.
        for (const auto& matcher : Matchers(o, gallery.size())) {
            const auto trainStart = Clock::now();
            matcher->Train(gallery, snapshotCascade);
            const double trainSeconds =
                std::chrono::duration<double>(Clock::now() - trainStart).count();
            const std::vector<Outcome> outcomes = Run(*matcher, probes, truth);
            rows.push_back(Measure(static_cast<int>(gallery.size()), *matcher, outcomes));
            if (!o.det.empty())
                WriteDet(o.det, static_cast<int>(gallery.size()), matcher->Name(), outcomes);
            std::printf("  %-16s trained in %6.1f s; top-1 %s\n", matcher->Name().c_str(),
                        trainSeconds, Percent(rows.back().top1).c_str());
            // Only this matcher's outcomes can be compared with the engine, as the check expects
            // both to name the same person. If --matchers leaves it out, the timing is skipped as
            // well.
            if (matcher->Name() == "eigen" && o.timing > 0) {
                int disagreements = 0;
                const double ms = TimeMatchFace(snapshotCascade, probes, outcomes, gallery,
                                                o.timing, disagreements);
                std::printf(
                    "  MatchFace: %.1f ms per test face over %d probes; %d named someone "
                    "else than the bench's eigenface score\n",
                    ms, std::min<int>(o.timing, genuineCount), disagreements);
            }
        }
        if (!keepWork) fs::remove_all(snapshot);
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(
            stderr,
            "usage: orvanta-accuracy TREE [--gallery 10,100,1000] [--impostors K | "
            "--strangers DIR] [--csv FILE] [--work DIR] [--cascade FILE] "
            "[--candidates] [--matchers NAME,...] [--timing N] [--folds K] [--det FILE]\n");
        return 2;
    }
    // The galleries are enrolled into the work folder's store: the persons of an earlier run left
    // there would be matched against too.
    if (!o.work.empty() && fs::exists(o.work / "live" / "face.db")) {
        std::fprintf(stderr,
                     "orvanta-accuracy: %s holds an earlier run's galleries; give a new folder\n",
                     o.work.c_str());
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // progress shows as it happens, also in a log
    // The trainer and the engine report through the operator hooks; the bench counts instead.
    SetMessageBoxHandler([](const std::string&) {});

    int leftOut = 0;
    std::vector<LabelledPerson> persons =
        ReadLabelledTree(o.tree, o.cascade, kFacesPerPerson, leftOut);
    if (persons.size() < 2) {
        std::fprintf(stderr, "orvanta-accuracy: fewer than two persons with six faces found\n");
        return 1;
    }
    if (!o.strangers.empty()) {
        int faceless = 0;
        for (LabelledPerson& s : ReadLabelledTree(o.strangers, o.cascade, 1, faceless)) {
            s.impostor = true;
            persons.push_back(std::move(s));
        }
    }
    // Has to be settled before the default folder is filled in below, since afterwards a given
    // folder and a temporary one look alike. Only a temporary folder is deleted at the end. The
    // process id in its name keeps runs at the same time apart.
    const bool keepWork = !o.work.empty();
    o.keepWork = keepWork;
    if (!keepWork)
        o.work = fs::temp_directory_path() / ("orvanta-accuracy-" + std::to_string(getpid()));
    if (o.folds > 0) {
        // Each fold decides by itself who is a stranger and enrols everybody else, so any of these
        // options would contradict it.
        if (!o.strangers.empty() || o.impostors >= 0 || !o.galleries.empty()) {
            std::fprintf(stderr,
                         "orvanta-accuracy: --folds takes its strangers and gallery from "
                         "TREE alone\n");
            return 2;
        }
        std::printf("%zu persons (%d left out: fewer than six faces found), %d folds\n",
                    persons.size(), leftOut, o.folds);
        std::vector<std::vector<Row>> folds;
        for (int fold = 0; fold < o.folds; ++fold) {
            // Marks this fold's strangers in the shared list, replacing the marks of the fold
            // before. The pointers collected next lead into persons, so that vector must not grow
            // or be reordered while the fold is measured.
            SplitFold(persons, o.folds, fold);
            std::vector<LabelledPerson*> enrolable, impostors;
            std::string names;
            for (LabelledPerson& p : persons) {
                (p.impostor ? impostors : enrolable).push_back(&p);
                if (p.impostor) names += (names.empty() ? "" : ", ") + p.name;
            }
            std::printf("fold %d: strangers %s\n", fold + 1, names.c_str());
            Options one = o;
            // Each fold gets its own store. In a shared one, persons enrolled in an earlier fold
            // would still be there when they take their turn as strangers.
            one.work = o.work / ("fold" + std::to_string(fold + 1));
            one.galleries = {static_cast<int>(enrolable.size())};
            folds.push_back(MeasureSplit(one, enrolable, impostors));
            std::printf("\nfold %d (strangers %s):", fold + 1, names.c_str());
            PrintTable(folds.back());
        }
        if (!keepWork) fs::remove_all(o.work);
        PrintFoldSummary(folds);
        // WriteCsv starts its file afresh, so the folds are joined first. The rows keep fold order
        // but carry no fold number.
        std::vector<Row> all;
        for (const std::vector<Row>& f : folds) all.insert(all.end(), f.begin(), f.end());
        if (!o.csv.empty()) WriteCsv(o.csv, all);
        return 0;
    }
    // By default 23 persons give 23 / 5 = 4 impostors, and fewer than five give none. With a
    // strangers tree nobody is held out, as its persons were already added as impostors above.
    SplitTree(persons, !o.strangers.empty() ? 0
                       : o.impostors >= 0   ? o.impostors
                                            : static_cast<int>(persons.size()) / 5);
    std::vector<LabelledPerson*> enrolable, impostors;
    for (LabelledPerson& p : persons) (p.impostor ? impostors : enrolable).push_back(&p);
    if (o.galleries.empty()) o.galleries = {static_cast<int>(enrolable.size())};
    // Sizes that cannot be met are reported and then dropped, and the run goes on with the rest.
    // It stops only when no size is left, which also happens when the default, everybody who can
    // be enrolled, is below two.
    for (const int n : o.galleries)
        if (n < 2 || n > static_cast<int>(enrolable.size()))
            std::printf("no gallery of %d: %zu persons can be enrolled\n", n, enrolable.size());
    std::erase_if(o.galleries,
                  [&](int n) { return n < 2 || n > static_cast<int>(enrolable.size()); });
    if (o.galleries.empty()) {
        std::fprintf(stderr, "orvanta-accuracy: only %zu persons to enrol\n", enrolable.size());
        return 1;
    }
    std::printf("%zu persons (%d left out: fewer than six faces found), %zu impostors\n",
                persons.size(), leftOut, impostors.size());
    const std::vector<Row> rows = MeasureSplit(o, enrolable, impostors);
    if (!keepWork) fs::remove_all(o.work);

    PrintTable(rows);
    if (!o.csv.empty()) WriteCsv(o.csv, rows);
    return 0;
}
