#!/bin/bash
# Generates uniform random 3-, 5- and 7-SAT near their thresholds for
# bench/peers-bench.sh: COUNT formulas of each (gsat-gen3sat seeds 1..COUNT),
# named kK-nVARS-mCLAUSES-SEED.cnf, so that the summary groups them by kind.
#   bench/gen-random-set.sh DIR [COUNT]
# Sizes: k = 3, 2000 variables at ratio 4.2; k = 5, 400 at ratio 20; k = 7,
# 150 at ratio 80 (the thresholds are about 4.27, 21.1 and 87.8; at these
# sizes a few formulas are unsatisfiable all the same, and the summary
# leaves out the files that no solver solved).
set -euo pipefail
DIR=$1 COUNT=${2:-10}
GEN=${BUILD:-build/release}/bench/gsat-gen3sat
mkdir -p "$DIR"
for size in "3 2000 8400" "5 400 8000" "7 150 12000"; do
    read -r k n m <<< "$size"
    for ((s = 1; s <= COUNT; s++)); do "$GEN" "$n" "$m" "$s" "$k" > "$DIR/k$k-n$n-m$m-$s.cnf"; done
done
