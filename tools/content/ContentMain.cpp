// The content generator: writes the demo data files, made from code, below the data folder named
// on its command line. The build runs it into its own data folder; every run writes the same
// bytes (the sounds the same samples). The pieces are the entries of ContentTable.cpp.
#include "platform/foundation/object/Main.h"
#include "tools/content/ContentTable.h"
#include "tools/content/ContentWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER\n", argc > 0 ? argv[0] : "skirace_content");
        return 2;
    }
    Du3::Main::Initialize();
    const ContentWriter writer{std::filesystem::path(argv[1])};
    return WriteDemoContent(writer) == 0 ? 0 : 1;
}
