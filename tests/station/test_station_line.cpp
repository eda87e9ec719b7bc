// SPDX-License-Identifier: MIT
// Stations on a line, sending their tests to a real PostgreSQL server that
// the test starts: many stations at once, and a server that goes away and
// comes back while a station keeps testing.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include "host/station_cell.h"
#include "host/station_frame.h"
#include "host/station_viewer.h"
#include "logic/history_csv.h"
#include "logic/history_store.h"
#include "logic/pg_forwarder.h"
#include "logic/pg_line.h"
#include "logic/project.h"
#include "pg_cluster.h"
#include "station_process.h"
#include "support/harness.h"
#include "test_folder.h"

using namespace atsui_test;
using namespace station;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StationLine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PgCluster::available()) GTEST_SKIP() << "PostgreSQL 15 is not installed";
        folder = station_test::fresh_folder("station-line");
        project = station_test::write_board(folder, "Line board");
        server = std::make_unique<PgCluster>();
    }
    void TearDown() override {
        server.reset();
        fs::remove_all(folder);
    }

    // The server's tests so far: none before a station created the table.
    long long server_tests() const {
        const std::string value = server->query("SELECT count(*) FROM tests");
        return value.empty() || value.find("error") != std::string::npos ? 0 : std::stoll(value);
    }

    // Polls until done() holds or the time is up; returns done().
    static bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    long long server_count(const std::string& sql) const {
        const std::string value = server->query(sql);
        EXPECT_EQ(value.find("error"), std::string::npos) << value;
        return value.empty() || value.find("error") != std::string::npos ? -1 : std::stoll(value);
    }

    fs::path folder;
    std::string project;
    std::unique_ptr<PgCluster> server;
};

TEST_F(StationLine, EightStationsWritingAtOnceThroughARestartLoseAndDuplicateNothing) {
    constexpr int kStations = 8, kCells = 2, kRepeat = 12;
    std::vector<std::unique_ptr<StationProcess>> stations;
    for (int s = 1; s <= kStations; ++s) {
        const std::string name = "S" + std::to_string(s);
        stations.push_back(std::make_unique<StationProcess>(
            STATION_EXECUTABLE,
            std::vector<std::string>{"--project=" + project, "--cells=" + std::to_string(kCells),
                                     "--item-ms=10", "--seed=" + std::to_string(s),
                                     "--station=" + name, "--repeat=" + std::to_string(kRepeat),
                                     "--database=" + server->address()},
            std::vector<std::string>{"XDG_DATA_HOME=" + (folder / name).string()}));
    }
    // The server restarts while they test: it goes once it holds their first
    // tests, and comes back once the stations hold tests that wait for it.
    const auto waiting_in_stations = [&] {
        std::int64_t sum = 0;
        for (int s = 1; s <= kStations; ++s) {
            const std::string name = "S" + std::to_string(s);
            const fs::path path = folder / name / "atsui-station" / (name + ".sqlite");
            try {
                if (fs::exists(path))
                    sum += HistoryStore(path.string(), HistoryStore::Mode::read_only).outbox_size();
            } catch (const std::exception&) {
                // Being created or written to this very moment: counted next time.
            }
        }
        return sum;
    };
    ASSERT_TRUE(wait_until([&] { return server_tests() > 0; }, 60s))
        << "no station's test reached the server";
    server->stop();
    ASSERT_TRUE(wait_until([&] { return waiting_in_stations() >= kStations; }, 60s))
        << "no tests waited for the server while it was away";
    server->start();
    // Each station closes once the server has all its tests.
    for (auto& station : stations) EXPECT_EQ(station->wait(120s), 0) << station->output();

    const long long per_station = kCells * kRepeat;
    EXPECT_EQ(server_count("SELECT count(*) FROM tests"), kStations * per_station);
    EXPECT_EQ(server_count("SELECT count(DISTINCT station) FROM tests"), kStations);
    EXPECT_EQ(server_count("SELECT count(*) FROM (SELECT station, serial FROM tests "
                           "GROUP BY station, serial HAVING count(*) > 1) d"),
              0);
    EXPECT_EQ(server_count("SELECT count(*) FROM items"), kStations * per_station * 3);
    for (int s = 1; s <= kStations; ++s) {
        const std::string name = "S" + std::to_string(s);
        HistoryStore local((folder / name / "atsui-station" / (name + ".sqlite")).string());
        EXPECT_EQ(local.count(), per_station) << name;
        EXPECT_EQ(local.outbox_size(), 0) << name;
    }
}

TEST_F(StationLine, ServerAwayLosesNothingTheStatusBarCountsWhatWaitsTheBrowserCopiesTheLine) {
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    Options options;
    options.cells = 2;
    options.seed = 4;
    options.item_ms = 10;
    options.database = server->address();
    options.station = "desk";
    auto* frame = new StationFrame(options, load_project(project), project);
    frame->Show();
    const auto run_all = [&](const char* prefix) {
        for (StationCell* cell : frame->cells())
            cell->ui_serial_number->SetValue(wxString::Format("%s-%s", prefix, cell->cell_name()));
        const std::size_t before = frame->counters().ok + frame->counters().ng;
        click_tool(frame->ui_toolbar, frame->ui_start_all);
        return pump_until(
            [&] {
                const Counters& done = frame->counters();
                return done.ok + done.ng == before + frame->cells().size() &&
                       !frame->tests_running();
            },
            10000);
    };
    const auto status = [&] { return frame->GetStatusBar()->GetStatusText(1); };

    ASSERT_TRUE(run_all("A"));
    ASSERT_TRUE(pump_until([&] { return server_tests() == 2; }, 10000))
        << server_tests() << " tests on the server; " << status();
    ASSERT_TRUE(pump_until([&] { return status().Contains("all tests sent"); }, 10000)) << status();
    EXPECT_EQ(server_count("SELECT count(*) FROM tests WHERE station = 'desk'"), 2);

    // The server goes away: testing goes on at its own pace, the tests wait.
    server->stop();
    const auto before = std::chrono::steady_clock::now();
    for (const char* round : {"B", "C", "D"}) ASSERT_TRUE(run_all(round));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "the cells waited for the server";
    ASSERT_TRUE(pump_until(
        [&] { return status().Contains("6 tests wait") && status().Contains("unreachable"); },
        10000))
        << status();
    EXPECT_EQ(frame->store().count(), 8);

    // Back again, the outbox drains by itself.
    server->start();
    ASSERT_TRUE(pump_until([&] { return status().Contains("all tests sent"); }, 20000)) << status();
    EXPECT_EQ(server_count("SELECT count(*) FROM tests WHERE station = 'desk'"), 8);
    EXPECT_EQ(server_count("SELECT count(*) FROM items"), 8 * 3);
    EXPECT_EQ(frame->store().outbox_size(), 0);

    // The line's history browser: the server's tests, told apart by station.
    HistoryStore copy((folder / "line-copy.sqlite").string());
    EXPECT_EQ(copy_line_history(server->address(), copy), 8u);
    EXPECT_EQ(copy.cells(), (std::vector<std::string>{"desk / Cell 1", "desk / Cell 2"}));
    std::vector<TestRecord> local, copied;
    frame->store().for_each([&](const TestRecord& r) { local.push_back(r); });
    copy.for_each([&](const TestRecord& r) { copied.push_back(r); });
    ASSERT_EQ(copied.size(), local.size());
    for (std::size_t i = 0; i < local.size(); ++i) copied[i].cell = local[i].cell;
    EXPECT_EQ(history_to_csv(copied), history_to_csv(local));
    // A second look fetches only what is new.
    ASSERT_TRUE(run_all("E"));
    ASSERT_TRUE(pump_until([&] { return server_tests() == 10; }, 10000));
    EXPECT_EQ(copy_line_history(server->address(), copy), 2u);
    auto* viewer = new StationViewerFrame(frame, copy);
    wxGrid* grid = viewer->panel->ui_history;
    EXPECT_EQ(grid->GetNumberRows(), 10);
    int label_width = 0, label_height = 0;
    const wxFont label_font = grid->GetLabelFont();
    grid->GetTextExtent("desk / Cell 1", &label_width, &label_height, nullptr, nullptr,
                        &label_font);
    EXPECT_GT(grid->GetRowLabelSize(), label_width) << "the station's name is cut off";
    viewer->Destroy();
    // Without the server, the copy stays as it was.
    server->stop();
    EXPECT_THROW(copy_line_history(server->address(), copy), LineServerError);
    EXPECT_EQ(copy.count(), 10);
    server->start();

    frame->Destroy();
    pump(50);
    ::unsetenv("XDG_DATA_HOME");
}

namespace {

// Lines a forwarder logs, kept for the test to read.
struct Reports {
    std::mutex mutex;
    std::vector<std::string> lines;
    PgForwarder::Report callback() {
        return [this](PgForwarder::Level, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(text);
        };
    }
    std::string all() {
        std::lock_guard<std::mutex> lock(mutex);
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }
};

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TestRecord line_test(const std::string& serial, Verdict verdict = Verdict::ok) {
    static std::int64_t clock = 1'766'000'000'000;
    TestRecord r;
    r.cell = "Cell 1";
    r.serial = serial;
    r.begin_ms = clock;
    clock += 5000;
    r.end_ms = r.begin_ms + 2500;
    r.items = {{"Supply", 5.01, 4.75, 5.25, "V", true}};
    conclude(r);
    if (verdict == Verdict::error) {
        r.verdict = Verdict::error;
        r.description = "instrument dmm1 refused the connection";
    }
    r.project = "Line board";
    r.project_hash = project_hash("title: Line board\n");
    r.station = "line-a";
    r.software = "atsui_station test";
    return r;
}

}  // namespace

// One test the server cannot take (bytes that are not UTF-8 from an old
// station file, a rule of the server's own) must not stop the line: it is
// set apart with the server's reason, named in the log, and the others go.
TEST_F(StationLine, ATestTheServerRefusesIsSetApartAndNamedWhileTheOthersGo) {
    // The server's tables as an older station made them, with one of its tests.
    ASSERT_EQ(server->query(R"(
        CREATE TABLE tests(id bigserial PRIMARY KEY, station text NOT NULL, cell text NOT NULL,
          serial text NOT NULL, begin_ms bigint NOT NULL, end_ms bigint NOT NULL,
          verdict text NOT NULL, description text NOT NULL,
          received timestamptz NOT NULL DEFAULT now(), UNIQUE (station, cell, begin_ms, serial));
        CREATE TABLE items(test_id bigint NOT NULL REFERENCES tests(id) ON DELETE CASCADE,
          position integer NOT NULL, name text NOT NULL, value double precision NOT NULL,
          lower double precision NOT NULL, upper double precision NOT NULL, unit text NOT NULL,
          ok boolean NOT NULL, PRIMARY KEY (test_id, position));
        INSERT INTO tests(station, cell, serial, begin_ms, end_ms, verdict, description)
          VALUES ('old-station', 'Cell 1', 'OLD-1', 1000, 2000, 'OK', 'all 0 items');
        ALTER TABLE tests ADD CONSTRAINT no_recalled CHECK (serial <> 'RECALLED-1');
        SELECT 'done')"),
              "done");
    const std::string path = (folder / "line-a.sqlite").string();
    {
        HistoryStore store(path);
        store.enable_outbox();
        for (const TestRecord& r :
             {line_test("OK-1"), line_test("BAD-\xff\xfe"), line_test("OK-2"),
              line_test("RECALLED-1"), line_test("ERR-1", Verdict::error), line_test("OK-3")})
            ASSERT_TRUE(store.append(r));
    }
    Reports reports;
    {
        PgForwarder forwarder(path, server->address(), "line-a", reports.callback());
        forwarder.wake();
        ASSERT_TRUE(
            wait_for([&] { return forwarder.waiting() == 0 && forwarder.refused() == 2; }, 20s))
            << reports.all() << forwarder.problem();
        const std::string problem = forwarder.problem();
        EXPECT_NE(problem.find("2 tests refused"), std::string::npos) << problem;
        EXPECT_NE(problem.find("RECALLED-1"), std::string::npos) << problem;
    }
    EXPECT_EQ(server_count("SELECT count(*) FROM tests WHERE station = 'line-a'"), 4);
    EXPECT_EQ(server->query("SELECT verdict FROM tests WHERE serial = 'ERR-1'"), "Error");
    EXPECT_EQ(server->query("SELECT project || ' ' || software FROM tests WHERE serial = 'OK-3'"),
              "Line board atsui_station test");
    EXPECT_EQ(server->query("SELECT project_hash FROM tests WHERE serial = 'OK-1'"),
              project_hash("title: Line board\n"));
    // The older station's row is kept, and such a station still adds its own.
    EXPECT_EQ(server->query("SELECT project FROM tests WHERE serial = 'OLD-1'"), "");
    EXPECT_EQ(server->query("INSERT INTO tests(station, cell, serial, begin_ms, end_ms, verdict, "
                            "description) VALUES ('old-station', 'Cell 1', 'OLD-2', 3000, 4000, "
                            "'NG', 'x') RETURNING serial"),
              "OLD-2");

    // The log names each refused test and says why, in the server's words.
    const std::string log = reports.all();
    EXPECT_NE(log.find("refused the test BAD-\\xFF\\xFE (Cell 1"), std::string::npos) << log;
    EXPECT_NE(log.find("invalid byte sequence"), std::string::npos) << log;
    EXPECT_NE(log.find("refused the test RECALLED-1 (Cell 1"), std::string::npos) << log;
    EXPECT_NE(log.find("no_recalled"), std::string::npos) << log;
    const auto refused = HistoryStore(path).refused();
    ASSERT_EQ(refused.size(), 2u);
    for (const RefusedTest& t : refused) EXPECT_GT(t.reason.size(), 10u) << t.serial;

    // The next start tries them again, and says so.
    Reports again;
    {
        PgForwarder forwarder(path, server->address(), "line-a", again.callback());
        ASSERT_TRUE(wait_for([&] { return forwarder.refused() == 2; }, 20s)) << again.all();
    }
    EXPECT_NE(again.all().find("2 tests it refused before are sent again"), std::string::npos)
        << again.all();
    EXPECT_EQ(server_count("SELECT count(*) FROM tests WHERE station = 'line-a'"), 4);

    // The line's browser reads what tested each unit, and the Error verdict.
    HistoryStore copy((folder / "copy.sqlite").string());
    EXPECT_EQ(copy_line_history(server->address(), copy), 6u);
    std::map<std::string, TestRecord> copied;
    copy.for_each([&](const TestRecord& r) { copied[r.serial] = r; });
    EXPECT_EQ(copied["ERR-1"].verdict, Verdict::error);
    EXPECT_EQ(copied["OK-2"].project, "Line board");
    EXPECT_EQ(copied["OK-2"].station, "line-a");
    EXPECT_EQ(copied["OK-2"].software, "atsui_station test");
    EXPECT_EQ(copied["OLD-1"].project, "");
    EXPECT_EQ(copy.total_statistics().error, 1u);
}

// A wrong password is the server's answer, not an unreachable server; the
// password itself is never written anywhere.
TEST_F(StationLine, ConnectionProblemsSayWhatTheServerSaidAndNeverThePassword) {
    server->require_password("ats", "right-pw");
    const std::string path = (folder / "pw.sqlite").string();
    {
        HistoryStore store(path);
        store.enable_outbox();
        store.append(line_test("PW-1"));
    }
    Reports reports;
    {
        PgForwarder forwarder(path, server->address_as("ats", "wrong-pw"), "pw",
                              reports.callback());
        ASSERT_TRUE(wait_for([&] { return !forwarder.problem().empty(); }, 20s));
        const std::string problem = forwarder.problem();
        EXPECT_NE(problem.find("refused the connection"), std::string::npos) << problem;
        EXPECT_NE(problem.find("password authentication failed"), std::string::npos) << problem;
        EXPECT_EQ(problem.find("unreachable"), std::string::npos) << problem;
    }
    {
        PgForwarder forwarder(path, server->address_as("ats"), "pw", reports.callback());
        ASSERT_TRUE(wait_for([&] { return !forwarder.problem().empty(); }, 20s));
        EXPECT_NE(forwarder.problem().find("wants a password"), std::string::npos)
            << forwarder.problem();
    }
    // The password kept where libpq looks for it, not in the address.
    const std::string pgpass = (folder / "pgpass").string();
    std::ofstream(pgpass) << "*:*:*:ats:right-pw\n";
    fs::permissions(pgpass, fs::perms::owner_read | fs::perms::owner_write);
    ::setenv("PGPASSFILE", pgpass.c_str(), 1);
    {
        PgForwarder forwarder(path, server->address_as("ats"), "pw", reports.callback());
        EXPECT_TRUE(wait_for([&] { return forwarder.waiting() == 0; }, 20s)) << forwarder.problem();
    }
    ::unsetenv("PGPASSFILE");
    EXPECT_EQ(server_count("SELECT count(*) FROM tests WHERE serial = 'PW-1'"), 1);
    // Nobody answering at all is what "unreachable" means.
    server->stop();
    {
        HistoryStore(path).append(line_test("PW-2"));
        PgForwarder forwarder(path, server->address_as("ats", "right-pw"), "pw",
                              reports.callback());
        ASSERT_TRUE(wait_for([&] { return !forwarder.problem().empty(); }, 20s));
        EXPECT_NE(forwarder.problem().find("unreachable"), std::string::npos)
            << forwarder.problem();
    }
    server->start();
    EXPECT_EQ(reports.all().find("wrong-pw"), std::string::npos) << reports.all();
    EXPECT_EQ(reports.all().find("right-pw"), std::string::npos) << reports.all();

    EXPECT_EQ(redacted_address("postgresql://ats:se:cret@db.example/line?sslmode=require"),
              "postgresql://ats:***@db.example/line?sslmode=require");
    EXPECT_EQ(redacted_address("postgresql:///line?host=/run/pg&password=x%20y&user=ats"),
              "postgresql:///line?host=/run/pg&password=***&user=ats");
    EXPECT_EQ(redacted_address("host=db password='it\\'s x' user=ats"),
              "host=db password=*** user=ats");
    EXPECT_EQ(redacted_address("postgresql://ats@db/line"), "postgresql://ats@db/line");
}

// The station run with a password in its address writes it nowhere: not
// in its log file, not on its output.
TEST_F(StationLine, StationLogsItsAddressWithoutThePassword) {
    server->require_password("ats", "S3cret-pw");
    StationProcess station(
        STATION_EXECUTABLE,
        {"--project=" + project, "--cells=1", "--item-ms=10", "--seed=2", "--station=secret",
         "--repeat=1", "--database=" + server->address_as("ats", "S3cret-pw")});
    ASSERT_EQ(station.wait(60s), 0) << station.output();
    EXPECT_EQ(server_count("SELECT count(*) FROM tests WHERE station = 'secret'"), 1);
    EXPECT_EQ(station.output().find("S3cret-pw"), std::string::npos) << station.output();
    std::size_t files = 0;
    bool logged_address = false;
    for (const auto& entry : fs::recursive_directory_iterator(station.scratch())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        ++files;
        EXPECT_EQ(text.find("S3cret-pw"), std::string::npos) << entry.path();
        logged_address |= text.find("ats:***@") != std::string::npos;
    }
    EXPECT_GT(files, 0u);
    EXPECT_TRUE(logged_address) << "the log does not name the server";
}
