// The plain search that program --shortest is measured against: every
// instruction sequence, length by length, run on every input, nothing
// merged and nothing cut.  Reads one case from standard input and the
// bound from its argument; writes the length found, or "none".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

// Tries programs in order of length, so the first that turns every x[i] into y[i] is a shortest
// one over the constants in pool. Each program is a vector of codes, run afresh on the cases until
// one fails.
int
main(int argc, char **argv)
{
	int most = argc > 1 ? atoi(argv[1]) : 5;
	int n;
	if (scanf("%d", &n) != 1 || n < 1 || n > 5)
		return 2;
	std::vector<long long> x(n), y(n);
	std::set<long long> pool;
	for (long long k = 0; k <= 9; k++)
		pool.insert(k);
	for (int i = 0; i < n; i++) {
		if (scanf("%lld %lld", &x[i], &y[i]) != 2)
			return 2;
		pool.insert(x[i]);
		pool.insert(y[i]);
	}
	std::vector<long long> constants(pool.begin(), pool.end());
	// Codes 0 to 6 are pop, duplicate, swap, add, subtract, multiply and divide; code 7 + k pushes
	// constants[k].
	int codes = 7 + static_cast<int>(constants.size());
	for (int length = 0; length <= most; length++) {
		std::vector<int> program(length, 0);
		for (;;) {
			bool all = true;
			for (int i = 0; i < n && all; i++) {
				long long stack[32];
				int depth = 0;
				stack[depth++] = x[i];
				bool ok = true;
				for (int code : program) {
					if (code >= 7) {
						stack[depth++] = constants[code - 7];
						continue;
					}
					if (code <= 1) {
						if (depth < 1) {
							ok = false;
							break;
						}
						if (code == 0)
							depth--;
						else {
							stack[depth] = stack[depth - 1];
							depth++;
						}
						continue;
					}
					if (depth < 2) {
						ok = false;
						break;
					}
					long long a = stack[depth - 2], b = stack[depth - 1], r = 0;
					// Set when the result does not fit 64 bits or the divisor is zero; either
					// rejects the program.
					bool wide = false;
					if (code == 2) {
						stack[depth - 2] = b;
						stack[depth - 1] = a;
						continue;
					}
					if (code == 3)
						wide = __builtin_add_overflow(a, b, &r);
					else if (code == 4)
						wide = __builtin_sub_overflow(a, b, &r);
					else if (code == 5)
						wide = __builtin_mul_overflow(a, b, &r);
					else if (b == 0 || (a == INT64_MIN && b == -1))
						wide = true;
					else
						r = a / b;
					if (wide) {
						ok = false;
						break;
					}
					stack[--depth - 1] = r;
				}
				// Only the top must match; values left below it are allowed.
				all = ok && depth > 0 && stack[depth - 1] == y[i];
			}
			if (all) {
				printf("%d\n", length);
				return 0;
			}
			// Counts like an odometer, last position fastest: with 17 codes, {0, 16} becomes {1,
			// 0}. Once every sequence is done, at is -1, which for length 0 is at once.
			int at = length - 1;
			while (at >= 0 && ++program[at] == codes)
				program[at--] = 0;
			if (at < 0)
				break;
		}
	}
	printf("none\n");
	return 0;
}
