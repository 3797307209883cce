// persons_kill_child N FOLDER P1 ... P6: enrols the six photos into the working folder FOLDER
// (which holds the cascade) and kills itself with SIGKILL just before the N-th file operation of
// the save. Exits 0 when the save finished first (N beyond its last operation), 1 when it failed.
// persons_kill_child N FOLDER ID: deletes person ID from FOLDER in the same way.
#include <csignal>
#include <cstdlib>
#include <string>

#include "db/DbConnection.h"
#include "face/FaceTrain.h"
#include "face/FileLocations.h"
#include "persons/FaultyFileEnv.h"
#include "persons/PersonStore.h"

namespace {

int Delete(const std::string& folder, int id) {
    DbConnection db;
    PersonStore store(db, folder + "/images/");
    if (!store.Open(folder + "/face.db", PersonStore::IfMissing::Leave).empty()) return 1;
    return store.DeletePerson(id) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 9 && argc != 4) return 2;
    const int killAt = std::atoi(argv[1]);
    const auto killer = [killAt](int operation) {
        if (operation == killAt) std::raise(SIGKILL);
    };
    if (argc == 4) {
        FaultyFileEnv files({});
        files.beforeOperation = killer;
        return Delete(argv[2], std::atoi(argv[3]));
    }

    CFaceTrain trainer(std::string(argv[2]) + "/" + kCascadeFileName);
    std::array<std::string, CFaceTrain::kFaceCount> photos;
    for (int k = 0; k < CFaceTrain::kFaceCount; ++k) photos[k] = argv[3 + k];
    if (!trainer.LoadFaces(photos).empty()) return 1;
    trainer.Train(trainer.m_faces);

    FaultyFileEnv files({});
    files.beforeOperation = killer;
    return trainer.SaveTraining("Killed", "a", "o", "i").id != 0 ? 0 : 1;
}
