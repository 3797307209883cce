/*
 * Runs one detector over the photos in argument order: each is read, scaled, searched and reported
 * on standard output, then saved as images when an output folder was given. The cascade has to
 * load before the first search. A photo that cannot be read ends the command by exception, so what
 * was printed and written for the photos before it remains.
 */
#include <iostream>

#include "cli/CommonOptions.h"
#include "cli/SubCommand.h"
#include "face/FaceDetector.h"
#include "face/ImageFile.h"

namespace {

int RunFaces(const CommandLine& args) {
    const std::vector<std::string>& photos = args.Positional();
    if (photos.empty()) throw UsageError("no photo given");
    const std::filesystem::path out = OutFolder(args);

    FaceDetector detector;
    if (!detector.LoadCascade(CascadePath(args))) {
        std::cerr << FaceDetector::kCascadeError << "\n";
        throw CommandFailure("cannot load the cascade " + CascadePath(args));
    }

    for (std::size_t k = 0; k < photos.size(); ++k) {
        const cv::Mat photo = ReadPhoto(photos[k]);
        if (photo.empty()) throw CommandFailure("cannot read " + photos[k]);
        auto [picture, faces] = detector.FindFaces(FaceDetector::ScalePhoto(photo));

        // The size is that of the scaled picture, in whose pixels the rectangles count: a 1600 x
        // 1200 photo is reported as 800x600.
        std::cout << photos[k] << ": " << picture.cols << "x" << picture.rows << ", "
                  << faces.size() << (faces.size() == 1 ? " face" : " faces") << "\n";
        for (const cv::Rect& r : faces)
            std::cout << "  " << r.x << " " << r.y << " " << r.width << " " << r.height << "\n";

        cv::Mat colourFace;
        // Has to run before the picture is written, since it draws the outlines into it.
        const cv::Mat face = FaceDetector::OutlineAndCut(picture, faces, &colourFace);
        if (out.empty()) continue;
        // Numbered, so that two photos of one name do not overwrite each other.
        const std::string stem =
            std::to_string(k + 1) + "-" + std::filesystem::path(photos[k]).stem().string();
        // For a second argument a/me.jpg the file is 2-me-picture.png.
        WriteImage(out / (stem + "-picture.png"), picture);
        // A photo without a face leaves only its picture file.
        if (face.empty()) continue;
        WriteImage(out / (stem + "-colour.png"), colourFace);
        WriteImage(out / (stem + "-face.png"), face);
    }
    return 0;
}

}  // namespace

SubCommand FacesCommand() {
    return {"faces",
            "PHOTO...",
            "Scales each photo as enrolment does, finds its faces and prints their rectangles\n"
            "(x y width height, in pixels of the scaled picture), the first being the face\n"
            "that would be used. A photo larger than 800 x 600 is squeezed to 800 x 600; when\n"
            "that changes its proportions and hides the face, it is scaled with them kept.\n"
            "With --out, writes N-NAME-picture.png (outlined), N-NAME-colour.png and\n"
            "N-NAME-face.png (normalised) for photo N.",
            {OutOption("folder for the image files"), CascadeOption()},
            RunFaces};
}
