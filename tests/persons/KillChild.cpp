// persons_kill_child N FOLDER P1 ... P6: enrols the six photos into the working folder FOLDER
// (which holds the cascade) and kills itself with SIGKILL just before the N-th file operation of
// the save. Exits 0 when the save finished first (N beyond its last operation), 1 when it failed.
#include <csignal>
#include <cstdlib>
#include <string>

#include "face/FaceTrain.h"
#include "face/FileLocations.h"
#include "persons/FaultyFileEnv.h"

int main(int argc, char** argv) {
    if (argc != 9) return 2;
    const int killAt = std::atoi(argv[1]);
    CFaceTrain trainer(std::string(argv[2]) + "/" + kCascadeFileName);
    std::array<std::string, CFaceTrain::kFaceCount> photos;
    for (int k = 0; k < CFaceTrain::kFaceCount; ++k) photos[k] = argv[3 + k];
    if (!trainer.LoadFaces(photos).empty()) return 1;
    trainer.Train(trainer.m_faces);

    FaultyFileEnv files({});
    files.beforeOperation = [killAt](int operation) {
        if (operation == killAt) std::raise(SIGKILL);
    };
    return trainer.SaveTraining("Killed", "a", "o", "i").id != 0 ? 0 : 1;
}
