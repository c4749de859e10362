// Memory refused after loading: every allocation failure, whatever the stage
// and the thread, ends the call or the program with one clear error, never an
// abort and never part of an answer.
//
// In process, a refusal is injected at the Nth allocation of the PodVector
// arrays (PodVector.h's allocationFault), for every N until the solve
// succeeds: from the Nth on (memory running out) and the Nth alone (one
// refusal the rest of the run survives). The programs run in child processes
// under a cap on their address space (RLIMIT_AS), at caps that stop them at
// different stages; not under the sanitizers, whose run-times reserve more
// address space than any cap here.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Engine.h"
#include "GSAT.h"
#include "GsatRuns.h"
#include "PodVector.h"
#include "Portfolio.h"
#include "SingleSearch.h"
#include "TestSupport.h"
#include "gsat/gsat.h"

#ifndef GSAT_BIN
#error "GSAT_BIN must name the gsat binary"
#endif

namespace {

// The refusal: off, the Nth allocation and every later one, or the Nth alone.
enum class Refusal { FROM_NTH, NTH_ONLY };
std::atomic<bool> armed{false};
std::atomic<long> seen{0};
long refusedAt = 0;
Refusal refusal = Refusal::FROM_NTH;

bool refuse() {
    if (!armed.load()) return false;
    const long n = seen.fetch_add(1);
    return refusal == Refusal::FROM_NTH ? n >= refusedAt : n == refusedAt;
}

// Refuses allocations while it lives.
class Refusing {
  public:
    Refusing(long n, Refusal how) {
        refusedAt = n;
        refusal = how;
        seen.store(0);
        allocationFault.store(&refuse);
        armed.store(true);
    }
    ~Refusing() {
        armed.store(false);
        allocationFault.store(nullptr);
    }
    Refusing(const Refusing&) = delete;
    Refusing& operator=(const Refusing&) = delete;
};

// What memory refused says, and the stage it names.
const std::regex kMessage("out of memory while ([a-z ]+?)( of [0-9]+ variables)?");

std::string stageOf(const std::string& message) {
    std::smatch m;
    return std::regex_match(message, m, kMessage) ? m[1].str() : std::string();
}

// A random 3-SAT formula satisfied by a hidden assignment, with unit clauses
// of that assignment so that simplification rebuilds it.
std::string plantedFormula(int vars, int clauses, int units, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<bool> hidden(static_cast<size_t>(vars) + 1);
    for (int v = 1; v <= vars; ++v) hidden[static_cast<size_t>(v)] = rng() % 2 == 0;
    auto literal = [&](int v, bool positive) { return positive ? v : -v; };
    std::ostringstream text;
    text << "p cnf " << vars << " " << clauses + units << "\n";
    for (int c = 0; c < clauses;) {
        int lits[3];
        bool satisfied = false;
        for (int& l : lits) {
            const int v = static_cast<int>(rng() % static_cast<unsigned>(vars)) + 1;
            l = literal(v, rng() % 2 == 0);
            satisfied = satisfied || (l > 0) == hidden[static_cast<size_t>(v)];
        }
        if (!satisfied) continue;
        text << lits[0] << " " << lits[1] << " " << lits[2] << " 0\n";
        ++c;
    }
    for (int v = 1; v <= units; ++v) text << literal(v, hidden[static_cast<size_t>(v)]) << " 0\n";
    return text.str();
}

const std::string kFormula = plantedFormula(200, 800, 5, 17);

struct EngineCase {
    const char* name;
    int threads;
    const char* strategy;
    bool assume;                      // one assumption: the formula is rebuilt with it
    std::vector<std::string> stages;  // each reached by some N
};

// The case by its name in the test report.
void PrintTo(const EngineCase& c, std::ostream* os) {
    *os << c.name;
}

void configure(gsatlib::Engine& e, const EngineCase& c) {
    ASSERT_TRUE(e.setThreads(c.threads));
    ASSERT_TRUE(e.setSeed(5));
    ASSERT_TRUE(e.setStrategy(c.strategy));
    ASSERT_TRUE(e.setFlipLimit(50000000));
    ASSERT_TRUE(e.loadText(kFormula.data(), kFormula.size())) << e.lastError();
}

class EngineUnderRefusedMemory : public ::testing::TestWithParam<EngineCase> {};

// Every N: ERROR with the message and nothing of an answer, and the engine
// solves once memory is given again; past the last allocation, the solve.
TEST_P(EngineUnderRefusedMemory, EndsWithTheErrorAlone) {
    const EngineCase& c = GetParam();
    for (Refusal how : {Refusal::FROM_NTH, Refusal::NTH_ONLY}) {
        std::set<std::string> reached;
        bool solved = false;
        for (long n = 0; n < 100000 && !solved; ++n) {
            gsatlib::Engine e;
            configure(e, c);
            if (c.assume) e.assume(7);
            int result;
            {
                Refusing refusing(n, how);
                result = e.solve();
            }
            if (result != gsatlib::ERROR) {
                ASSERT_EQ(result, gsatlib::SATISFIABLE) << "refused at " << n;
                solved = true;
                continue;
            }
            const std::string stage = stageOf(e.lastError());
            ASSERT_FALSE(stage.empty()) << "refused at " << n << ": " << e.lastError();
            reached.insert(stage);
            EXPECT_TRUE(e.model().empty()) << stage;
            EXPECT_EQ(e.val(1), 0) << stage;
            EXPECT_EQ(e.stats().winner, -1) << stage;
            EXPECT_EQ(e.stats().result, gsatlib::ERROR) << stage;
            // Nothing is left broken: the same engine solves now.
            if (c.assume) e.assume(7);
            ASSERT_EQ(e.solve(), gsatlib::SATISFIABLE)
                << "after " << stage << ": " << e.lastError();
            EXPECT_NE(e.val(1), 0);
        }
        EXPECT_TRUE(solved);
        std::string names;
        for (const std::string& s : reached) names += " [" + s + "]";
        std::printf("%s, %s: stopped while%s\n", c.name,
                    how == Refusal::FROM_NTH ? "from the Nth on" : "the Nth alone", names.c_str());
        for (const std::string& s : c.stages)
            EXPECT_EQ(reached.count(s), 1u)
                << c.name << (how == Refusal::FROM_NTH ? ", from the Nth on" : ", the Nth alone")
                << ": never stopped while " << s;
    }
}

const EngineCase kEngineCases[] = {
    {"probSAT, one worker",
     1,
     "probsat",
     false,
     {"simplifying", "allocating the search state", "searching", "checking the model"}},
    {"Novelty+, one worker",
     1,
     "novelty+",
     false,
     {"simplifying", "allocating the search state", "searching", "checking the model"}},
    // Which allocation comes Nth depends on how the threads interleave.
    {"Novelty+, four worker threads",
     4,
     "novelty+",
     false,
     {"allocating the search state", "searching"}},
    {"an assumption",
     1,
     "probsat",
     true,
     {"preparing the formula", "simplifying", "allocating the search state"}},
};

std::string caseName(const ::testing::TestParamInfo<EngineCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0'; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineUnderRefusedMemory, ::testing::ValuesIn(kEngineCases),
                         caseName);

// One run of the runs table (several threads may make them at once).
TEST(EngineRunUnderRefusedMemory, EndsWithTheErrorAlone) {
    std::set<std::string> reached;
    bool solved = false;
    for (long n = 0; n < 100000 && !solved; ++n) {
        gsatlib::Engine e;
        configure(e, EngineCase{"", 1, "novelty+", false, {}});
        ASSERT_EQ(e.prepare(), gsatlib::UNKNOWN);
        gsatlib::RunResult r;
        {
            Refusing refusing(n, Refusal::FROM_NTH);
            r = e.run(0, 3, {50000000, 0.0});
        }
        if (r.error.empty()) {
            ASSERT_TRUE(r.solved);
            EXPECT_FALSE(r.model.empty());
            solved = true;
            continue;
        }
        const std::string stage = stageOf(r.error);
        ASSERT_FALSE(stage.empty()) << r.error;
        reached.insert(stage);
        EXPECT_FALSE(r.solved);
        EXPECT_TRUE(r.model.empty());
    }
    EXPECT_TRUE(solved);
    for (const char* s : {"allocating the search state", "searching", "checking the model"})
        EXPECT_EQ(reached.count(s), 1u) << "never stopped while " << s;
}

// gsat --runs: worker threads making whole runs one after another.
TEST(RunsUnderRefusedMemory, EndWithTheErrorAlone) {
    std::set<std::string> reached;
    bool solved = false;
    for (long n = 0; n < 100000 && !solved; ++n) {
        gsatlib::Engine e;
        configure(e, EngineCase{"", 3, "probsat,novelty+", false, {}});
        ASSERT_EQ(e.prepare(), gsatlib::UNKNOWN);
        RunsOutcome r;
        {
            Refusing refusing(n, Refusal::FROM_NTH);
            r = runSeeded(e, 1, 4, 3, {50000000, 0.0}, {});
        }
        if (r.error.empty()) {
            for (const RunRecord& record : r.records) EXPECT_TRUE(record.done && record.solved);
            EXPECT_FALSE(r.model.empty());
            solved = true;
            continue;
        }
        const std::string stage = stageOf(r.error);
        ASSERT_FALSE(stage.empty()) << r.error;
        reached.insert(stage);
    }
    EXPECT_TRUE(solved);
    for (const char* s : {"allocating the search state", "searching"})
        EXPECT_EQ(reached.count(s), 1u) << "never stopped while " << s;
}

// The C interface: -1 and the message, never an exception across it.
TEST(CInterfaceUnderRefusedMemory, ReturnsTheErrorValue) {
    std::set<std::string> reached;
    bool solved = false;
    for (long n = 0; n < 100000 && !solved; ++n) {
        gsat* s = gsat_new();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(gsat_set_threads(s, 2), 0);
        ASSERT_EQ(gsat_set_strategy(s, "novelty+"), 0);
        ASSERT_EQ(gsat_load_buffer(s, kFormula.data(), kFormula.size()), 0);
        int result;
        {
            Refusing refusing(n, Refusal::FROM_NTH);
            result = gsat_solve(s);
        }
        if (result == -1) {
            const std::string stage = stageOf(gsat_last_error(s));
            EXPECT_FALSE(stage.empty()) << gsat_last_error(s);
            reached.insert(stage);
            EXPECT_EQ(ipasir_val(s, 1), 0);
        } else {
            EXPECT_EQ(result, 10);
            EXPECT_NE(ipasir_val(s, 1), 0);
            solved = true;
        }
        gsat_delete(s);
    }
    EXPECT_TRUE(solved);
    EXPECT_GE(reached.size(), 3u);
}

// The older programs' search: gsat-sequential's one solver and the portfolio
// of gsat-parallel say their search was refused memory, and report no win.
TEST(OlderProgramsUnderRefusedMemory, SearchEndsWithTheFailure) {
    testsupport::Argv args(
        {"gsat", "-i", "refused.cnf", "--heuristic", "9", "--seed", "3", "--flip_max", "1000000"});
    Options options;
    std::string output;
    ASSERT_EQ(parseParameters(args.argc(), args.argv(), options, output), ParseOutcome::RUN);
    for (int workers : {0, 1, 4}) {  // 0: gsat-sequential's searchAlone
        bool failed = false, solved = false;
        for (long n = 0; n < 100000 && !solved; ++n) {
            LoadMessages said;
            if (workers == 0) {
                GSAT g;
                g.setOptions(options);
                ASSERT_TRUE(g.initializeFromMemory(kFormula.data(), kFormula.size(), said));
                SingleSearch search;
                SingleResult r;
                {
                    Refusing refusing(n, Refusal::FROM_NTH);
                    r = searchAlone(g, search);
                }
                EXPECT_FALSE(r.solved && r.outOfMemory);
                failed = failed || r.outOfMemory;
                solved = r.solved;
                continue;
            }
            RaceSettings settings;
            settings.workers = workers;
            settings.workerOptions.assign(1, options);
            Portfolio p(settings);
            ASSERT_TRUE(p.load(kFormula.data(), kFormula.size(), said));
            bool won;
            {
                Refusing refusing(n, Refusal::FROM_NTH);
                won = p.solve();
            }
            EXPECT_FALSE(won && p.searchFailed());
            failed = failed || p.searchFailed();
            solved = won;
        }
        EXPECT_TRUE(failed) << workers << " workers";
        EXPECT_TRUE(solved) << workers << " workers";
    }
}

// The programs under a cap on their address space.

using testsupport::kSanitized;

struct Capped {
    int status = -1;  // 128 + signal when killed by one
    std::string out, err;
};

Capped runCapped(const std::vector<std::string>& args, long megabytes) {
    const std::string outPath = testsupport::writeTempFile("", ".out");
    const std::string errPath = testsupport::writeTempFile("", ".err");
    std::fflush(stdout);  // the child's freopen would write the parent's buffer again
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit cap{static_cast<rlim_t>(megabytes) << 20, static_cast<rlim_t>(megabytes)
                                                                   << 20};
        setrlimit(RLIMIT_AS, &cap);
        if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr))
            _exit(127);
        testsupport::execOrExit(args);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    Capped c;
    c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    c.out = testsupport::readFile(outPath);
    c.err = testsupport::readFile(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return c;
}

bool holdsAnswer(const std::string& out) {
    return std::regex_search(out, std::regex("(^|\n)(s|v) "));
}

struct ProgramCase {
    const char* name;
    std::vector<std::string> args;  // the formula's path follows
    int errorStatus;
    std::regex error;  // the whole error output, its first group the stage
    bool onStdout;     // the older programs print their errors on the standard output
    const std::string* input = nullptr;  // none: the CNF formula
    size_t stages = 2;                   // distinct stages some cap stops it at
};

// A formula of two million declared variables in a few bytes: the arrays
// sized by the variables take tens of MB, loading less than simplifying,
// simplifying less than the workers' search states and the v lines. A thread
// the system refuses under the cap is said in its own words.
TEST(ProgramsUnderAMemoryCap, EndWithOneErrorAtEveryStage) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the caps";
    const std::string file =
        testsupport::writeTempFile("p cnf 2000000 4\n1 2 0\n-1 3 0\n2 -3 0\n5 0\n");
    const std::string weighted = testsupport::writeTempFile(
        "p wcnf 2000000 4 10\n10 1 2 0\n10 -1 3 0\n1 -2 0\n1 -3 0\n", ".wcnf");
    const std::string refusal =
        "(?:[^\n]*: )?out of memory while ([a-z ]+?)(?: of [0-9]+ variables)?|"
        "(cannot start worker thread) [0-9]+ of [0-9]+: [^\n]*";
    const std::regex gsatError("gsat: error: (?:" + refusal + ")\n");
    const std::regex olderError("(?:[^\n]*\n)*STD Error: (?:" + refusal + ")\n");
    const std::vector<ProgramCase> programs = {
        {"gsat, one thread", {GSAT_BIN, "--threads", "1", "--seed", "3"}, 1, gsatError, false},
        {"gsat, four threads", {GSAT_BIN, "--threads", "4", "--seed", "3"}, 1, gsatError, false},
        {"gsat --runs",
         {GSAT_BIN, "--threads", "2", "--runs", "2", "--config", "probsat,novelty+"},
         1,
         gsatError,
         false},
        {"gsat-sequential",
         {GSAT_SEQUENTIAL_BIN, "--heuristic", "9", "--seed", "3", "--witness", "-i"},
         2,
         olderError,
         true},
        {"gsat-parallel",
         {GSAT_PARALLEL_BIN, "-t", "4", "-s", "-w", "-r", "3", "-m", "1000", "-i"},
         2,
         olderError,
         true},
        // Its search takes little beyond the formula: stopped there, or not at all.
        {"gsat, weighted MaxSAT",
         {GSAT_BIN, "--threads", "1", "--seed", "3", "--flips", "100000"},
         1,
         gsatError,
         false,
         &weighted,
         1},
    };
    for (const ProgramCase& p : programs) {
        std::map<std::string, long> firstCap;  // stage -> the lowest cap that stopped there
        bool answered = false;
        for (long cap : {30, 50, 70, 90, 110, 130, 160, 200, 600}) {
            std::vector<std::string> args = p.args;
            args.push_back(p.input != nullptr ? *p.input : file);
            const Capped c = runCapped(args, cap);
            const std::string& errors = p.onStdout ? c.out : c.err;
            SCOPED_TRACE(std::string(p.name) + " under " + std::to_string(cap) + " MB: status " +
                         std::to_string(c.status) + "\n" + c.out + c.err);
            ASSERT_LT(c.status, 128);
            std::smatch m;
            if (c.status == p.errorStatus) {
                ASSERT_TRUE(std::regex_match(errors, m, p.error));
                EXPECT_FALSE(holdsAnswer(c.out));
                if (!p.onStdout) {
                    EXPECT_EQ(c.err.find('\n'), c.err.size() - 1);  // one line
                }
                firstCap.emplace(m[1].matched ? m[1].str() : m[2].str(), cap);
            } else {
                EXPECT_TRUE(holdsAnswer(c.out));
                EXPECT_EQ(errors.find("out of memory"), std::string::npos);
                answered = true;
            }
        }
        std::map<long, std::string> byCap;
        for (const auto& [stage, cap] : firstCap) byCap[cap] += " " + stage;
        std::string stages;
        for (const auto& [cap, stage] : byCap)
            stages += "\n  " + std::to_string(cap) + " MB:" + stage;
        std::printf("%s stopped at%s\n", p.name, stages.c_str());
        // Loading and a stage after it (or the one stage given) stopped it; the last cap did not.
        EXPECT_GE(firstCap.size(), p.stages) << p.name << stages;
        EXPECT_TRUE(answered) << p.name;
    }
    std::remove(file.c_str());
    std::remove(weighted.c_str());
}

}  // namespace
