#ifndef GSAT_PROGRAM_GSATREPORT_H
#define GSAT_PROGRAM_GSATREPORT_H

// What `gsat` writes: the SAT competition form on the standard output (lines
// starting with "c ", "s " or "v "), errors as one "gsat: error: ..." line on
// the standard error, and the exit statuses.

#include <cstdint>
#include <string>

enum GsatStatus : int {
    GSAT_UNKNOWN = 0,
    GSAT_ERROR = 1,
    GSAT_SATISFIABLE = 10,
    GSAT_UNSATISFIABLE = 20,
    GSAT_OPTIMUM = 30,  // a weighted formula's model proved cheapest
};

// The standard output, written through one place so that a failed write is
// noticed: after one, nothing more is written and failed() tells why.
class GsatOutput {
  public:
    // A comment line ("c " + text), unless quiet.
    void comment(const std::string& text);
    // Any line, quiet or not (the s and v lines).
    void line(const std::string& text);
    void raw(const std::string& text);
    // Flushes; false (and failed() set) when the system refused the bytes.
    bool flush();
    bool failed() const { return !failure.empty(); }
    const std::string& failureMessage() const { return failure; }
    bool quiet = false;

  private:
    std::string failure;
};

// Prints "gsat: error: <message>" on the standard error.
void printError(const std::string& message);

// A name the user gave (a file name, an argument) as gsat prints it in its
// lines, messages and table fields: a line feed as \n, a tab as \t, a
// backslash as \\, any other control character as \xHH; the rest as given.
std::string escapedName(const std::string& name);

// Fixed-point text of v with `decimals` digits after the point.
std::string fixed(double v, int decimals);
// The peak resident memory of the process, in MB (getrusage).
double peakMemoryMB();

#endif
