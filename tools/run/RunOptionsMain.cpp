// skirace_run_options NAME=VALUE...: sets system options in the player's folder (SKIRACE_USER_DIR)
// and keeps the others, as ./run does for a development run ("datafiles=plain": the build's data
// folder holds plain files). A file that does not parse is kept aside as *.bad by the engine.
#include "platform/engine/KroSystem.h"
#include "platform/engine/SystemConfigBase.h"
#include "platform/engine/WritableFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const char* folder = std::getenv(WritableFile::UserDirectoryVariable);
    if (argc < 2 || !folder || folder[0] != '/') {
        std::fprintf(stderr, "usage: %s=FOLDER skirace_run_options NAME=VALUE...\n", WritableFile::UserDirectoryVariable);
        return 2;
    }
    SystemConfigBase& options = KroSystem::GetSystemConfig();
    options.Load();
    for (int i = 1; i < argc; ++i) {
        const char* equals = std::strchr(argv[i], '=');
        if (!equals || equals == argv[i]) {
            std::fprintf(stderr, "bad option '%s': give NAME=VALUE\n", argv[i]);
            return 2;
        }
        options.SetSelectedOption(std::string(argv[i], size_t(equals - argv[i])).c_str(), String(equals + 1));
    }
    if (!options.Save()) {
        std::fprintf(stderr, "could not save the system options in %s\n", folder);
        return 1;
    }
    return 0;
}
