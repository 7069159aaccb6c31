#pragma once

// The short variant of the demo track ("demo_short": the straight slope with four gates on the
// fall line, finished in about 13 s through checkpoints 100, 200 and 312) for the tests that race
// the configured track only to have a run to finish. The generated content holds it beside the
// full "demo"; the game's configuration does not offer it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>

namespace ShortDemoTrack {

inline constexpr const char* kName = "demo_short";
inline constexpr int kCheckpoints[] = {100, 200, 312};

// Makes track 3 of the installation's AppConfig.xml (a copy of the generated data folder's) the
// short variant, with its checkpoints; every other line stays.
inline void Configure(const std::filesystem::path& installation)
{
    const std::filesystem::path file = installation / "AppConfig.xml";
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::regex track(R"(<track id="3" name="demo" startposition="0">[\s\S]*?</track>)");
    std::smatch found;
    if (!std::regex_search(text, found, track))
        throw std::runtime_error("no track 3 \"demo\" in " + file.string());
    std::string replacement = std::string("<track id=\"3\" name=\"") + kName + "\" startposition=\"0\">\n      <checkpoints>\n";
    int id = 1;
    for (int position : kCheckpoints)
        replacement += "        <checkpoint id=\"" + std::to_string(id++) + "\" position=\"" + std::to_string(position) + "\"/>\n";
    replacement += "      </checkpoints>\n    </track>";
    text.replace(size_t(found.position(0)), size_t(found.length(0)), replacement);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

} // namespace ShortDemoTrack
