// Test helper: writes its arguments, each followed by a zero byte, to the file named by
// $SKIRACE_ARGV_DUMP, then one line saying whether SIGPIPE has its default disposition.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const char* target = std::getenv("SKIRACE_ARGV_DUMP");
    if (!target)
        return 2;
    FILE* out = std::fopen(target, "wb");
    if (!out)
        return 3;
    for (int i = 0; i < argc; ++i)
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
    struct sigaction current {};
    sigaction(SIGPIPE, nullptr, &current);
    std::fputs(current.sa_handler == SIG_DFL ? "sigpipe default\n" : "sigpipe changed\n", out);
    std::fclose(out);
    return 0;
}
