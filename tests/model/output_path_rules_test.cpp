/*
 * Checks the path rules against a fresh temporary directory for each case, built by PathFixture
 * with "$" in a case's path expanded to its root. The rules cover which output and input paths are
 * accepted and how an extension is found and completed. They also cover when two spellings name
 * one file or one place, existing or not, and how free output names are proposed for one input or
 * a batch, skipping existing files and paths already listed. Parameterized suites pair each path
 * with its expected answer and print cases by name so a failure shows which rule broke.
 */
#include "model/output_path_rules.h"
#include "support/test_support.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace brelox {
namespace {

using testing::TempDir;
using testing::WriteFile;

// A directory "videos" holding "old.mpg"; "$" in a case's path stands for the temporary root.
class PathFixture {
public:
    // Each case builds its own fixture, so files and links one case adds never reach another.
    PathFixture() {
        std::filesystem::create_directory(dir_.Path() / "videos");
        WriteFile(dir_ / "videos/old.mpg", "old");
    }

    // Only a leading '$' is replaced: "$/videos" becomes the root followed by "/videos", while
    // "/film.mpg", "film.mpg" and "" pass unchanged, which is how the root, relative and empty
    // cases are written.
    std::string Expand(const std::string& path) const {
        return path.starts_with('$') ? dir_.Path().string() + path.substr(1) : path;
    }

private:
    TempDir dir_;
};

// path may begin with "$"; accepted is the expected verdict for it.
struct PathCase {
    const char* name;
    std::string path;
    bool accepted;
};

// Lets gtest show a failing case by its name and path rather than as raw bytes.
void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name << " \"" << c.path << '"';
}

class OutputPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(OutputPathTest, AcceptsOnlyAFileNameInAnExistingDirectory) {
    const PathFixture fixture;
    const std::string path = fixture.Expand(GetParam().path);
    EXPECT_EQ(IsValidOutputPath(path), GetParam().accepted) << path;
}

// An output is accepted only as a nonempty last component whose parent exists as a directory: an
// existing file may be overwritten and a doubled separator is tolerated, but relative names,
// trailing separators, the root and a file used as a folder are rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPathTest,
    ::testing::Values(PathCase{"new file", "$/videos/film.mpg", true},
                      PathCase{"existing file", "$/videos/old.mpg", true},
                      PathCase{"doubled separator", "$/videos//film.mpg", true},
                      PathCase{"file in the root", "/film.mpg", true}, PathCase{"empty", "", false},
                      PathCase{"bare file name", "film.mpg", false},
                      PathCase{"relative directory", "./film.mpg", false},
                      PathCase{"missing directory", "$/missing/film.mpg", false},
                      PathCase{"existing directory", "$/videos", false},
                      PathCase{"directory with separator", "$/videos/", false},
                      PathCase{"missing directory with separator", "$/videos/new/", false},
                      PathCase{"root", "/", false},
                      PathCase{"file taken for a directory", "$/videos/old.mpg/film.mpg", false}));

class InputPathTest : public ::testing::TestWithParam<PathCase> {};

// An input must exist and must not be a directory; a missing file and the empty path are both
// rejected.
TEST_P(InputPathTest, AcceptsOnlyAnExistingNonDirectory) {
    const PathFixture fixture;
    const std::string path = fixture.Expand(GetParam().path);
    EXPECT_EQ(IsConvertibleInput(path), GetParam().accepted) << path;
}

INSTANTIATE_TEST_SUITE_P(Cases, InputPathTest,
                         ::testing::Values(PathCase{"existing file", "$/videos/old.mpg", true},
                                           PathCase{"empty", "", false},
                                           PathCase{"missing file", "$/videos/new.mpg", false},
                                           PathCase{"directory", "$/videos", false}));

struct ExtensionCase {
    std::string path;
    std::string extension;
};

void PrintTo(const ExtensionCase& c, std::ostream* out) {
    *out << '"' << c.path << '"';
}

class PathExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

// The extension starts at the last dot of the last component and includes the dot.
TEST_P(PathExtensionTest, IsTheTextFromTheLastDotOfTheLastComponent) {
    EXPECT_EQ(PathExtension(GetParam().path), GetParam().extension);
}

// A dot in a folder name ("/v.d/film") does not count, a trailing dot gives ".", a leading dot
// gives the whole name, and a space after the last dot ("film.my avi") means no extension, while a
// space before it is fine.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathExtensionTest,
    ::testing::Values(ExtensionCase{"/v/film.avi", ".avi"}, ExtensionCase{"/v/film", ""},
                      ExtensionCase{"/v/film.tar.gz", ".gz"}, ExtensionCase{"/v/film.", "."},
                      ExtensionCase{"/v/my film.avi", ".avi"}, ExtensionCase{"/v/film.my avi", ""},
                      ExtensionCase{"/v/a.b c.mpg", ".mpg"},
                      ExtensionCase{"/v/.profile", ".profile"}, ExtensionCase{"/v.d/film", ""},
                      ExtensionCase{"/v.d/", ""}, ExtensionCase{"", ""}));

struct CompletionCase {
    std::string path;
    std::string extension;
    std::string completed;
};

void PrintTo(const CompletionCase& c, std::ostream* out) {
    *out << '"' << c.path << "\" + \"" << c.extension << '"';
}

class CompleteExtensionTest : public ::testing::TestWithParam<CompletionCase> {};

// The profile's extension is appended unless the path already ends in it.
TEST_P(CompleteExtensionTest, AppendsTheProfilesExtensionUnlessItIsThere) {
    EXPECT_EQ(CompleteExtension(GetParam().path, GetParam().extension), GetParam().completed);
}

// The ending is compared without regard to case (".MP4" stays), any other ending keeps its text
// and gains the profile's ("film." becomes "film..mpg"), and an empty profile extension leaves the
// path as it is.
INSTANTIATE_TEST_SUITE_P(Cases, CompleteExtensionTest,
                         ::testing::Values(CompletionCase{"/v/clip.avi", ".mp4", "/v/clip.avi.mp4"},
                                           CompletionCase{"/v/clip", ".mp4", "/v/clip.mp4"},
                                           CompletionCase{"/v/clip.MP4", ".mp4", "/v/clip.MP4"},
                                           CompletionCase{"/v/film.MPG", ".mpg", "/v/film.MPG"},
                                           CompletionCase{"/v/film.avi", ".mpg", "/v/film.avi.mpg"},
                                           CompletionCase{"/v/film.m pg", ".mpg",
                                                          "/v/film.m pg.mpg"},
                                           CompletionCase{"/v/film.", ".mpg", "/v/film..mpg"},
                                           CompletionCase{"/v/.mp3", ".mp3", "/v/.mp3"},
                                           CompletionCase{"/v/film.avi", "", "/v/film.avi"}));

// The same file is found through a dot part and through a symbolic link, while a second file or a
// missing path differs.
TEST(NameSameFileTest, FindsOneFileUnderAnotherSpellingOrLink) {
    const PathFixture fixture;
    const std::string file = fixture.Expand("$/videos/old.mpg");
    std::filesystem::create_symlink(file, fixture.Expand("$/link.mpg"));
    WriteFile(fixture.Expand("$/videos/other.mpg"), "other");

    EXPECT_TRUE(NameSameFile(file, file));
    EXPECT_TRUE(NameSameFile(file, fixture.Expand("$/videos/./old.mpg")));
    EXPECT_TRUE(NameSameFile(file, fixture.Expand("$/link.mpg")));
    EXPECT_FALSE(NameSameFile(file, fixture.Expand("$/videos/other.mpg")));
    EXPECT_FALSE(NameSameFile(file, fixture.Expand("$/videos/new.mpg")));
    // Even identical spellings of a missing file do not count: NameSameFile needs an existing
    // file.
    EXPECT_FALSE(NameSameFile(fixture.Expand("$/a.mpg"), fixture.Expand("$/a.mpg")));
}

struct PlaceCase {
    const char* name;
    std::string first;
    std::string second;
    bool same;
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name;
}

class SamePlaceTest : public ::testing::TestWithParam<PlaceCase> {};

// "$" is the temporary root with "videos/old.mpg", a link "linked" to the folder "videos", a link
// "old-link.mpg" to the file and a hard link "videos/hard.mpg" to it.
TEST_P(SamePlaceTest, FindsOneFileUnderAnySpellingWhetherItExistsOrNot) {
    const PathFixture fixture;
    std::filesystem::create_directory_symlink(fixture.Expand("$/videos"),
                                              fixture.Expand("$/linked"));
    std::filesystem::create_symlink(fixture.Expand("$/videos/old.mpg"),
                                    fixture.Expand("$/old-link.mpg"));
    std::filesystem::create_hard_link(fixture.Expand("$/videos/old.mpg"),
                                      fixture.Expand("$/videos/hard.mpg"));
    const std::string first = fixture.Expand(GetParam().first);
    const std::string second = fixture.Expand(GetParam().second);
    EXPECT_EQ(NameSamePlace(first, second), GetParam().same) << first << " and " << second;
    EXPECT_EQ(NameSamePlace(second, first), GetParam().same) << second << " and " << first;
    // The collision list holds a non-matching path first, so the verdict must come from checking
    // beyond the first entry, and it must agree with NameSamePlace.
    EXPECT_EQ(CollidesWithAny(first, {fixture.Expand("$/other.mp4"), second}), GetParam().same);
}

// Unlike NameSameFile, paths to files that do not exist yet match when they resolve to one place,
// even through a linked folder or in a missing folder. A name differing only in case counts as
// another place, and two empty paths never match.
INSTANTIATE_TEST_SUITE_P(
    Cases, SamePlaceTest,
    ::testing::Values(
        PlaceCase{"same new file", "$/videos/new.mp4", "$/videos/new.mp4", true},
        PlaceCase{"dot part", "$/videos/new.mp4", "$/videos/./new.mp4", true},
        PlaceCase{"dot-dot part", "$/videos/new.mp4", "$/videos/../videos/new.mp4", true},
        PlaceCase{"doubled separator", "$/videos/new.mp4", "$/videos//new.mp4", true},
        PlaceCase{"linked folder, new file", "$/videos/new.mp4", "$/linked/new.mp4", true},
        PlaceCase{"linked file", "$/videos/old.mpg", "$/old-link.mpg", true},
        PlaceCase{"hard link", "$/videos/old.mpg", "$/videos/hard.mpg", true},
        PlaceCase{"other new file", "$/videos/new.mp4", "$/videos/new2.mp4", false},
        PlaceCase{"other case", "$/videos/new.mp4", "$/videos/NEW.mp4", false},
        PlaceCase{"new file beside an old one", "$/videos/old.mpg", "$/videos/old.mp4", false},
        PlaceCase{"missing folder", "$/missing/new.mp4", "$/missing/./new.mp4", true},
        PlaceCase{"empty", "", "", false}));

// taken lists paths of queued tasks; proposed is the expected result, "" when no name can be
// given.
struct ProposalCase {
    const char* name;
    std::string input;
    std::string extension;
    std::vector<std::string> taken;
    std::string proposed;
};

void PrintTo(const ProposalCase& c, std::ostream* out) {
    *out << c.name;
}

class ProposeOutputTest : public ::testing::TestWithParam<ProposalCase> {};

// "$" is the temporary root with "videos/old.mpg", "videos/clip.mp4" and a dangling link
// "videos/gone.mp4"; a listed task's path is taken even when it names no file yet.
TEST_P(ProposeOutputTest, IsTheInputsNameFreeOfFilesAndListedTasks) {
    const PathFixture fixture;
    WriteFile(fixture.Expand("$/videos/clip.mp4"), "clip");
    // "$/nowhere" is never created, so gone.mp4 is a dangling link and still counts as taken.
    std::filesystem::create_symlink(fixture.Expand("$/nowhere"),
                                    fixture.Expand("$/videos/gone.mp4"));
    const ProposalCase& c = GetParam();
    std::vector<std::string> taken;
    for (const std::string& path : c.taken) {
        taken.push_back(fixture.Expand(path));
    }
    // Expand leaves an expected "" as it is, so the no-file-name case compares against an empty
    // result.
    EXPECT_EQ(ProposeOutputPath(fixture.Expand(c.input), c.extension, taken),
              fixture.Expand(c.proposed));
}

// The input's last extension is swapped for the profile's. A name is taken when anything exists
// there (the input itself, a dangling link) or when a listed path names the same place in any
// spelling, and the counter then goes " (2)", " (3)" and on, so film.flv with "./film.mp4" and
// "film (2).mp4" listed becomes "film (3).mp4". A bare name without a folder gives "".
INSTANTIATE_TEST_SUITE_P(
    Cases, ProposeOutputTest,
    ::testing::Values(
        ProposalCase{"free name", "$/videos/film.flv", ".mp4", {}, "$/videos/film.mp4"},
        ProposalCase{
            "existing file skipped", "$/videos/old.flv", ".mpg", {}, "$/videos/old (2).mpg"},
        ProposalCase{
            "the input itself skipped", "$/videos/clip.mp4", ".mp4", {}, "$/videos/clip (2).mp4"},
        ProposalCase{
            "dangling link skipped", "$/videos/gone.flv", ".mp4", {}, "$/videos/gone (2).mp4"},
        ProposalCase{"listed output skipped, other spelling",
                     "$/videos/film.flv",
                     ".mp4",
                     {"$/videos/./film.mp4", "$/videos/film (2).mp4"},
                     "$/videos/film (3).mp4"},
        ProposalCase{"file and listed output both skipped",
                     "$/videos/old.avi",
                     ".mpg",
                     {"$/videos/old (2).mpg"},
                     "$/videos/old (3).mpg"},
        ProposalCase{
            "only the last extension goes", "$/videos/a.b.flv", ".mp4", {}, "$/videos/a.b.mp4"},
        ProposalCase{
            "a name that is all extension", "$/videos/.hidden", ".mp4", {}, "$/videos/.hidden.mp4"},
        ProposalCase{"no file name", "film.flv", ".mp4", {}, ""}),
    [](const auto& info) {
        // gtest accepts only letters, digits and '_' in generated test names, so "free name"
        // becomes "free_name"; the cast keeps isalnum defined for bytes above 127.
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

// A batch: two inputs of one name from two folders, and one input listed twice, all into one
// folder that already holds a file of that name; then the same beside each input.
TEST(ProposeOutputsTest, GivesEachInputItsOwnFreeNameInTheFolderOrBesideIt) {
    const PathFixture fixture;
    for (const char* folder : {"$/a", "$/b", "$/out"}) {
        std::filesystem::create_directory(fixture.Expand(folder));
    }
    for (const char* path : {"$/a/clip.flv", "$/b/clip.avi", "$/out/clip.mp4"}) {
        WriteFile(fixture.Expand(path), "x");
    }
    const std::vector<std::string> inputs = {fixture.Expand("$/a/clip.flv"),
                                             fixture.Expand("$/b/clip.avi"),
                                             fixture.Expand("$/a/clip.flv"), "no-folder.flv"};
    const std::vector<std::string> taken = {fixture.Expand("$/out/clip (3).mp4")};
    // Into "$/out/": clip.mp4 exists, so the first input gets (2); the second, also named clip,
    // finds (2) taken by the batch's own first proposal and (3) listed, so it gets (4); the
    // repeated input still gets its own (5); and the input without a folder gets "".
    EXPECT_EQ(ProposeOutputPaths(inputs, ".mp4", taken, fixture.Expand("$/out/")),
              (std::vector<std::string>{fixture.Expand("$/out/clip (2).mp4"),
                                        fixture.Expand("$/out/clip (4).mp4"),
                                        fixture.Expand("$/out/clip (5).mp4"), ""}));
    // Without a target folder, each name goes beside its input: both clip.mp4 names are free in
    // their own folders, the repeated input gets "clip (2).mp4", and the listed path in "$/out"
    // does not matter.
    EXPECT_EQ(
        ProposeOutputPaths(inputs, ".mp4", taken),
        (std::vector<std::string>{fixture.Expand("$/a/clip.mp4"), fixture.Expand("$/b/clip.mp4"),
                                  fixture.Expand("$/a/clip (2).mp4"), ""}));
}

// Only the last extension counts, in any case: "a.mp4.part", a bare "mp4" and ".mp4 x" are not
// media names.
TEST(MediaFileNameTest, KnowsVideoAndSoundByExtensionInAnyCase) {
    for (const char* name : {"a.mp4", "B.MKV", "c.d.WebM", "song.mp3", "x.vob", "/v/m.avi"}) {
        EXPECT_TRUE(IsMediaFileName(name)) << name;
    }
    for (const char* name : {"notes.txt", "mp4", "a.mp4.part", "cover.jpg", ".mp4 x", ""}) {
        EXPECT_FALSE(IsMediaFileName(name)) << name;
    }
}

} // namespace
} // namespace brelox
