// The store's two backends as programs meet them: which texts name a server and which a file, a
// file whose path holds "=", and a PostgreSQL server that cannot be reached, falls silent on
// connecting or in the middle of a search, is named with a password its messages repeat, or holds
// columns of other types; and a search that reads one catalogue while another replaces it.
#include "catBackend.h"
#include "catRecord.h"
#include "catStore.h"

#include "QV.h"
#include "pg_server.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// A fresh folder, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/zelcat-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// A socket listening at path that never accepts: connecting succeeds, and nothing ever answers.
struct SilentServer {
    int fd = -1;
    explicit SilentServer(const std::string &path) {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        if (bind(fd, (sockaddr *)&a, sizeof a) < 0 || listen(fd, 8) < 0)
            ADD_FAILURE() << "cannot listen at " << path;
    }
    ~SilentServer() { close(fd); }
};

// A PostgreSQL socket in a folder of its own that passes one connection on to the real server's
// socket until frozen, and from then on passes nothing either way: the server as a search sees
// it when it stops, or the network to it goes, in the middle of the search.
class FreezingRelay {
  public:
    FreezingRelay(const std::string &upstream)
        : upstream_(upstream), listener_(dir_.path + "/.s.PGSQL.5432") {
        thread_ = std::thread([this] { relay(); });
    }
    ~FreezingRelay() {
        done_ = true;
        thread_.join();
    }
    const std::string &dir() const { return dir_.path; }
    void freeze() { frozen_ = true; }

  private:
    TempDir dir_;
    std::string upstream_;
    SilentServer listener_;
    std::atomic<bool> frozen_{false}, done_{false};
    std::thread thread_;

    void relay() {
        pollfd p = {listener_.fd, POLLIN, 0};
        while (!done_ && poll(&p, 1, 50) <= 0) {
        }
        if (done_)
            return;
        int client = accept(listener_.fd, nullptr, nullptr);
        int server = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        snprintf(a.sun_path, sizeof a.sun_path, "%s/.s.PGSQL.5432", upstream_.c_str());
        if (connect(server, (sockaddr *)&a, sizeof a) == 0) {
            char buf[65536];
            while (!done_) {
                pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
                if (frozen_ || poll(both, 2, 50) <= 0) {
                    usleep(frozen_ ? 50000 : 0);
                    continue;
                }
                ssize_t n = 0;
                if (both[0].revents && (n = read(client, buf, sizeof buf)) > 0)
                    n = write(server, buf, (size_t)n);
                else if (both[1].revents && (n = read(server, buf, sizeof buf)) > 0)
                    n = write(client, buf, (size_t)n);
                if (n <= 0)
                    break;
            }
        }
        close(server);
        close(client);
    }
};

class CatStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QV_Reset();
        // A search that never returns would hang the whole run: the alarm ends it instead.
        alarm(60);
    }
    void TearDown() override {
        alarm(0);
        catPostgresSetWaits(CAT_PG_CONNECT_MS, CAT_PG_READ_MS);
    }
};

// Makes a small catalogue at target of one granule, id; its footprint is a box on the equator.
void writeCatalogue(const std::string &target, const char *id = "g1") {
    CatWriter *w = catWriterOpen(target.c_str());
    ASSERT_NE(w, nullptr) << QV_Errstr;
    CatGranule g;
    g.id = id;
    g.collection = "alpha";
    g.start = g.end = 1700000000;
    ASSERT_EQ(catParseFootprint("box 0 0 1 1", &g.footprint), 0);
    ASSERT_EQ(catWriterAdd(w, g), 0) << QV_Errstr;
    ASSERT_EQ(catWriterFinish(w), 0) << QV_Errstr;
}

TEST_F(CatStoreTest, ASingleTextNamesAServerOnlyAsAUriOrKeywordPairs) {
    struct Case {
        const char *target;
        CatKind kind;
    } cases[] = {
        {"postgresql://zel:pw@db.example/granules", CAT_POSTGRES},
        {"postgres:///granules?host=/run/pg", CAT_POSTGRES},
        {"host=/run/pg dbname=granules", CAT_POSTGRES},
        {"  dbname = granules", CAT_POSTGRES},
        {"connect_timeout=3 dbname=granules", CAT_POSTGRES},
        {"/srv/zel/a=b/catalogue.sqlite", CAT_SQLITE},
        {"./dbname=x.sqlite", CAT_SQLITE},
        {"../x=y/catalogue.sqlite", CAT_SQLITE},
        {"catalogue.sqlite", CAT_SQLITE},
        {"postgresql:catalogue.sqlite", CAT_SQLITE},
        {"=x", CAT_SQLITE},
        {"", CAT_SQLITE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(catKindOf(c.target), c.kind) << c.target;
}

// An installation root may hold "=": its catalogue file is opened as a file all the same.
TEST_F(CatStoreTest, AFileWhosePathHoldsAnEqualsSignIsAFile) {
    TempDir dir;
    std::string folder = dir.path + "/host=a dbname=b";
    std::filesystem::create_directories(folder);
    std::string path = folder + "/catalogue.sqlite";
    writeCatalogue(path);
    for (CatStore *store : {catOpenAs(CAT_SQLITE, path.c_str()), catOpen(path.c_str())}) {
        ASSERT_NE(store, nullptr) << QV_Errstr;
        EXPECT_EQ(catStoreMeta(store).count, 1);
        catClose(store);
    }
}

// A server that takes the connection and never answers: the open gives up after the connection
// wait, the page says only that the server could not be reached, and the log says why.
TEST_F(CatStoreTest, AServerSilentOnConnectingIsGivenUp) {
    TempDir dir;
    SilentServer silent(dir.path + "/.s.PGSQL.5432");
    catPostgresSetWaits(300, 1000);
    std::string dsn = "host=" + dir.path + " port=5432 user=zel password=pw dbname=granules";
    testing::internal::CaptureStderr();
    EXPECT_EQ(catOpenAs(CAT_POSTGRES, dsn.c_str()), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(QV_Errstr, "catalogue (PostgreSQL): the catalogue server could not be reached");
    EXPECT_NE(log.find("catalogue (PostgreSQL): couldn't connect: no answer within 0.3 s\n"),
              std::string::npos)
        << log;
}

// What the server's words repeat of the password is masked once, however much of "***" the
// password is, and those words (socket, role, database) reach the log, not the page.
TEST_F(CatStoreTest, APasswordInTheServersWordsIsMaskedOnceInTheLog) {
    TempPostgres pg;
    ASSERT_TRUE(pg.ok()) << pg.error();
    for (const char *password : {"*", "**", "***", "s3cret"}) {
        std::string dsn = "host=" + pg.dir() + " port=5432 user=postgres password='" + password +
                          "' dbname='" + password + "'";
        testing::internal::CaptureStderr();
        EXPECT_EQ(catOpenAs(CAT_POSTGRES, dsn.c_str()), nullptr) << password;
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(QV_Errstr,
                     "catalogue (PostgreSQL): the catalogue server could not be reached");
        EXPECT_EQ(log, std::string(program_invocation_short_name) +
                           ": catalogue (PostgreSQL): couldn't connect: connection to server on "
                           "socket \"" +
                           pg.dir() +
                           "/.s.PGSQL.5432\" failed: FATAL: database \"***\" does not exist\n")
            << password;
    }
}

// A server that falls silent in the middle of a search: the read in progress gives up when the
// search's wait is over, and the store still closes.
TEST_F(CatStoreTest, AServerSilentInTheMiddleOfASearchIsGivenUp) {
    TempPostgres pg;
    ASSERT_TRUE(pg.ok()) << pg.error();
    writeCatalogue(pg.dsn());
    FreezingRelay relay(pg.dir());
    catPostgresSetWaits(2000, 1500);
    std::string dsn = "host=" + relay.dir() + " port=5432 user=postgres dbname=postgres";
    CatStore *store = catOpenAs(CAT_POSTGRES, dsn.c_str());
    ASSERT_NE(store, nullptr) << QV_Errstr;
    long long gid = 0;
    ASSERT_EQ(catFirstGidFrom(store, 0, &gid), 0) << QV_Errstr;
    EXPECT_EQ(gid, 1);
    relay.freeze();
    EXPECT_EQ(catFirstGidFrom(store, 0, &gid), -1);
    EXPECT_STREQ(QV_Errstr, "catalogue (PostgreSQL): couldn't read the granules: the catalogue "
                            "server did not answer within 1.5 s");
    catClose(store);
}

// A search reads the catalogue it opened to its end: a new catalogue written meanwhile waits for
// it, and the next search sees the new one.
TEST_F(CatStoreTest, ASearchUnderWayReadsTheCatalogueItOpened) {
    TempPostgres pg;
    ASSERT_TRUE(pg.ok()) << pg.error();
    writeCatalogue(pg.dsn());
    CatStore *store = catOpenAs(CAT_POSTGRES, pg.dsn().c_str());
    ASSERT_NE(store, nullptr) << QV_Errstr;
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        writeCatalogue(pg.dsn(), "g2");
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    // Time enough for the writer to replace so small a catalogue, were it not held back.
    usleep(700000);
    std::vector<CatFetched> fetched;
    ASSERT_EQ(catFetch(store, {1}, CAT_FETCH_ID, &fetched), 0) << QV_Errstr;
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].id, "g1");
    catClose(store);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    store = catOpenAs(CAT_POSTGRES, pg.dsn().c_str());
    ASSERT_NE(store, nullptr) << QV_Errstr;
    fetched.clear();
    ASSERT_EQ(catFetch(store, {1}, CAT_FETCH_ID, &fetched), 0) << QV_Errstr;
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].id, "g2");
    catClose(store);
}

// Numbers come from the server as bytes of their type's size: a table whose columns have other
// types is refused by name rather than read past.
TEST_F(CatStoreTest, AColumnOfAnotherTypeIsRefused) {
    TempPostgres pg;
    ASSERT_TRUE(pg.ok()) << pg.error();
    writeCatalogue(pg.dsn());
    std::string psql = "psql -q -h " + pg.dir() + " -U postgres -d postgres -c ";
    ASSERT_EQ(std::system((psql + "'ALTER TABLE granule ALTER cid TYPE smallint'").c_str()), 0);
    CatStore *store = catOpenAs(CAT_POSTGRES, pg.dsn().c_str());
    ASSERT_NE(store, nullptr) << QV_Errstr;
    std::vector<CatFetched> fetched;
    EXPECT_EQ(catFetch(store, {1}, CAT_FETCH_ID, &fetched), -1);
    EXPECT_STREQ(QV_Errstr,
                 "catalogue (PostgreSQL): couldn't read the granules: column 2 is not of its type");
    catClose(store);
}

} // namespace
