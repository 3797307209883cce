#include "face/CodecsModule.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

// Found through the programs' run path: the module's build folder, or its installed one.
constexpr const char* kModuleName = "liborvanta_codecs.so";

template <typename Function>
bool Find(void* module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(module, name));
    return function != nullptr;
}

const CodecsModule* Load() {
    static CodecsModule codecs;
    void* module = dlopen(kModuleName, RTLD_NOW | RTLD_LOCAL);
    if (module && Find(module, "orvanta_decode_image", codecs.decodeImage) &&
        Find(module, "orvanta_encode_image", codecs.encodeImage) &&
        Find(module, "orvanta_write_image", codecs.writeImage) &&
        Find(module, "orvanta_open_video", codecs.openVideo) &&
        Find(module, "orvanta_video_opened", codecs.videoOpened) &&
        Find(module, "orvanta_video_frame_rate", codecs.videoFrameRate) &&
        Find(module, "orvanta_video_frame_count", codecs.videoFrameCount) &&
        Find(module, "orvanta_read_frame", codecs.readFrame) &&
        Find(module, "orvanta_close_video", codecs.closeVideo))
        return &codecs;
    // An incomplete installation; told on standard error, as a reader thread may be the first
    // to ask.
    const char* problem = dlerror();
    std::fprintf(stderr, "cannot load %s: %s\n", kModuleName, problem ? problem : "incomplete");
    return nullptr;
}

}  // namespace

const CodecsModule* Codecs() {
    // Loaded once, whichever thread asks first (a capture's reader thread may).
    static const CodecsModule* const codecs = Load();
    return codecs;
}
