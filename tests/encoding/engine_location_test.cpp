#include "encoding/engine_location.h"
#include "support/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brelox {
namespace {

using testing::TempDir;

void MakeFile(const std::string& path, mode_t mode) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testing::WriteFile(path, "#!/bin/sh\n");
    chmod(path.c_str(), mode);
}

// A program folder and three folders a PATH can name, each with or without an engine.
class FindEngineTest : public ::testing::Test {
protected:
    std::string Program() const { return temp_ / "program"; }
    // What CMake leaves at the top of a build tree, beside the program.
    void MarkBuildTree() const { MakeFile(Program() + "/CMakeCache.txt", 0644); }
    std::string Folder(const std::string& name) const { return temp_ / name; }

    TempDir temp_;
};

TEST_F(FindEngineTest, InTheBuildTreeTheEngineBesideTheProgramComesFirst) {
    MarkBuildTree();
    MakeFile(Program() + "/engine", 0755);
    MakeFile(Folder("bin") + "/ffmpeg", 0755);
    EXPECT_EQ(FindEngine(Program(), Folder("bin")), Program() + "/engine");
}

// /usr/local/bin or ~/.local/bin may hold some other tool's "engine".
TEST_F(FindEngineTest, InstalledProgramNeverRunsAnEngineBesideIt) {
    MakeFile(Program() + "/engine", 0755);
    MakeFile(Folder("bin") + "/ffmpeg", 0755);
    EXPECT_EQ(FindEngine(Program(), Folder("bin")), Folder("bin") + "/ffmpeg");
    EXPECT_EQ(FindEngine(Program(), Folder("empty")), "/usr/bin/ffmpeg")
        << "without any FFmpeg the system's path is named, never the engine beside";
    std::filesystem::create_directories(Program() + "/CMakeCache.txt");
    EXPECT_EQ(FindEngine(Program(), Folder("bin")), Folder("bin") + "/ffmpeg")
        << "a folder of that name marks no build tree";
}

TEST_F(FindEngineTest, WithoutUsableEngineBesideTheFirstUsableFfmpegOnThePathIsRun) {
    // Beside the program: a link to nothing, then a file nobody may run; both are passed over.
    MarkBuildTree();
    std::filesystem::create_symlink(Folder("gone"), Program() + "/engine");
    MakeFile(Folder("plain") + "/ffmpeg", 0644);
    std::filesystem::create_directories(Folder("directory") + "/ffmpeg");
    MakeFile(Folder("first") + "/ffmpeg", 0755);
    MakeFile(Folder("second") + "/ffmpeg", 0755);
    const std::string path = Folder("empty") + ":" + Folder("plain") + ":" + Folder("directory") +
                             "::" + Folder("first") + ":" + Folder("second");
    EXPECT_EQ(FindEngine(Program(), path), Folder("first") + "/ffmpeg");

    std::filesystem::remove(Program() + "/engine");
    MakeFile(Program() + "/engine", 0644);
    EXPECT_EQ(FindEngine(Program(), path), Folder("first") + "/ffmpeg");
}

// Mode bits that let others run a file do not let its owner: the system decides, not the bits.
TEST_F(FindEngineTest, FfmpegThisProcessMayNotRunIsPassedOver) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may run any file with an execute bit";
    }
    MakeFile(Folder("others") + "/ffmpeg", 0601);
    MakeFile(Folder("mine") + "/ffmpeg", 0700);
    EXPECT_EQ(FindEngine(Program(), Folder("others") + ":" + Folder("mine")),
              Folder("mine") + "/ffmpeg");
}

TEST_F(FindEngineTest, RelativePathFoldersAreNotSearched) {
    // A program started from a desktop must not run whatever ffmpeg its current folder holds.
    MakeFile(Folder("here") + "/ffmpeg", 0755);
    MakeFile(Folder("here") + "/bin/ffmpeg", 0755);
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(Folder("here"));
    const std::string found = FindEngine(Program(), ":.:bin");
    std::filesystem::current_path(before);
    EXPECT_EQ(found.rfind(Folder("here"), 0), std::string::npos) << found;
    EXPECT_NE(found.rfind('/', 0), std::string::npos) << "not an absolute path: " << found;
}

TEST_F(FindEngineTest, WithoutFfmpegOnThePathTheSystemsIsRun) {
    if (access("/usr/bin/ffmpeg", X_OK) != 0) {
        GTEST_SKIP() << "this machine has no /usr/bin/ffmpeg";
    }
    EXPECT_EQ(FindEngine(Program(), ""), "/usr/bin/ffmpeg");
    EXPECT_EQ(FindEngine(Program(), Folder("empty") + ":relative"), "/usr/bin/ffmpeg");
}

TEST(EngineBeside, JoinsWithOneSeparator) {
    EXPECT_EQ(EngineBeside("/opt/brelox"), "/opt/brelox/engine");
    EXPECT_EQ(EngineBeside("/opt/brelox/"), "/opt/brelox/engine");
    EXPECT_EQ(EngineBeside("/"), "/engine");
}

} // namespace
} // namespace brelox
