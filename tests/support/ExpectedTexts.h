#ifndef TESTS_SUPPORT_EXPECTEDTEXTS_H
#define TESTS_SUPPORT_EXPECTEDTEXTS_H

// Texts the programs must print byte for byte, written out here rather than
// taken from the code they test.

namespace testsupport {

// The solver's help banner: the lines users have always seen (trailing blanks
// included), then one line per option added since.
inline constexpr char kBanner[] =
    "\n"
    "\n"
    "// --  GSAT simple solver -- // \n"
    "// --  By Quenbrith -- // \n"
    "// --  Oct  2016 \n"
    "\n"
    "GSAT -i [input_file] <options> \n"
    "Available options are : \n"
    "\t--iterations [number of iterations] \n"
    "\t--flip_max [number of maximum flips per iterations]\n"
    "\t--greedy_factor [greedy factor] \n"
    "\t--gw_factor [gsat/wsat factor] \n"
    "\t--heuristic [heuristic_method]\n"
    "\t\t-1- randomly select the heuristic method\n"
    "\t\t 0- select the first best choice\n"
    "\t\t 1- select randomly among the best choices\n"
    "\t\t 2- select according to the cost distribution\n"
    "\t\t 3- select randomly among all the choices\n"
    "\t\t 4- combination of 1 and 2 according to the greedy factor\n"
    "\t\t 5- WALKSAT\n"
    "\t\t 6- randomly select between GSAT or WALKSAT\n"
    "\t--rnd_method [rnd_method] \n"
    "\t\t-1-randomly select the method\n"
    "\t\t0-fill with zeros\n"
    "\t\t1-fill with ones\n"
    "\t\t2-fill uniformly\n"
    "\t\t3-STEP method\n"
    "\t\t4-PORTION method\n"
    "\t\t5-PORTION_EL method\n"
    "\t--heuristic 7 selects probSAT, 8 WalkSAT/SKC (never drawn at random)\n"
    "\t--seed [random seed]\n"
    "\t--witness print the satisfying assignment\n"
    "\t--time_limit [seconds]\n"
    "\t--noise [WalkSAT/SKC noise, default 0.567]\n"
    "\t--cb [probSAT cb, default by clause length]\n"
    "\t--eps [probSAT eps, default 0.9]\n";

// Where the lines added since begin.
inline constexpr char kBannerAdditions[] = "\t--heuristic 7 selects probSAT";

}  // namespace testsupport

#endif
