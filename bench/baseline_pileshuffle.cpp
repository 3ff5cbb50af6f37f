// The deck simulator written the straightforward way, with scanf and printf:
// the baseline that the benchmark measures the real tool against.
#include <cstdio>

static int N;
static int stack[5050];
static int cards[1010][5];

static void
simulate_round()
{
	for (int i = 0; i < N; i++) {
		cards[i][0] = stack[5 * N - 1 - 2 * i];
		cards[i][1] = stack[5 * N - 2 - 2 * i];
	}
	for (int i = 0; i < N; i++) {
		cards[i][2] = stack[3 * N - 1 - 2 * i];
		cards[i][3] = stack[3 * N - 2 - 2 * i];
	}
	for (int i = 0; i < N; i++)
		cards[i][4] = stack[N - 1 - i];
	int k = 0;
	for (int p = N - 1; p >= 0; p--)
		for (int s = 4; s >= 0; s--)
			stack[k++] = cards[p][s];
}

static void
print_stack()
{
	for (int i = 0; i < 5 * N; i++)
		printf("%2d ", stack[i]);
	printf("\n");
}

int
main()
{
	if (scanf("%d", &N) != 1 || N > 1010)
		return 1;
	for (int i = 0; i < 5 * N; i++)
		stack[i] = i;
	int pace;
	while (scanf("%d", &pace) == 1) {
		print_stack();
		simulate_round();
	}
	return 0;
}
