#include "tools/updater/UpdaterOptions.h"

#include <cstring>
#include <vector>

namespace {

// A directory given to the release tool is joined with relative names later.
String WithSeparator(const String& directory)
{
    if (directory.IsEmpty())
        return String("/");
    char last = directory[directory.GetLength() - 1];
    return (last == '/' || last == '\\') ? directory : directory + "/";
}

bool ReadRequired(Command& command, const char* name, String& value)
{
    return command.String(name, value) > 0;
}

} // namespace

bool ReadOptions(Command& command, UpdaterOptions& options)
{
    if (command.GetArgumentCount() == 0)
        return false;
    if (command.Filename(options.ownPath) == 0)
        return false;
    if (command.Boolean("hash") > 0) {
        options.mode = UpdaterMode::Hash;
        return true;
    }
    if (!ReadRequired(command, "language", options.language) || !ReadRequired(command, "edition", options.edition) ||
        !ReadRequired(command, "endowment", options.endowment))
        return false;

    if (command.Boolean("check") > 0)
        options.mode = UpdaterMode::Check;
    else if (command.String("execute", options.executeProgram) > 0)
        options.mode = UpdaterMode::Execute;
    else if (std::strcmp(command.GetMessage(), "option requires an argument") == 0)
        return false; // -execute decides the mode, but names no program
    else if (command.Boolean("release") > 0)
        options.mode = UpdaterMode::Release;
    else if (command.Boolean("install") > 0)
        options.mode = UpdaterMode::Install;
    else
        return false;

    if (options.mode == UpdaterMode::Release) {
        if (!ReadRequired(command, "old_version", options.oldVersion) ||
            !ReadRequired(command, "old_hashes", options.oldHashes) ||
            !ReadRequired(command, "new_version", options.newVersion) ||
            !ReadRequired(command, "new_hashes", options.newHashes) ||
            !ReadRequired(command, "source", options.source) || !ReadRequired(command, "target", options.target) ||
            !ReadRequired(command, "tag", options.tag) || !ReadRequired(command, "url", options.url))
            return false;
        options.source = WithSeparator(options.source);
        options.target = WithSeparator(options.target);
    } else {
        command.String("delete", options.deleteFile);
    }
    options.test = command.Boolean("test") > 0;
    command.String("local", options.localVersionFile);
    options.noHash = command.Boolean("nohash") > 0;
    command.String("updater", options.updaterName);
    String ignored;
    command.String("res", ignored);
    command.String("logcategory", ignored);
    command.String("initialmode", ignored);
    return true;
}

void RebuildArguments(String& text, const String& commandLine)
{
    std::vector<char> buffer(commandLine.c_str(), commandLine.c_str() + commandLine.GetLength() + 1);
    char* position = nullptr;
    const char* delimiters = " \t";
    // The first token is the program itself.
    if (!NextToken(buffer.data(), delimiters, position))
        return;
    std::string rebuilt = text.Std();
    while (const char* token = NextToken(nullptr, delimiters, position)) {
        rebuilt += ' ';
        bool quote = *token == '\0' || std::strpbrk(token, " \t") != nullptr;
        if (quote)
            rebuilt += '"';
        rebuilt += token;
        if (quote)
            rebuilt += '"';
    }
    text = String(std::move(rebuilt));
}

String VersionFilePath(const String& edition, const String& endowment)
{
    std::string path = "/vqm9/versions/version." + edition.Std() + "." + endowment.Std() + ".txt.bin";
    if (path.size() > 255)
        path.resize(255);
    return String(std::move(path));
}
