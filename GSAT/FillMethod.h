#ifndef GSAT_FILLMETHOD_H
#define GSAT_FILLMETHOD_H

// How a try generates its starting assignment. The values are drawn at random
// as integers and printed as integers, so they are part of the interface.
// The underlying type is fixed so that any int (an out-of-range value asks for
// "write nothing") is a valid FillMethod.
enum FillMethod : int {
    ZEROS_FILL = 0,       // all false
    ONES_FILL = 1,        // all true
    UNIFORM_FILL = 2,     // each entry true with probability 0.5
    STEP_FILL = 3,        // probability ramping 0.05, 0.10, ... from call to call
    PORTION_FILL = 4,     // the formula's share of positive literals
    PORTION_EL_FILL = 5,  // each variable's own share of positive occurrences
};

#endif
