#ifndef GSAT_PROGRAM_CPUS_H
#define GSAT_PROGRAM_CPUS_H

#include <string>

// The CPUs this process may use: the CPUs of its affinity mask, or fewer when
// its control group's CPU quota allows less (cgroup v2 cpu.max, or v1
// cpu.cfs_quota_us over cpu.cfs_period_us), rounded up; at least 1.
unsigned usableCpus();

// The whole CPUs a cgroup v2 cpu.max text ("max 100000", "250000 100000")
// allows, rounded up; 0 for no quota or text that is not one.
unsigned cpusOfCpuMax(const std::string& text);
// The same for cgroup v1's quota and period (quota -1: none).
unsigned cpusOfQuota(long long quota, long long period);

#endif
