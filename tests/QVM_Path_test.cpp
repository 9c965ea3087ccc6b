// Path confinement: what a request may spell, and where a path leads once its links are resolved.
#include "QVM_Path.h"

#include "QV.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Both checks work on spelling alone, so none of these paths has to exist. A plain name has no
// slash and no two dots in a row, which is why "a..b" fails although it has no ".." component. The
// second check looks at whole components: "/a/..b/c" passes it, while ".." at the start, middle or
// end is caught. The empty string is plain and has no component to catch.
TEST(QVMPath, TextualChecks) {
    struct Case {
        const char *path;
        int plain, dotdot;
    };
    const Case cases[] = {
        {"world", 1, 0},   {"world.gif", 1, 0}, {"a..b", 0, 0}, {"..", 0, 1},   {"a/b", 0, 0},
        {"/a/../b", 0, 1}, {"/a/..b/c", 0, 0},  {"a/..", 0, 1}, {"../x", 0, 1}, {"", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(QVM_PlainName(c.path), c.plain);
        EXPECT_EQ(QVM_HasDotDotComponent(c.path), c.dotdot);
    }
    // A match must end at a component boundary, so "/srv/docsX" is not within "/srv/docs" despite
    // the common prefix. The folder counts as within itself, a trailing slash on it changes
    // nothing, and an empty folder contains nothing.
    EXPECT_EQ(QVM_PathWithin("/srv/docs/pics/x", "/srv/docs"), 1);
    EXPECT_EQ(QVM_PathWithin("/srv/docs", "/srv/docs"), 1);
    EXPECT_EQ(QVM_PathWithin("/srv/docsX/x", "/srv/docs"), 0);
    EXPECT_EQ(QVM_PathWithin("/srv/docs/x", "/srv/docs/"), 1);
    EXPECT_EQ(QVM_PathWithin("/etc/passwd", ""), 0);
}

// Builds a fresh tree for each test: docs and tmp are the two configured folders, and other lies
// outside both, reachable only through the links planted in them.
class QVMPathFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "qvmpath-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so root can be taken from
        // tmpl only after this call.
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        root = tmpl;
        fs::create_directories(root / "docs/pics");
        fs::create_directories(root / "tmp/sub");
        fs::create_directories(root / "other");
        std::ofstream(root / "docs/pics/world") << "picture";
        std::ofstream(root / "tmp/real") << "picture";
        std::ofstream(root / "other/secret") << "secret";
        fs::create_symlink(root / "other/secret", root / "docs/pics/escape");
        fs::create_directory_symlink(root / "other", root / "docs/linked");
        fs::create_symlink(root / "docs/pics/world", root / "tmp/inside");
        fs::create_symlink(root / "other/secret", root / "tmp/escape");
        fs::create_directory_symlink(root / "other", root / "tmp/dirlink");
        ASSERT_EQ(mkfifo((root / "docs/pics/fifo").c_str(), 0600), 0);
        // The variables are process-global, so earlier values are dropped before this tree's
        // folders are set.
        QV_Reset();
        QV_SetVar("DocsDir", (root / "docs").c_str());
        QV_SetVar("TmpDir", (root / "tmp").c_str());
    }
    void TearDown() override {
        QV_Reset();
        // remove_all deletes a symbolic link itself, not its target.
        fs::remove_all(root);
    }
    fs::path root;
};

TEST_F(QVMPathFiles, OpensRegularFilesThatTheirTextPlacesAndTmpDirKeepsInside) {
    struct Case {
        const char *rel;
        bool opens;
    };
    // The last path starts with DocsDir as text, so a prefix comparison alone would accept it; the
    // ".." components have to be refused as well.
    const Case cases[] = {
        {"docs/pics/world", true},
        {"docs/pics/escape", true}, // a link in DocsDir is the installation's own
        {"docs/linked/secret", true},
        {"tmp/real", true},
        {"tmp/inside", false}, // under TmpDir the file must resolve inside TmpDir
        {"tmp/escape", false},
        {"tmp/dirlink/secret", false},
        {"other/secret", false},
        {"docs/pics", false},
        {"docs/pics/none", false},
        {"docs/pics/fifo", false}, // neither read nor waited on
        {"docs/pics/../../other/secret", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rel);
        FILE *f = QVM_OpenPicture((root / c.rel).c_str());
        EXPECT_EQ(f != nullptr, c.opens);
        if (f)
            fclose(f);
    }
}

TEST_F(QVMPathFiles, TheLogDirectoryIsCheckedOnItsDescriptor) {
    struct Case {
        std::string path;
        bool opens;
    };
    // "sub/.." resolves to TmpDir itself and is still refused, because the spelling counts before
    // the destination does.
    const Case cases[] = {
        {(root / "tmp").string(), true},
        {(root / "tmp/sub").string(), true},
        {(root / "tmp/dirlink").string(), false},
        {(root / "tmp/real").string(), false},
        {(root / "other").string(), false},
        {(root / "tmp").string() + "/../other", false},
        {(root / "tmp").string() + "/sub/..", false},
        {(root / "tmp/none").string(), false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        int fd = QVM_OpenTmpDir(c.path.c_str());
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0) {
            EXPECT_EQ(QVM_FdWithin(fd, (root / "tmp").c_str()), 1);
            EXPECT_EQ(QVM_FdWithin(fd, (root / "other").c_str()), 0);
            close(fd);
        }
    }

    // The folder swapped for a link after it was opened: the log still lands in the folder.
    int fd = QVM_OpenTmpDir((root / "tmp/sub").c_str());
    ASSERT_GE(fd, 0);
    // The descriptor stays bound to the directory through the rename, while the old name now leads
    // to other. Creating the log by path would put it there.
    fs::rename(root / "tmp/sub", root / "tmp/moved");
    fs::create_directory_symlink(root / "other", root / "tmp/sub");
    FILE *log = QVM_CreateIn(fd, "zelglobe.syslog");
    ASSERT_NE(log, nullptr);
    fclose(log);
    EXPECT_TRUE(fs::exists(root / "tmp/moved/zelglobe.syslog"));
    EXPECT_FALSE(fs::exists(root / "other/zelglobe.syslog"));
    close(fd);
}

TEST_F(QVMPathFiles, TheLogIsWrittenOnlyToARegularFile) {
    int dir = open((root / "tmp").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(mkfifo((root / "tmp/fifo").c_str(), 0600), 0);
    // A FIFO without a reader, and one with a reader, which must be given nothing.
    EXPECT_EQ(QVM_CreateIn(dir, "fifo"), nullptr);
    // With O_NONBLOCK a FIFO opens for reading at once, without waiting for a writer.
    int reader = open((root / "tmp/fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(QVM_CreateIn(dir, "fifo"), nullptr);
    char c;
    // A result of 0 means that no byte was written and no writer still holds the FIFO; an open
    // writer would give -1 here.
    EXPECT_EQ(read(reader, &c, 1), 0);
    close(reader);
    // A link is not followed, whatever it points at.
    EXPECT_EQ(QVM_CreateIn(dir, "escape"), nullptr);
    EXPECT_EQ(QVM_CreateIn(dir, "inside"), nullptr);
    EXPECT_EQ(QVM_CreateIn(dir, "sub"), nullptr);
    // The file held "picture" before, so reading back exactly "new" shows that the old content was
    // cut off and not just overwritten at its start.
    FILE *f = QVM_CreateIn(dir, "real");
    ASSERT_NE(f, nullptr);
    fputs("new", f);
    fclose(f);
    std::ifstream in(root / "tmp/real");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "new");
    // The first byte is still there, so opening through the link did not empty the target.
    EXPECT_EQ(std::ifstream(root / "other/secret").get(), 's');
    close(dir);
}

} // namespace
