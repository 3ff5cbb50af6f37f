// The search over the list of constants alone, timed on each number of
// threads asked, without the search over every constant that program
// --shortest runs first: the figure its speed-up on more cores is told
// by.  Reads one case from standard input; its arguments are the length
// searched to and the numbers of threads.  Three rounds, each thread count
// in turn within a round; writes the least time of each, its states and
// the speed-up on one thread's.
#include "../generator/program.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

static double
now(void)
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int
main(int argc, char **argv)
{
	int n;
	int64_t inputs[SEARCH_POINTS], outputs[SEARCH_POINTS];
	if (argc < 3 || scanf("%d", &n) != 1 || n < 1 || n > SEARCH_POINTS)
		return 2;
	for (int i = 0; i < n; i++) {
		long long x, y;
		if (scanf("%lld %lld", &x, &y) != 2)
			return 2;
		inputs[i] = x;
		outputs[i] = y;
	}
	static search_bounds bounds;
	bounds.max_length = atoi(argv[1]);
	bounds.max_states = 100000000;
	use_default_constants(&bounds, inputs, outputs, n);
	int counts = argc - 2;
	double best[MAX_JOBS];
	uint64_t states = 0;
	for (int round = 0; round < 3; round++)
		for (int j = 0; j < counts; j++) {
			bounds.jobs = atoi(argv[2 + j]);
			if (bounds.jobs < 1 || bounds.jobs > MAX_JOBS)
				return 2;
			double began = now();
			search_outcome got = search_shortest(inputs, outputs, n, &bounds, nullptr);
			double took = now() - began;
			states = got.states;
			if (round == 0 || took < best[j])
				best[j] = took;
		}
	for (int j = 0; j < counts; j++)
		printf("%s %.3f %llu %.2f\n", argv[2 + j], best[j],
		       static_cast<unsigned long long>(states), best[0] / best[j]);
	return 0;
}
