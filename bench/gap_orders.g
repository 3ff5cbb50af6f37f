# The periods of the default deal for N = 1 ... 1010 piles, worked in GAP:
# the deal's permutation (where a round sends the card at each position,
# counting from 1) and its order.  Prints the CPU time GAP took for them, in
# milliseconds, not counting its own start.
Deal := function(N)
  return PermList(List([0 .. 5 * N - 1], function(p)
    if p < N then
      return 5 * p + 1;
    elif p < 3 * N then
      return 5 * QuoInt(p - N, 2) + 2 + RemInt(p - N, 2);
    fi;
    return 5 * QuoInt(p - 3 * N, 2) + 4 + RemInt(p - 3 * N, 2);
  end));
end;;
start := Runtime();;
for N in [1 .. 1010] do
  order := Order(Deal(N));
od;
Print(Runtime() - start, "\n");
QUIT;
