/*
 * Trains eigenfaces from six photos and reports the result. RunTrain reads the arguments, lets
 * LoadAndTrain fill the trainer, prints the trainer's fields as JSON or as a table, and writes the
 * images last, when an output folder was given. The JSON helpers build on each other: JsonTable
 * joins rows from JsonArray, which joins values from Number.
 */
#include <cstdio>
#include <iostream>
#include <span>

#include "cli/CommonOptions.h"
#include "cli/SubCommand.h"
#include "face/FaceTrain.h"

namespace {

std::string Number(double value) {
    // Nine significant digits are enough to read a float back exactly.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string JsonArray(std::span<const float> values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + Number(values[i]);
    return text + "]";
}

std::string JsonTable(const CFaceTrain::CoeffTable& table) {
    std::string text = "[";
    for (std::size_t i = 0; i < table.size(); ++i) text += (i ? ", " : "") + JsonArray(table[i]);
    return text + "]";
}

void PrintJson(const CFaceTrain& trainer) {
    std::cout << "{\"threshold\": " << Number(trainer.m_threshold)
              << ", \"coeffs\": " << JsonTable(trainer.m_coeffs)
              << ", \"normCoeffs\": " << JsonTable(trainer.m_normCoeffs)
              << ", \"eigenValues\": " << JsonArray(trainer.m_eigenValues) << "}\n";
}

void PrintTable(const CFaceTrain& trainer) {
    std::cout << "threshold " << Number(trainer.m_threshold) << "\n"
              << "normalised coefficients (row: picture, column: eigenface)\n";
    for (std::size_t i = 0; i < trainer.m_normCoeffs.size(); ++i) {
        char line[128];
        const auto& row = trainer.m_normCoeffs[i];
        // Row numbers start at 1, and every row must hold at least five coefficients, since five
        // are read without a size check.
        std::snprintf(line, sizeof line, "%zu %10.6f %10.6f %10.6f %10.6f %10.6f\n", i + 1, row[0],
                      row[1], row[2], row[3], row[4]);
        std::cout << line;
    }
}

int RunTrain(const CommandLine& args) {
    const auto photos = SixPhotos(args);
    const std::filesystem::path out = OutFolder(args);

    CFaceTrain trainer(CascadePath(args));
    // An empty string means success. Otherwise the specific problem goes out first, and the
    // exception then makes Run in main.cpp add its own line and return 1.
    if (const std::string problem = LoadAndTrain(trainer, photos); !problem.empty()) {
        std::cerr << problem << "\n";
        throw CommandFailure("the six photos could not be loaded");
    }
    std::cerr << "Training Done.\n";

    if (args.Has("json"))
        PrintJson(trainer);
    else
        PrintTable(trainer);
    if (out.empty()) return 0;
    WriteImage(out / "average.png", trainer.m_average8);
    // File names count from 1 while the array counts from 0: index 0 goes to eigenface1.png.
    for (int j = 0; j < CFaceTrain::kEigenCount; ++j)
        WriteImage(out / ("eigenface" + std::to_string(j + 1) + ".png"), trainer.m_eigenFaces8[j]);
    return 0;
}

}  // namespace

SubCommand TrainCommand() {
    return {"train",
            "P1 P2 P3 P4 P5 P6",
            "Loads the six photos of one person and trains their eigenfaces, as enrolment\n"
            "does, then prints the threshold and the normalised coefficient table. With --out,\n"
            "writes average.png and eigenface1.png ... eigenface5.png (8-bit renderings).",
            {OutOption("folder for the average and the eigenfaces"),
             {"json", "", "print one JSON object: threshold, coeffs, normCoeffs, eigenValues"},
             CascadeOption()},
            RunTrain};
}
