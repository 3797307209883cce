// orvanta-accuracy-data: writes labelled photo trees for orvanta-accuracy from the seed faces in
// bench/data (twenty real people, ten photos each).
//
//     orvanta-accuracy-data OUT [--persons N] [--strangers M] [--seed S] [--lighting]
//
// OUT/known/<person>/01.jpg ... 10.jpg holds the persons to enrol: first the sixteen real people
// of bench/data/orl ("orl-s01" ...), then synthetic identities ("syn-0001" ...), each a blend of
// three different of those people with its own weights, a smooth warp of the face's geometry and
// its own contrast, so that there are enough distinct faces for galleries of hundreds.
// OUT/strangers/ holds the persons who are never enrolled: the four real people of
// bench/data/orl-strangers, then synthetic strangers blended from those four only, so that no
// stranger carries any part of a person who can be enrolled. Every photo is then framed as a
// portrait (the seeds are tight crops the cascade misses) and varied: lighting from one side,
// in-plane and sideways turn, scale, blur, JPEG quality; photos 7 to 10 vary more and some are
// partly covered. With --lighting, photos 7 to 9 are also lit as a studio lamp would light them:
// from one side (the far side of the face in deep shade), from the front (the middle of the face
// washed out, its edges dark) and with a cast shadow over half the face. The same arguments always
// give the same files; another --seed gives other identities and other variation of the same real
// people.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 10;
constexpr int kEnrolPhotos = 6;  // photos 1 to 6 are the mild ones a person is enrolled from
constexpr int kParents = 3;

using Person = std::vector<cv::Mat>;  // ten grey seed faces, 92 x 112

std::vector<Person> ReadSeeds(const fs::path& folder) {
    std::vector<fs::path> people;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_directory()) people.push_back(entry.path());
    std::sort(people.begin(), people.end());
    std::vector<Person> seeds;
    for (const fs::path& dir : people) {
        Person person;
        for (int k = 1; k <= kPhotos; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "%02d.png", k);
            cv::Mat face = cv::imread((dir / name).string(), cv::IMREAD_GRAYSCALE);
            if (face.empty()) throw std::runtime_error("cannot read " + (dir / name).string());
            person.push_back(face);
        }
        seeds.push_back(person);
    }
    if (seeds.size() < kParents)
        throw std::runtime_error("too few seed persons in " + folder.string());
    return seeds;
}

// A smooth displacement of the face: two Gaussian bumps of a few pixels, placed at random in the
// face, plus a small stretch. It moves eyes, nose and mouth relative to one another.
cv::Mat Warp(const cv::Mat& face, cv::RNG& rng) {
    const double sx = rng.uniform(0.92, 1.08), sy = rng.uniform(0.94, 1.06);
    struct Bump {
        double cx, cy, radius, dx, dy;
    };
    Bump bumps[2];
    for (Bump& b : bumps)
        b = {rng.uniform(0.25, 0.75) * face.cols, rng.uniform(0.3, 0.8) * face.rows,
             rng.uniform(10.0, 22.0), rng.uniform(-4.0, 4.0), rng.uniform(-4.0, 4.0)};
    cv::Mat mapX(face.size(), CV_32F), mapY(face.size(), CV_32F);
    const double cx = face.cols / 2.0, cy = face.rows / 2.0;
    for (int y = 0; y < face.rows; ++y) {
        for (int x = 0; x < face.cols; ++x) {
            double u = cx + (x - cx) / sx, v = cy + (y - cy) / sy;
            for (const Bump& b : bumps) {
                const double w = std::exp(-((x - b.cx) * (x - b.cx) + (y - b.cy) * (y - b.cy)) /
                                          (2 * b.radius * b.radius));
                u -= w * b.dx;
                v -= w * b.dy;
            }
            mapX.at<float>(y, x) = static_cast<float>(u);
            mapY.at<float>(y, x) = static_cast<float>(v);
        }
    }
    cv::Mat out;
    cv::remap(face, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

// One synthetic identity: its three parents, their weights, its warp and contrast, drawn once.
struct Identity {
    int parents[kParents];
    double weights[kParents];
    int minorPhoto[kParents];  // the one photo of each minor parent that every photo carries
    cv::RNG warpRng;
    double contrast, brightness;
};

Identity DrawIdentity(cv::RNG rng, int seedCount) {
    Identity id{};
    for (int j = 0; j < kParents; ++j) {
        bool fresh;
        do {
            id.parents[j] = rng.uniform(0, seedCount);
            fresh = std::find(id.parents, id.parents + j, id.parents[j]) == id.parents + j;
        } while (!fresh);
        id.minorPhoto[j] = rng.uniform(0, kPhotos);
    }
    // One parent leads; the other two pull the face well away from it, so that identities with
    // the same lead still differ.
    const double lead = rng.uniform(0.4, 0.5), second = rng.uniform(0.4, 0.6) * (1 - lead);
    id.weights[0] = lead;
    id.weights[1] = second;
    id.weights[2] = 1 - lead - second;
    id.warpRng = cv::RNG(rng.next());
    id.contrast = rng.uniform(0.85, 1.15);
    id.brightness = rng.uniform(-15.0, 15.0);
    return id;
}

cv::Mat SyntheticFace(const Identity& id, const std::vector<Person>& seeds, int photo) {
    cv::Mat sum = cv::Mat::zeros(seeds[0][0].size(), CV_32F);
    for (int j = 0; j < kParents; ++j) {
        cv::Mat f;
        // The lead parent's photos bring their natural variation; the minor parents add the same
        // features to every photo, as traits of the identity.
        seeds[id.parents[j]][j == 0 ? photo : id.minorPhoto[j]].convertTo(f, CV_32F);
        sum += id.weights[j] * f;
    }
    cv::Mat face;
    sum.convertTo(face, CV_8U, id.contrast, id.brightness + 128 * (1 - id.contrast));
    cv::RNG warpRng = id.warpRng;  // the same warp for every photo of the identity
    return Warp(face, warpRng);
}

enum class Lamp { None, Side, Centre, Shadow };

// The face lit by the lamp: each pixel's brightness times the light falling there.
void Light(cv::Mat& work, Lamp lamp, cv::RNG& rng) {
    if (lamp == Lamp::None) return;
    const bool fromLeft = rng.uniform(0, 2) == 0;
    const double edge = rng.uniform(0.4, 0.6) * work.cols;  // the shadow's edge
    for (int y = 0; y < work.rows; ++y) {
        for (int x = 0; x < work.cols; ++x) {
            const double u = fromLeft ? x : work.cols - 1 - x;  // 0 on the lit side
            double light = 1.0;
            if (lamp == Lamp::Side) {
                light = 0.15 + 1.25 / (1 + std::exp((u / work.cols - 0.5) * 9));
            } else if (lamp == Lamp::Centre) {
                const double dx = (x - work.cols / 2.0) / work.cols;
                const double dy = (y - work.rows / 2.0) / work.rows;
                light = 0.55 + 1.0 * std::exp(-(dx * dx + dy * dy) / (2 * 0.22 * 0.22));
            } else {
                light = 0.35 + 0.65 / (1 + std::exp((u - edge) / 2.0));
            }
            work.at<float>(y, x) *= static_cast<float>(light);
        }
    }
}

// The face framed as a portrait and varied as a camera would vary it; probes vary more.
cv::Mat Photograph(const cv::Mat& face, cv::RNG& rng, bool probe, Lamp lamp) {
    const double spread = probe ? 1.0 : 0.5;
    cv::Mat work;
    face.convertTo(work, CV_32F);
    Light(work, lamp, rng);

    // Light from one side.
    const double gradient = rng.uniform(-0.5, 0.5) * spread;
    for (int x = 0; x < work.cols; ++x)
        work.col(x) *= 1.0 + gradient * (static_cast<double>(x) / work.cols - 0.5);

    // Partial cover: a dark band over the eyes or a hand-like block over the lower face.
    if (probe && rng.uniform(0.0, 1.0) < 0.25) {
        const bool eyes = rng.uniform(0, 2) == 0;
        const int top = eyes ? work.rows * 2 / 5 - 6 : work.rows * 3 / 4;
        const int height = eyes ? 12 : work.rows / 4;
        const int left = eyes ? 0 : rng.uniform(0, work.cols / 2);
        const int width = eyes ? work.cols : work.cols / 2;
        work(cv::Rect(left, top, width, std::min(height, work.rows - top)))
            .setTo(rng.uniform(20.0, 60.0));
    }
    cv::Mat grey;
    work.convertTo(grey, CV_8U);

    // Frame it, then turn (in plane and sideways) and scale the whole portrait.
    const int border = 60;
    cv::Mat framed;
    cv::resize(grey, framed, cv::Size(), 3.0, 3.0, cv::INTER_CUBIC);
    cv::copyMakeBorder(framed, framed, border, border, border, border, cv::BORDER_CONSTANT,
                       cv::Scalar(102));
    const double angle = rng.uniform(-8.0, 8.0) * spread;
    const double scale = rng.uniform(0.75, 1.2);
    const double squeeze = 1.0 - std::abs(rng.uniform(-0.12, 0.12) * spread);
    cv::Mat turn =
        cv::getRotationMatrix2D(cv::Point2f(framed.cols / 2.0f, framed.rows / 2.0f), angle, scale);
    turn.row(0) *= squeeze;
    turn.at<double>(0, 2) += (1 - squeeze) * framed.cols / 2.0;
    const cv::Size size(static_cast<int>(framed.cols * scale),
                        static_cast<int>(framed.rows * scale));
    turn.at<double>(0, 2) += (size.width - framed.cols) / 2.0;
    turn.at<double>(1, 2) += (size.height - framed.rows) / 2.0;
    cv::Mat turned;
    cv::warpAffine(framed, turned, turn, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar(102));

    const double sigma = rng.uniform(0.0, 2.5) * spread;
    if (sigma > 0.3) cv::GaussianBlur(turned, turned, cv::Size(), sigma);
    cv::Mat colour;
    cv::cvtColor(turned, colour, cv::COLOR_GRAY2BGR);
    return colour;
}

void WritePerson(const fs::path& folder, const std::vector<cv::Mat>& faces, cv::RNG& rng,
                 bool lighting) {
    fs::create_directories(folder);
    for (int k = 0; k < kPhotos; ++k) {
        const bool probe = k >= kEnrolPhotos;
        constexpr Lamp kLamps[] = {Lamp::Side, Lamp::Centre, Lamp::Shadow, Lamp::None};
        const Lamp lamp = lighting && probe ? kLamps[(k - kEnrolPhotos) % 4] : Lamp::None;
        const cv::Mat photo = Photograph(faces[k], rng, probe, lamp);
        const int quality = probe ? rng.uniform(35, 95) : rng.uniform(70, 95);
        char name[16];
        std::snprintf(name, sizeof name, "%02d.jpg", k + 1);
        if (!cv::imwrite((folder / name).string(), photo, {cv::IMWRITE_JPEG_QUALITY, quality}))
            throw std::runtime_error("cannot write " + (folder / name).string());
    }
}

// One random stream per (run seed, tree, person, purpose), so that persons never share draws.
cv::RNG Stream(unsigned seed, bool stranger, int person, bool identity) {
    const std::uint64_t state = (std::uint64_t{seed} << 32) ^ (std::uint64_t{stranger} << 31) ^
                                (std::uint64_t{identity} << 30) ^
                                static_cast<std::uint64_t>(person);
    cv::RNG mixer(state * 0x9E3779B97F4A7C15ull + 1);
    return cv::RNG(mixer.next() | (std::uint64_t{mixer.next()} << 32));
}

// `count` persons into OUT/<tree>: the real seeds first, then identities blended from them.
void WriteTree(const fs::path& folder, const std::vector<Person>& seeds, int count, unsigned seed,
               bool stranger, int firstReal, bool lighting) {
    const int real = static_cast<int>(seeds.size());
    for (int p = 0; p < count; ++p) {
        cv::RNG rng = Stream(seed, stranger, p, false);
        char name[32];
        std::vector<cv::Mat> faces;
        if (p < real) {
            std::snprintf(name, sizeof name, "orl-s%02d", firstReal + p);
            faces = seeds[p];
        } else {
            std::snprintf(name, sizeof name, "syn-%04d", p - real + 1);
            const Identity id = DrawIdentity(Stream(seed, stranger, p, true), real);
            for (int k = 0; k < kPhotos; ++k) faces.push_back(SyntheticFace(id, seeds, k));
        }
        WritePerson(folder / name, faces, rng, lighting);
    }
}

constexpr const char* kUsage =
    "usage: orvanta-accuracy-data OUT [--persons N] [--strangers M] [--seed S] [--lighting]\n";

}  // namespace

int main(int argc, char** argv) {
    fs::path out;
    int persons = 0, strangers = 0;
    unsigned seed = 1;
    bool lighting = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--persons" && i + 1 < argc) {
            persons = std::stoi(argv[++i]);
        } else if (arg == "--strangers" && i + 1 < argc) {
            strangers = std::stoi(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::stoul(argv[++i]));
        } else if (arg == "--lighting") {
            lighting = true;
        } else if (out.empty() && arg[0] != '-') {
            out = arg;
        } else {
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    try {
        const std::vector<Person> known = ReadSeeds(fs::path(ORVANTA_SEEDS) / "orl");
        const std::vector<Person> unknown = ReadSeeds(fs::path(ORVANTA_SEEDS) / "orl-strangers");
        if (persons <= 0) persons = static_cast<int>(known.size());
        if (strangers <= 0) strangers = static_cast<int>(unknown.size());
        // The stranger seeds come after the others in the ORL numbering (s17 ...).
        WriteTree(out / "known", known, persons, seed, false, 1, lighting);
        WriteTree(out / "strangers", unknown, strangers, seed, true,
                  static_cast<int>(known.size()) + 1, lighting);
        std::printf("%d persons to enrol and %d strangers (%zu and %zu real) in %s\n", persons,
                    strangers, std::min<size_t>(persons, known.size()),
                    std::min<size_t>(strangers, unknown.size()), out.string().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvanta-accuracy-data: %s\n", e.what());
        return 1;
    }
    return 0;
}
