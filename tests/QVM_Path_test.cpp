// Path confinement: what a request may spell, and where a path leads once its links are resolved.
#include "QVM_Path.h"

#include "QV.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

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
    EXPECT_EQ(QVM_PathWithin("/srv/docs/pics/x", "/srv/docs"), 1);
    EXPECT_EQ(QVM_PathWithin("/srv/docs", "/srv/docs"), 1);
    EXPECT_EQ(QVM_PathWithin("/srv/docsX/x", "/srv/docs"), 0);
    EXPECT_EQ(QVM_PathWithin("/srv/docs/x", "/srv/docs/"), 1);
    EXPECT_EQ(QVM_PathWithin("/etc/passwd", ""), 0);
}

class QVMPathFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "qvmpath-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(tmpl.data()));
        root = tmpl;
        fs::create_directories(root / "docs/pics");
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "other");
        std::ofstream(root / "docs/pics/world") << "picture";
        std::ofstream(root / "other/secret") << "secret";
        fs::create_symlink(root / "other/secret", root / "docs/pics/escape");
        fs::create_symlink(root / "docs/pics/world", root / "tmp/inside");
        QV_Reset();
        QV_SetVar("DocsDir", (root / "docs").c_str());
        QV_SetVar("TmpDir", (root / "tmp").c_str());
    }
    void TearDown() override {
        QV_Reset();
        fs::remove_all(root);
    }
    fs::path root;
};

TEST_F(QVMPathFiles, OpensOnlyRegularFilesThatResolveInside) {
    struct Case {
        const char *rel;
        bool opens;
    };
    const Case cases[] = {
        {"docs/pics/world", true},
        {"tmp/inside", true},
        {"docs/pics/escape", false},
        {"other/secret", false},
        {"docs/pics", false},
        {"docs/pics/none", false},
        {"docs/pics/../../other/secret", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rel);
        FILE *f = QVM_OpenPicture((root / c.rel).c_str());
        EXPECT_EQ(f != nullptr, c.opens);
        if (f)
            fclose(f);
    }
    EXPECT_EQ(QVM_ResolvesWithin((root / "tmp").c_str(), (root / "tmp").c_str()), 1);
    EXPECT_EQ(QVM_ResolvesWithin((root / "docs/pics/escape").c_str(), (root / "docs").c_str()), 0);
}

} // namespace
