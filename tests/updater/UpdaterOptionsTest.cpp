/*
 * Tests how ReadOptions turns a Command parsed from an updater command line into UpdaterOptions.
 * It covers the three required options, the choice of one mode when several switches are given,
 * the release inputs, and the problem text on failure. It also covers the helpers that rebuild the
 * arguments for a restarted updater, build the version file path, and list options nothing read.
 */
#include "tools/updater/UpdaterOptions.h"

#include "runtime/Main.h"

#include <gtest/gtest.h>

namespace {

// The three options most runs require. Tests append their mode switches to this line.
const char* const kBase = "updater.exe -language de -edition E1 -endowment N2";

// Builds the Command from the text and parses it as the updater would.
bool Read(const std::string& line, UpdaterOptions& options)
{
    Command command(line.c_str());
    return ReadOptions(command, options);
}

} // namespace

TEST(UpdaterOptions, ModePrecedence)
{
    struct Case {
        std::string switches;
        bool ok;
        UpdaterMode mode;
    };
    // A full set of release inputs, with an empty old hashes value given as "".
    const std::string release =
        " -release -old_version v1.txt -old_hashes \"\" -new_version v2.txt -new_hashes h2.txt -source src -target out -tag T -url h:81/p";
    // Going by these cases, -check wins over -execute, -execute over -install, -release over
    // -install, and -hash over -release. -execute needs a program, a following -check is not taken
    // as one, and switches are case-sensitive.
    const Case cases[] = {
        {" -check -execute Game.exe", true, UpdaterMode::Check},
        {" -install a.gar -execute Game.exe", true, UpdaterMode::Execute},
        {release + " -install", true, UpdaterMode::Release},
        {" -install a.gar", true, UpdaterMode::Install},
        {" -hash" + release, true, UpdaterMode::Hash},
        {"", false, UpdaterMode::None},
        {" -execute", false, UpdaterMode::None},
        {" -execute -check", true, UpdaterMode::Check},
        {" -Check", false, UpdaterMode::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        UpdaterOptions options;
        EXPECT_EQ(Read(kBase + c.switches, options), c.ok);
        if (c.ok) {
            EXPECT_EQ(options.mode, c.mode);
        }
    }
}

TEST(UpdaterOptions, RequiredOptions)
{
    // A switch directly after -language is not taken as its value.
    const char* const failing[] = {
        "",
        "updater.exe -check",
        "updater.exe -language de -edition E1 -check",
        "updater.exe -language de -endowment N2 -check",
        "updater.exe -edition E1 -endowment N2 -check",
        "updater.exe -language -edition E1 -endowment N2 -check",
        // Every release input is required; here -url is missing.
        ("updater.exe -language de -edition E1 -endowment N2 -release -old_version a -old_hashes b -new_version c "
         "-new_hashes d -source s -target t -tag g"),
    };
    for (const char* line : failing) {
        UpdaterOptions options;
        EXPECT_FALSE(Read(line, options)) << line;
    }
    UpdaterOptions hash;
    // -hash alone needs none of the three options. ownPath is the first word of the line.
    EXPECT_TRUE(Read("updater.exe -hash a.dat", hash));
    EXPECT_EQ(hash.ownPath, "updater.exe");
}

TEST(UpdaterOptions, ReleaseInputs)
{
    UpdaterOptions options;
    ASSERT_TRUE(Read(std::string(kBase) + " -release -old_version v1.txt -old_hashes \"\" -new_version v2.txt "
                                          "-new_hashes h2.txt -source build/new -target out/ -tag T7 -url h:81/p",
                     options));
    EXPECT_EQ(options.oldVersion, "v1.txt");
    EXPECT_EQ(options.oldHashes, "");
    EXPECT_EQ(options.newVersion, "v2.txt");
    EXPECT_EQ(options.newHashes, "h2.txt");
    // A trailing slash is added to source, and target keeps its single slash.
    EXPECT_EQ(options.source, "build/new/");
    EXPECT_EQ(options.target, "out/");
    EXPECT_EQ(options.tag, "T7");
    EXPECT_EQ(options.url, "h:81/p");

    UpdaterOptions backslash;
    ASSERT_TRUE(Read(std::string(kBase) + " -release -old_version a -old_hashes b -new_version c -new_hashes d "
                                          "-source s\\ -target t -tag g -url u",
                     backslash));
    // A source ending in a backslash gets no slash added, while target t becomes t/.
    EXPECT_EQ(backslash.source, "s\\");
    EXPECT_EQ(backslash.target, "t/");
}

TEST(UpdaterOptions, SwitchesOfTheUpdateRun)
{
    UpdaterOptions options;
    // A quoted program path containing a space, plus switches such as -res, -logcategory and
    // -initialmode that do not make reading fail.
    ASSERT_TRUE(Read("\"/opt/ski race/updater.exe\" -res 800x600 -language de -edition E1 -endowment N2 -execute "
                     "Game.exe -delete \"a b_updater.exe\" -test -local v.txt -nohash -updater up.exe "
                     "-logcategory net -initialmode tv",
                     options));
    EXPECT_EQ(options.ownPath, "/opt/ski race/updater.exe");
    EXPECT_EQ(options.language, "de");
    EXPECT_EQ(options.edition, "E1");
    EXPECT_EQ(options.endowment, "N2");
    EXPECT_EQ(options.executeProgram, "Game.exe");
    EXPECT_EQ(options.deleteFile, "a b_updater.exe");
    EXPECT_TRUE(options.test);
    EXPECT_EQ(options.localVersionFile, "v.txt");
    EXPECT_TRUE(options.noHash);
    EXPECT_EQ(options.updaterName, "up.exe");
    EXPECT_TRUE(options.IsInteractive());

    UpdaterOptions defaults;
    ASSERT_TRUE(Read(std::string(kBase) + " -check", defaults));
    EXPECT_FALSE(defaults.test);
    EXPECT_FALSE(defaults.noHash);
    EXPECT_EQ(defaults.updaterName, "updater.exe");
    EXPECT_FALSE(defaults.IsInteractive());
}

TEST(UpdaterOptions, InstallLeavesTheArchiveToTheCommand)
{
    UpdaterOptions options;
    Command command("updater.exe -language de -edition E1 -endowment N2 -install T_patch.gar");
    ASSERT_TRUE(ReadOptions(command, options));
    String archive;
    // The archive name stays in the Command and is read from there after ReadOptions.
    EXPECT_GT(command.Filename(archive), 0);
    EXPECT_EQ(archive, "T_patch.gar");
}

TEST(UpdaterOptions, RebuildArgumentsSurviveARestart)
{
    String text;
    // The program name is dropped, and the rest keeps its leading space and its quotes.
    RebuildArguments(text, "updater.exe -language de -execute \"/opt/my game/Game.exe\"");
    EXPECT_EQ(text, " -language de -execute \"/opt/my game/Game.exe\"");

    // An argument vector with an empty argument and one with a tab, as Main hands it over.
    const char* argv[] = {"./updater.exe", "-delete", "", "-execute", "a\tb", "-local", "v.txt"};
    // RebuildArguments appends after what the string already holds. The empty argument and the one
    // holding a tab come out quoted.
    const String line = BuildCommandLine(7, argv);
    String arguments = " -first";
    RebuildArguments(arguments, line);
    EXPECT_EQ(arguments, " -first -delete \"\" -execute \"a\tb\" -local v.txt");

    // Read back by a restarted updater, the arguments are the same.
    String restarted = String("./updater.exe") + arguments;
    Command command(restarted.c_str());
    // Parsed again, the empty argument and the tab argument come back unchanged.
    ASSERT_EQ(command.GetArgumentCount(), 9);
    EXPECT_EQ(command.GetArgument(4), "");
    EXPECT_EQ(command.GetArgument(6), "a\tb");

    String none;
    // A line with only the program name gives no arguments at all.
    RebuildArguments(none, "updater.exe");
    EXPECT_EQ(none, "");
}

TEST(UpdaterOptions, VersionFilePath)
{
    EXPECT_EQ(VersionFilePath("E1", "N2"), String("/vqm9/versions/version.E1.N2.txt.bin"));
    // Bytes that could end the path or start a query or a fragment are encoded.
    EXPECT_EQ(VersionFilePath("a?b#c%d", "x/../y z\xc3\xa4~_-."),
              String("/vqm9/versions/version.a%3Fb%23c%25d.x%2F..%2Fy%20z%C3%A4~_-..txt.bin"));
    // Too long a path is refused, not cut.
    const std::string head = "/vqm9/versions/version..n.txt.bin";
    // The fixed parts take 33 characters, so an edition of 222 characters gives exactly 255; one
    // more is refused.
    EXPECT_EQ(VersionFilePath(std::string(255 - head.size(), 'e'), "n")->GetLength(), 255);
    EXPECT_FALSE(VersionFilePath(std::string(256 - head.size(), 'e'), "n").has_value());
    // 100 question marks encode to 300 characters, so the limit is checked after encoding.
    EXPECT_FALSE(VersionFilePath(std::string(100, '?'), "n").has_value());
}

TEST(UpdaterOptions, ProblemsAreNamed)
{
    struct Case {
        std::string line;
        std::string problem;
    };
    // Help switches and a bare line fail with an empty problem. The other lines name the option at
    // fault.
    const Case cases[] = {
        {"updater.exe", ""},
        {"updater.exe -help", ""},
        {"updater.exe --help", ""},
        {"updater.exe -h -check", ""},
        {"updater.exe -check", "-language is missing"},
        {"updater.exe -language -edition E1 -endowment N2 -check", "-language needs a value"},
        {"updater.exe -language \"\" -edition E1 -endowment N2 -check", "-language must not be empty"},
        {"updater.exe -language de -edition \"\" -endowment N2 -check", "-edition must not be empty"},
        {"updater.exe -language de -edition E1 -endowment", "-endowment needs a value"},
        {std::string(kBase), "no mode: -check, -execute, -release, -install or -hash"},
        {std::string(kBase) + " -execute \"\"", "-execute needs a program"},
        {std::string(kBase) + " -release -old_version a -old_hashes b", "-new_version is missing"},
        {std::string(kBase) + " -release -old_version a -old_hashes \"\" -new_version c -new_hashes d -source \"\"",
         "-source must not be empty"},
    };
    for (const Case& c : cases) {
        Command command(c.line.c_str());
        UpdaterOptions options;
        // Preset so the check shows ReadOptions wrote the problem, even when the problem is empty.
        std::string problem = "unset";
        EXPECT_FALSE(ReadOptions(command, options, problem)) << c.line;
        EXPECT_EQ(problem, c.problem) << c.line;
    }
}

TEST(UpdaterOptions, UnknownOptionsAreThoseNothingRead)
{
    Command command((std::string(kBase) + " -check -fullscreen -res 800x600 -x 1 -command \"LogToConsole;x\" -y").c_str());
    UpdaterOptions options;
    ASSERT_TRUE(ReadOptions(command, options));
    // -res, -command and the values after switches are not reported, since something read them.
    // Only -fullscreen, -x and -y are left.
    EXPECT_EQ(UnknownOptions(command), (std::vector<String>{"-fullscreen", "-x", "-y"}));
}
