/*
 * Works out how many CPUs this process may really use on Linux. The count starts from the
 * scheduler's affinity mask and is then lowered to the tightest CPU quota found in the process's
 * cgroup or its ancestors, in both the v2 and v1 layouts. Throughout, 0 means no known limit, so
 * unreadable or malformed files never lower the result.
 */
#include "Cpus.h"

#include <sched.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The process's cgroup path for a controller ("" for the v2 hierarchy), from
// /proc/self/cgroup ("0::/path" for v2, "4:cpu,cpuacct:/path" for v1).
std::string cgroupPath(const std::string& controller) {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        const size_t a = line.find(':');
        const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string list = line.substr(a + 1, b - a - 1);
        bool match = controller.empty() ? list.empty() : false;
        std::stringstream names(list);
        std::string name;
        while (!controller.empty() && std::getline(names, name, ','))
            if (name == controller) match = true;
        if (match) return line.substr(b + 1);
    }
    return "";
}

// The smallest quota along the path from the process's cgroup up to the root.
unsigned quotaCpus() {
    unsigned best = 0;
    auto take = [&best](unsigned n) {
        if (n != 0 && (best == 0 || n < best)) best = n;
    };
    // Each pass drops the last path component, so /a/b is followed by /a and then the empty path,
    // the mount's root. A limit on an ancestor binds too, hence the whole walk.
    for (std::string path = cgroupPath("");; path = path.substr(0, path.rfind('/'))) {
        take(cpusOfCpuMax(firstLine("/sys/fs/cgroup" + path + "/cpu.max")));
        if (path.empty() || path == "/") break;
    }
    for (std::string path = cgroupPath("cpu");; path = path.substr(0, path.rfind('/'))) {
        const std::string dir = "/sys/fs/cgroup/cpu" + path;
        const std::string quota = firstLine(dir + "/cpu.cfs_quota_us");
        const std::string period = firstLine(dir + "/cpu.cfs_period_us");
        if (!quota.empty() && !period.empty()) {
            // stoll throws on text that is not a number or is out of range; that level is then
            // skipped and the walk continues.
            try {
                take(cpusOfQuota(std::stoll(quota), std::stoll(period)));
            } catch (const std::exception&) {
            }
        }
        if (path.empty() || path == "/") break;
    }
    return best;
}

}  // namespace

unsigned cpusOfQuota(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    // Rounds up, so a quota of 150000 per 100000 gives 2 CPUs and a small fraction still gives 1.
    return static_cast<unsigned>((quota + period - 1) / period);
}

unsigned cpusOfCpuMax(const std::string& text) {
    std::istringstream in(text);
    std::string quota;
    long long period = 0;
    if (!(in >> quota >> period) || quota == "max") return 0;
    try {
        size_t used = 0;
        const long long q = std::stoll(quota, &used);
        // Rejects trailing characters, which stoll alone would accept, as in "50x".
        if (used != quota.size()) return 0;
        return cpusOfQuota(q, period);
    } catch (const std::exception&) {
        return 0;
    }
}

unsigned usableCpus() {
    unsigned n = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
    if (n == 0) n = std::thread::hardware_concurrency();
    const unsigned quota = quotaCpus();
    // A quota can only lower the count, never raise it above the affinity mask.
    if (quota != 0 && quota < n) n = quota;
    return n == 0 ? 1 : n;
}
