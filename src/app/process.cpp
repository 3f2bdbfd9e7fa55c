#include "app/process.h"

#include <cstdio>

#include "core/log.h"
#include "core/platform.h"
#include "core/resources.h"
#include "core/shared_objects.h"
#include "recognition/delivery.h"
#include "recognition/portaudio_api.h"
#include "recognition/vosk_api.h"

namespace murvela {

void make_shared_objects() {
    keyboard_controller = make_key_injector().release();
}

bool set_up_process(std::string& error) {
    if (!vosk::load(resource_path(vosk::library_file_name()), error))
        return false;
    if (!pa::load(error))
        return false;
    if (!pa::initialize(error))
        return false;
    if (!open_log(error))
        return false;
    MODEL_PATH = resource_path("model");
    make_shared_objects();
    return true;
}

void finish_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    pa::terminate();
    platform::end_process(status);
}

} // namespace murvela
