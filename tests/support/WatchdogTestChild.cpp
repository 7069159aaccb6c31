// A child for the watchdog tests. It runs the script named after "--script" in its argument list,
// one action per line:
//   out TEXT       write TEXT to standard output (\n, \r and \\ stand for themselves)
//   err TEXT       the same on standard error
//   fill N C       write N bytes of the character C to standard output
//   read           read one line from standard input and append it, with "\n", to the file named
//                  after "--record" ("EOF\n" when the input has ended)
//   closein        close standard input
//   wait FILE      wait until FILE exists (at most 60 seconds, then end with status 93)
//   exit N         end with exit status N
//   signal N       die by signal N (its default disposition restored first)
//   raise N        raise signal N as it was inherited, then end with status 0
// With "--argv FILE", it first writes its arguments (without the program) to FILE, each followed
// by a zero byte. Without an exit action it ends with status 0.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string gRecordPath;

void WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            _exit(90);
        done += static_cast<size_t>(written);
    }
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

void ReadOneLine()
{
    std::string line;
    bool ended = true;
    char c;
    while (read(STDIN_FILENO, &c, 1) == 1) {
        if (c == '\n') {
            ended = false;
            break;
        }
        line += c;
    }
    std::ofstream record(gRecordPath, std::ios::binary | std::ios::app);
    record << (ended && line.empty() ? std::string("EOF") : line) << '\n';
}

void Run(const std::string& action, const std::string& rest)
{
    if (action == "out" || action == "err") {
        WriteAll(action == "out" ? STDOUT_FILENO : STDERR_FILENO, Unescape(rest));
    } else if (action == "fill") {
        size_t count = std::strtoul(rest.c_str(), nullptr, 10);
        char fill = rest.empty() ? 'x' : rest.back();
        std::string chunk(65536, fill);
        while (count > 0) {
            size_t now = std::min(count, chunk.size());
            WriteAll(STDOUT_FILENO, chunk.substr(0, now));
            count -= now;
        }
    } else if (action == "read") {
        ReadOneLine();
    } else if (action == "closein") {
        close(STDIN_FILENO);
    } else if (action == "wait") {
        for (int waited = 0; access(rest.c_str(), F_OK) != 0; ++waited) {
            if (waited > 60000)
                _exit(93);
            usleep(1000);
        }
    } else if (action == "exit") {
        _exit(std::atoi(rest.c_str()));
    } else if (action == "raise") {
        raise(std::atoi(rest.c_str()));
    } else if (action == "signal") {
        int number = std::atoi(rest.c_str());
        std::signal(number, SIG_DFL);
        raise(number);
        _exit(91);
    } else {
        _exit(92);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string scriptPath;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--script") == 0)
            scriptPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--record") == 0)
            gRecordPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--argv") == 0) {
            std::ofstream out(argv[i + 1], std::ios::binary);
            for (int j = 1; j < argc; ++j)
                out << argv[j] << '\0';
        }
    }
    std::ifstream script(scriptPath);
    std::string line;
    while (std::getline(script, line)) {
        size_t blank = line.find(' ');
        Run(line.substr(0, blank), blank == std::string::npos ? std::string() : line.substr(blank + 1));
    }
    return 0;
}
