/*
 * Parses the updater's command line into UpdaterOptions. It checks the help and -hash shortcuts
 * first, then the three required identity options, then the first mode found in the order check,
 * execute, release, install, and then the mode's own options and the common flags. A failure
 * returns false with a one-line problem text, or with an empty one when the usage alone answers.
 * Also rebuilds an argument string from a command line, lists unrecognised options and forms the
 * server path of the version file.
 */
#include "tools/updater/UpdaterOptions.h"

#include "runtime/PercentEncoding.h"

#include <cstring>
#include <vector>

namespace {

// A directory given to the release tool is joined with relative names later.
String WithSeparator(const String& directory)
{
    // An empty directory becomes the root "/". "out" becomes "out/", while "out/" and "out\" stay
    // as given.
    if (directory.IsEmpty())
        return String("/");
    char last = directory[directory.GetLength() - 1];
    return (last == '/' || last == '\\') ? directory : directory + "/";
}

// A required option with its value; an empty value only where `mayBeEmpty`.
bool ReadRequired(Command& command, const char* name, String& value, std::string& problem, bool mayBeEmpty = false)
{
    // A result of 0 means the option was not read. The command's message tells an option given
    // without its value, such as "-tag" at the very end, from one not given at all.
    if (command.String(name, value) == 0) {
        problem = std::strcmp(command.GetMessage(), "option requires an argument") == 0
                      ? std::string("-") + name + " needs a value"
                      : std::string("-") + name + " is missing";
        return false;
    }
    if (value.IsEmpty() && !mayBeEmpty) {
        problem = std::string("-") + name + " must not be empty";
        return false;
    }
    return true;
}

} // namespace

const char kUpdaterUsage[] =
    "usage: updater.exe -language LANGUAGE -edition EDITION -endowment ENDOWMENT MODE [OPTION...]\n"
    "modes:\n"
    "  -check              check for an update; the exit code is the verdict (0 up to date, with the\n"
    "                      version hash on standard output; 1 packages needed; 2 error; 3 offline;\n"
    "                      4 start failed; 5 a new updater is needed)\n"
    "  -execute PROGRAM    update in a window, then start PROGRAM\n"
    "  -install ARCHIVE    unpack a package archive into the working folder\n"
    "  -release -old_version FILE -old_hashes FILE -new_version FILE -new_hashes FILE\n"
    "           -source FOLDER -target FOLDER -tag TAG -url HOST[:PORT]/PATH\n"
    "                      write the packages, hash list and version file of a release\n"
    "  -hash FILE...       print the SHA-256 of each file (needs no other option)\n"
    "options: -test, -local FILE, -nohash, -updater NAME, -delete FILE, -command LINE\n";

bool ReadOptions(Command& command, UpdaterOptions& options)
{
    std::string problem;
    return ReadOptions(command, options, problem);
}

bool ReadOptions(Command& command, UpdaterOptions& options, std::string& problem)
{
    problem.clear();
    // No arguments, no program path, or a help option give false with an empty problem, so only
    // the usage is shown.
    if (command.GetArgumentCount() == 0)
        return false;
    if (command.Filename(options.ownPath) == 0)
        return false;
    if (command.Boolean("help") > 0 || command.Boolean("-help") > 0 || command.Boolean("h") > 0)
        return false;
    // -hash needs no other option, so it is taken before the required options are checked.
    if (command.Boolean("hash") > 0) {
        options.mode = UpdaterMode::Hash;
        return true;
    }
    // Nothing but the program: the usage alone says it.
    bool anyOption = false;
    // Index 0 is the program, and any argument not yet consumed counts as an option. With just
    // "updater.exe", false is returned with no problem text.
    for (int i = 1; i < command.GetArgumentCount(); ++i)
        anyOption = anyOption || !command.IsUsed(i);
    if (!anyOption)
        return false;
    if (!ReadRequired(command, "language", options.language, problem) ||
        !ReadRequired(command, "edition", options.edition, problem) ||
        !ReadRequired(command, "endowment", options.endowment, problem))
        return false;

    // The modes are tried in a fixed order, so with both -check and -execute given, Check wins.
    if (command.Boolean("check") > 0) {
        options.mode = UpdaterMode::Check;
    } else if (command.String("execute", options.executeProgram) > 0) {
        options.mode = UpdaterMode::Execute;
    } else if (std::strcmp(command.GetMessage(), "option requires an argument") == 0) {
        problem = "-execute needs a program"; // -execute decides the mode, but names no program
        return false;
    } else if (command.Boolean("release") > 0) {
        options.mode = UpdaterMode::Release;
    } else if (command.Boolean("install") > 0) {
        options.mode = UpdaterMode::Install;
    } else {
        problem = "no mode: -check, -execute, -release, -install or -hash";
        return false;
    }
    // An -execute whose value is empty still selects Execute, so it is refused here.
    if (options.mode == UpdaterMode::Execute && options.executeProgram.IsEmpty()) {
        problem = "-execute needs a program";
        return false;
    }

    if (options.mode == UpdaterMode::Release) {
        // Only -old_hashes may be empty. The first option that is missing or empty sets the
        // problem and stops the checks.
        if (!ReadRequired(command, "old_version", options.oldVersion, problem) ||
            !ReadRequired(command, "old_hashes", options.oldHashes, problem, true) ||
            !ReadRequired(command, "new_version", options.newVersion, problem) ||
            !ReadRequired(command, "new_hashes", options.newHashes, problem) ||
            !ReadRequired(command, "source", options.source, problem) ||
            !ReadRequired(command, "target", options.target, problem) ||
            !ReadRequired(command, "tag", options.tag, problem) || !ReadRequired(command, "url", options.url, problem))
            return false;
        options.source = WithSeparator(options.source);
        options.target = WithSeparator(options.target);
    } else {
        // Outside Release, -delete is optional and may stay absent.
        command.String("delete", options.deleteFile);
    }
    options.test = command.Boolean("test") > 0;
    command.String("local", options.localVersionFile);
    options.noHash = command.Boolean("nohash") > 0;
    command.String("updater", options.updaterName);
    // -res, -logcategory and -initialmode are read only to mark them used, so UnknownOptions does
    // not list them. Their values are dropped.
    String ignored;
    command.String("res", ignored);
    command.String("logcategory", ignored);
    command.String("initialmode", ignored);
    return true;
}

void RebuildArguments(String& text, const String& commandLine)
{
    // NextToken takes a writable buffer and a position, so the line is copied with its terminating
    // zero.
    std::vector<char> buffer(commandLine.c_str(), commandLine.c_str() + commandLine.GetLength() + 1);
    char* position = nullptr;
    const char* delimiters = " \t";
    // The first token is the program itself.
    if (!NextToken(buffer.data(), delimiters, position))
        return;
    // The tokens are appended to the text the caller passed in, each after one space.
    std::string rebuilt = text.Std();
    while (const char* token = NextToken(nullptr, delimiters, position)) {
        rebuilt += ' ';
        // A token that is empty or holds a space or tab is put in double quotes. With text "game"
        // and the line "updater.exe -test -local v.txt", the result is "game -test -local v.txt".
        bool quote = *token == '\0' || std::strpbrk(token, " \t") != nullptr;
        if (quote)
            rebuilt += '"';
        rebuilt += token;
        if (quote)
            rebuilt += '"';
    }
    text = String(std::move(rebuilt));
}

std::vector<String> UnknownOptions(const Command& command)
{
    std::vector<String> unknown;
    for (int i = 1; i < command.GetArgumentCount(); ++i) {
        const String& argument = command.GetArgument(i);
        // The value after -command is skipped outright, so a command line passed in it, even one
        // starting with '-', is never reported.
        if (argument == "-command") {
            ++i;
            continue;
        }
        // Only unconsumed arguments that start with '-' are listed. Stray values such as the file
        // names after -hash are not.
        if (!command.IsUsed(i) && argument[0] == '-')
            unknown.push_back(argument);
    }
    return unknown;
}

std::optional<String> VersionFilePath(const String& edition, const String& endowment)
{
    // Edition and endowment are percent-encoded. With E and N, the path is
    // /vqm9/versions/version.E.N.txt.bin.
    std::string path = "/vqm9/versions/version." + PercentEncode(edition.View()) + "." +
                       PercentEncode(endowment.View()) + ".txt.bin";
    // A path longer than 255 characters yields no path at all, not a shortened one.
    if (path.size() > 255)
        return std::nullopt;
    return String(std::move(path));
}
