#include <cstdio>
#include <exception>
#include <string>

#include "app/process.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    std::string error;
    if (!murvela::set_up_process(error)) {
        std::fprintf(stderr, "Murvela cannot start: %s\n", error.c_str());
        murvela::finish_process(1);
    }
    murvela::finish_process(murvela::run_application(argc, argv));
}
