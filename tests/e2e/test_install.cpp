// The game installed like a game, as a process: installed with cmake --install into a scratch
// prefix and started from an unrelated folder; the built game started from another folder; the
// Debian package made with cpack, looked into, unpacked under a scratch root and started from
// there, and checked by lintian; the desktop entry and the AppStream metadata through their
// validators; --help and --version. Each game shows its first frame and quits on Escape.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "GLTestContext.h"
#include "GameProcess.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> WINDOW = {"320", "240", "0"};
const char* const APP_ID = "example.vordelk.vordelk";
const int ICON_SIZES[] = {32, 48, 64, 128, 256};

// A command's standard output (its errors go along when withErrors), and its exit code.
std::string commandOutput(const std::string& command, int* exitCode = nullptr, bool withErrors = false)
{
    std::string text;
    FILE* pipe = popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!pipe) {
        if (exitCode)
            *exitCode = -1;
        return text;
    }
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    const int status = pclose(pipe);
    if (exitCode)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
}

std::string shellQuoted(const std::string& path) { return "'" + path + "'"; }

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The one version number, as CMakeLists.txt gives it to the project.
std::string projectVersion()
{
    std::smatch match;
    const std::string text = readFile(sourcePath("CMakeLists.txt"));
    return std::regex_search(text, match, std::regex(R"(project\(VORDELK VERSION ([0-9][0-9.]*))")) ? match[1].str()
                                                                                                       : "";
}

// A scratch folder of this test under the build directory, removed afterwards.
class Scratch {
public:
    explicit Scratch(const std::string& name)
        : path(binaryPath("scratch-install-" + name + "-" + std::to_string(getpid())))
    {
        fs::remove_all(path);
        fs::create_directories(path + "/elsewhere");
    }
    ~Scratch() { fs::remove_all(path); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // An empty folder that has nothing to do with the game: the working directory of its runs.
    std::string elsewhere() const { return path + "/elsewhere"; }
    const std::string path;
};

// A folder as the game names it: without "." or "..", without a trailing slash.
std::string shownFolder(const std::string& folder)
{
    std::string text = fs::path(folder).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Share of the upper half of a window picture (the world, above the HUD's lines) whose pixels
// are not black; -1 when it cannot be read. The first frame, before dawn in the cave, has about
// two thirds; a frame that drew no world has none.
double litShareOfTheWorld(const std::string& picture)
{
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, picture.c_str(), 0);
    if (!loaded)
        return -1.0;
    FIBITMAP* image = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    const unsigned width = FreeImage_GetWidth(image), height = FreeImage_GetHeight(image);
    size_t lit = 0;
    // FreeImage's rows run from the bottom: the upper half is the second half of them.
    for (unsigned y = height / 2; y < height; ++y) {
        const BYTE* row = FreeImage_GetScanLine(image, static_cast<int>(y));
        for (unsigned x = 0; x < width; ++x)
            if (std::max({row[3 * x], row[3 * x + 1], row[3 * x + 2]}) > 16)
                ++lit;
    }
    FreeImage_Unload(image);
    const size_t pixels = static_cast<size_t>(width) * (height - height / 2);
    return pixels > 0 ? static_cast<double>(lit) / pixels : -1.0;
}

// Starts binary from an unrelated folder with no VORDELK_DATA_DIR, sees its first frame (the
// world on the screen, not black), its textures loaded from dataFolder and no ERROR line, then
// quits it with Escape and expects code 0.
void playsFromElsewhere(const std::string& binary, const std::string& workingDirectory, const std::string& dataFolder,
                        const std::string& pictureName)
{
    GameProcess game(binary, workingDirectory, WINDOW, {"VORDELK_DATA_DIR="});
    ASSERT_TRUE(game.waitUntilFramesRun(180.0)) << game.output() << game.errors();
    const std::string picture = testOutputPath(pictureName);
    ASSERT_TRUE(game.screenshot(picture));
    EXPECT_EQ(game.quit(60.0), 0) << game.errors();

    EXPECT_GT(litShareOfTheWorld(picture), 0.4) << "no world in the first frame: " << picture;
    EXPECT_EQ(errorLineCount(game.errors() + game.output()), 0) << game.errors();
    // Every texture (the models' and the smoke's) named under the data found.
    const std::string out = game.output();
    const std::string loaded = "loaded texture: ";
    const std::string expected = loaded + shownFolder(dataFolder) + "/data/models/";
    // (Which bushes a world has follows its placement's seed: a world may have one kind, or none.)
    EXPECT_EQ(game.outputCount(expected), game.outputCount(loaded)) << "not all from " << dataFolder << ":\n" << out;
    for (const char* texture : {"skunk/skunk.png", "skunk/smoke.png", "world/terrain.png", "cave/cave.png",
                                "world/carrot.png", "world/tree.png", "eagle/eagle.png"})
        EXPECT_EQ(game.outputCount(expected + texture + "\n"), 1) << texture << "\n" << out;
}

// Every file of the game's data and shaders, relative to the folder holding data/ and VORDELK/.
std::set<std::string> gameDataFiles()
{
    std::set<std::string> files;
    for (const char* folder : {"data", "VORDELK/shaders"})
        for (const auto& entry : fs::recursive_directory_iterator(sourcePath(folder)))
            if (entry.is_regular_file())
                files.insert(fs::relative(entry.path(), sourcePath("")).string());
    return files;
}

// ---- cmake --install into a scratch prefix, once for the tests of the installed files ----
class InstalledGame : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch = new Scratch("prefix");
        prefix = scratch->path + "/prefix";
        installLog = commandOutput("cmake --install " + shellQuoted(VORDELK_BINARY_DIR) + " --prefix " + shellQuoted(prefix),
                                   &installCode, true);
    }
    static void TearDownTestSuite()
    {
        delete scratch;
        scratch = nullptr;
    }
    void SetUp() override { ASSERT_EQ(installCode, 0) << installLog; }

    static Scratch* scratch;
    static std::string prefix;
    static std::string installLog;
    static int installCode;
};
Scratch* InstalledGame::scratch = nullptr;
std::string InstalledGame::prefix;
std::string InstalledGame::installLog;
int InstalledGame::installCode = -1;

TEST_F(InstalledGame, StartsFromAnUnrelatedFolderShowsItsWorldAndQuits)
{
    if (!requireDisplay()) return;
    // Under games/, the data under share/games/vordelk/ as the game names it.
    ASSERT_TRUE(fs::exists(prefix + "/games/vordelk"));
    for (const std::string& file : gameDataFiles())
        EXPECT_TRUE(fs::is_regular_file(prefix + "/share/games/vordelk/" + file)) << file << " not installed";
    playsFromElsewhere(prefix + "/games/vordelk", scratch->elsewhere(), prefix + "/share/games/vordelk",
                       "install-installed-first-frame.png");
}

// The desktop entry and the AppStream metadata as the desktop's own validators see them, and
// what they point at: the installed game, the icon at every size, the desktop entry.
TEST_F(InstalledGame, DesktopEntryMetadataAndIconsAreValidAndPointAtTheGame)
{
    const std::string desktop = prefix + "/share/applications/" + APP_ID + ".desktop";
    const std::string metainfo = prefix + "/share/metainfo/" + APP_ID + ".metainfo.xml";
    int code = -1;
    const std::string desktopReport = commandOutput("desktop-file-validate " + shellQuoted(desktop), &code, true);
    EXPECT_EQ(code, 0) << "desktop-file-validate (desktop-file-utils): " << desktopReport;
    EXPECT_EQ(desktopReport, "");
    const std::string appstreamReport = commandOutput("appstreamcli validate --no-net " + shellQuoted(metainfo), &code, true);
    EXPECT_EQ(code, 0) << "appstreamcli (appstream): " << appstreamReport;

    // An install outside the usual PATH starts the game by its installed path.
    const std::string entry = readFile(desktop);
    EXPECT_NE(entry.find("\nExec=" + prefix + "/games/vordelk\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=vordelk\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nCategories=Game;"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nTerminal=false\n"), std::string::npos) << entry;
    const std::string metadata = readFile(metainfo);
    EXPECT_NE(metadata.find(std::string("<launchable type=\"desktop-id\">") + APP_ID + ".desktop</launchable>"),
              std::string::npos) << metadata;
    EXPECT_NE(metadata.find("<release version=\"" + projectVersion() + "\""), std::string::npos) << metadata;

    // The icon, as big as the folder it is in says.
    for (int size : ICON_SIZES) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::string icon = prefix + "/share/icons/hicolor/" + name + "/apps/vordelk.png";
        FIBITMAP* image = FreeImage_Load(FIF_PNG, icon.c_str(), 0);
        ASSERT_NE(image, nullptr) << icon;
        EXPECT_EQ(FreeImage_GetWidth(image), static_cast<unsigned>(size)) << icon;
        EXPECT_EQ(FreeImage_GetHeight(image), static_cast<unsigned>(size)) << icon;
        EXPECT_TRUE(FreeImage_IsTransparent(image)) << icon;
        FreeImage_Unload(image);
    }
    // The manual page in section 6 reads as one.
    const std::string manual = commandOutput("gzip -dc " + shellQuoted(prefix + "/share/man/man6/vordelk.6.gz"));
    EXPECT_EQ(manual.rfind(".TH VORDELK 6 ", 0), 0u) << manual.substr(0, 200);
}

// The built game, started from another folder, finds the data of its own tree.
TEST(BuiltGame, StartsFromAnotherFolderWithTheDataOfItsTree)
{
    if (!requireDisplay()) return;
    Scratch scratch("built");
    playsFromElsewhere(builtGamePath(), scratch.elsewhere(), binaryPath(".."), "install-built-first-frame.png");
}

// The Debian package: made by cpack from the tree already built, its fields and files, the
// game unpacked under a scratch root and started there, and lintian's verdict.
TEST(DebianPackage, BuiltByCpackHoldsTheGameRunsUnpackedAndPassesLintian)
{
    if (!requireDisplay()) return;
    Scratch scratch("deb");
    const std::string out = scratch.path + "/out";
    int code = -1;
    const std::string log = commandOutput("cpack --config " + shellQuoted(binaryPath("CPackConfig.cmake")) + " -G DEB -B "
                                              + shellQuoted(out), &code, true);
    ASSERT_EQ(code, 0) << log;
    std::string architecture = commandOutput("dpkg --print-architecture");
    architecture.erase(architecture.find_last_not_of('\n') + 1);
    const std::string version = projectVersion();
    ASSERT_FALSE(version.empty());
    const std::string deb = out + "/vordelk_" + version + "_" + architecture + ".deb";
    ASSERT_TRUE(fs::is_regular_file(deb)) << log;

    // The control fields: Depends from the linked libraries (dpkg-shlibdeps), never a -dev package.
    auto field = [&](const std::string& name) {
        std::string value = commandOutput("dpkg-deb -f " + shellQuoted(deb) + " " + name);
        value.erase(value.find_last_not_of('\n') + 1);
        return value;
    };
    EXPECT_EQ(field("Package"), "vordelk");
    EXPECT_EQ(field("Version"), version);
    EXPECT_EQ(field("Section"), "games");
    EXPECT_NE(field("Maintainer").find('<'), std::string::npos) << field("Maintainer");
    EXPECT_NE(field("Description").find("\n "), std::string::npos) << "no long description: " << field("Description");
    const std::string depends = field("Depends");
    for (const char* library : {"libc6", "libstdc++6", "libglfw3", "libglew", "libassimp", "libbullet",
                                "libfreeimage3", "libfreeimageplus3", "libfreetype6", "libopenal1", "libsndfile1"})
        EXPECT_NE(depends.find(std::string(library)), std::string::npos) << library << " missing: " << depends;
    EXPECT_EQ(depends.find("-dev"), std::string::npos) << depends;

    // The files: everything under /usr, the game, every data file and shader, the desktop's files.
    std::set<std::string> listed;
    std::istringstream listing(commandOutput("dpkg-deb --fsys-tarfile " + shellQuoted(deb) + " | tar -t"));
    for (std::string line; std::getline(listing, line);)
        listed.insert(line);
    for (const std::string& entry : listed)
        EXPECT_TRUE(entry == "./" || entry.rfind("./usr/", 0) == 0) << entry;
    std::vector<std::string> expected = {"./usr/games/vordelk",
                                         std::string("./usr/share/applications/") + APP_ID + ".desktop",
                                         std::string("./usr/share/metainfo/") + APP_ID + ".metainfo.xml",
                                         "./usr/share/man/man6/vordelk.6.gz", "./usr/share/doc/vordelk/copyright",
                                         "./usr/share/doc/vordelk/changelog.gz"};
    for (int size : ICON_SIZES)
        expected.push_back("./usr/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size)
                           + "/apps/vordelk.png");
    for (const std::string& file : gameDataFiles())
        expected.push_back("./usr/share/games/vordelk/" + file);
    for (const std::string& file : expected)
        EXPECT_EQ(listed.count(file), 1u) << file << " not in the package";

    // Unpacked under a scratch root, the game finds the data beside itself there.
    const std::string root = scratch.path + "/root";
    ASSERT_EQ(runCommand("dpkg-deb -x " + shellQuoted(deb) + " " + shellQuoted(root)), 0);
    // The changelog's latest entry is this version.
    const std::string changelog = commandOutput("gzip -dc " + shellQuoted(root + "/usr/share/doc/vordelk/changelog.gz"));
    EXPECT_EQ(changelog.rfind("vordelk (" + version + ") ", 0), 0u) << changelog.substr(0, 200);
    playsFromElsewhere(root + "/usr/games/vordelk", scratch.elsewhere(), root + "/usr/share/games/vordelk",
                       "install-unpacked-first-frame.png");

    // lintian, when it is installed (./test installs it): no error.
    if (runCommand("command -v lintian >/dev/null 2>&1") != 0) {
        std::printf("lintian is not installed: the package was not checked by it\n");
        return;
    }
    const std::string lintian = commandOutput("lintian --fail-on error " + shellQuoted(deb), &code, true);
    EXPECT_EQ(code, 0) << lintian;
    std::istringstream lines(lintian);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
}

// --help and --version answer and end with code 0, without a display; anything else beside
// them is the usage line and code 1, as any other command line.
TEST(InformationArguments, HelpAndVersionAnswerAndEndWithCodeZero)
{
    const std::string usage = "USAGE: <resolution width> <resolution height> <fullscreen? 0/1>\n";
    {
        GameProcess game({"--help"}, {"DISPLAY=", "WAYLAND_DISPLAY="});
        EXPECT_EQ(game.waitForExit(20.0), 0);
        const std::string out = game.output();
        EXPECT_EQ(out.rfind(usage, 0), 0u) << out;
        for (const char* key : {"W/S", "Shift", "F sprays", "P pauses", "Backspace", "F1", "Escape"})
            EXPECT_NE(out.find(key), std::string::npos) << key << " not in:\n" << out;
        EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 10) << out;
        EXPECT_EQ(game.errors(), "");
    }
    {
        GameProcess game({"--version"}, {"DISPLAY=", "WAYLAND_DISPLAY="});
        EXPECT_EQ(game.waitForExit(20.0), 0);
        EXPECT_EQ(game.output(), "VORDELK " + projectVersion() + "\n");
        EXPECT_EQ(game.errors(), "");
    }
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help", "1"}, {"--version", "600", "0"}, {"-h"}, {"--helpme"}, {"help"}}) {
        GameProcess game(arguments, {"DISPLAY=", "WAYLAND_DISPLAY="});
        EXPECT_EQ(game.waitForExit(20.0), 1) << arguments.front();
        EXPECT_EQ(game.output(), usage) << arguments.front();
    }
}

}
