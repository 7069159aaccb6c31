// Stands in for "updater.exe" in the update query's tests. It writes its arguments, one per
// line, to "arguments.txt" in the working directory, then acts as "verdict.txt" there says: the
// first line is the exit code, the rest is written to standard output as it is; a first line of
// "hang" makes it wait until it is ended.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    std::ofstream arguments("arguments.txt", std::ios::binary);
    for (int i = 0; i < argc; ++i)
        arguments << argv[i] << '\n';
    arguments.close();

    std::ifstream verdict("verdict.txt", std::ios::binary);
    std::string code;
    std::getline(verdict, code);
    std::string output((std::istreambuf_iterator<char>(verdict)), std::istreambuf_iterator<char>());
    if (code == "hang") {
        while (true)
            pause();
    }
    std::cout << output << std::flush;
    return std::stoi(code);
}
